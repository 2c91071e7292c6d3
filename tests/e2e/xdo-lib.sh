# Helpers for driving the panel with xdotool, sourced by the end-to-end
# scripts. The caller defines fail(), which reports and exits.

# Polls a command until it succeeds: wait_until SECONDS DESCRIPTION CMD...
wait_until() {
  local seconds="$1" what="$2"
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.1
  done
}

# Geometry of a window into gx, gy, gw, gh; fails for a window now gone.
geometry_of() {
  local out
  out="$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  gx="$(sed -n 's/^X=//p' <<<"$out")"
  gy="$(sed -n 's/^Y=//p' <<<"$out")"
  gw="$(sed -n 's/^WIDTH=//p' <<<"$out")"
  gh="$(sed -n 's/^HEIGHT=//p' <<<"$out")"
}

geometry() { geometry_of "$1" || fail "no geometry for window $1"; }

# The one visible window whose title matches, waited for.
find_window() { # find_window TITLE-REGEX -> echoes the id
  local id
  id="$(timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
  [ -n "$id" ] || fail "no visible window titled $1"
  echo "$id"
}

no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Left click at a point given relative to a window's top-left corner.
click_in() { # click_in WINDOW X Y
  geometry "$1"
  xdotool mousemove --sync $((gx + $2)) $((gy + $3)) click 1 || fail "click at $2,$3 in window $1"
  sleep 0.2
}

# The simulated strip reports on standard error every use of hidapi that
# would hang or crash the real library.
expect_no_hid_faults() { # expect_no_hid_faults PROGRAM-OUTPUT-FILE
  ! grep -q '^ondrixsim: fault:' "$1" || fail "$(grep '^ondrixsim: fault:' "$1" | head -n 3)"
}
