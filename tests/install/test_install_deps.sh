#!/usr/bin/env bash
# Usage: test_install_deps.sh SOURCE_DIR
# Runs scripts/install-deps.sh with stub dpkg-query, apt-get, sudo and id on
# a PATH of their own, and checks what it asks of each: one query for all
# packages, the right list per mode, DEBIAN_FRONTEND through sudo, and a
# clear failure without root and without sudo.
# The stubs are written in single quotes on purpose: they expand when run.
# shellcheck disable=SC2016
set -u
src="$1"
script="$src/scripts/install-deps.sh"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

stub() {  # dir, name, body
  printf '#!/bin/bash\n%s\n' "$3" >"$1/$2"
  chmod +x "$1/$2"
}

# run_case NAME MODE UID SUDO(yes|no) MISSING...: runs the script, leaves
# $bin/log (one line per stub call), $out (its output) and $rc.
run_case() {
  local name="$1" mode="$2" uid="$3" sudo="$4"
  shift 4
  bin="$work/$name"
  mkdir -p "$bin"
  for tool in env grep sed tr dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  stub "$bin" id 'echo '"$uid"
  # dpkg-query lists the installed ones and, like dpkg-query, fails when
  # it knows a package not at all.
  stub "$bin" dpkg-query 'echo "dpkg-query $*" >>"'"$bin"'/log"
missing=" '"$*"' "; rc=0
for p in "${@:3}"; do
  if [[ "$missing" == *" $p "* ]]; then echo "no packages found matching $p" >&2; rc=1
  else echo "install ok installed $p"; fi
done
exit $rc'
  stub "$bin" apt-get 'echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >>"'"$bin"'/log"'
  if [ "$sudo" = yes ]; then
    # like sudo, it passes on no environment of the caller
    stub "$bin" sudo 'echo "sudo $*" >>"'"$bin"'/log"; exec env -i PATH="$PATH" "$@"'
  fi
  touch "$bin/log"
  out="$(PATH="$bin" /bin/bash "$script" "$mode" 2>&1)"
  rc=$?
}

queried() {  # the packages of the one dpkg-query call
  grep '^dpkg-query ' "$bin/log" | head -n 1 | tr ' ' '\n' | grep -v -e '^dpkg-query$' -e '^-'
}

check_one_query() {
  [ "$(grep -c '^dpkg-query ' "$bin/log")" -eq 1 ] ||
    fail "$1: dpkg-query called $(grep -c '^dpkg-query ' "$bin/log") times, not once"
}

mapfile -t run_depends < <(grep -v -e '^#' -e '^$' "$src/packaging/run-depends")

# Nothing missing: one query, no apt, success.
for mode in run test; do
  run_case "complete-$mode" "$mode" 1000 no
  [ "$rc" -eq 0 ] || fail "complete $mode: exit $rc: $out"
  check_one_query "complete $mode"
  ! grep -q -e '^apt-get' -e '^sudo' "$bin/log" || fail "complete $mode: installs although nothing is missing"
done

# The two lists: run has the build and run-time set only, test adds the tools.
run_case lists-run run 1000 no
mapfile -t run_list < <(queried)
run_case lists-test test 1000 no
mapfile -t test_list < <(queried)
for p in cmake g++ libhidapi-dev qtbase5-dev dpkg-dev "${run_depends[@]}"; do
  [[ " ${run_list[*]} " == *" $p "* ]] || fail "run list lacks $p"
done
for p in googletest libgtest-dev xvfb xdotool trayer openbox clang lintian desktop-file-utils; do
  [[ " ${run_list[*]} " != *" $p "* ]] || fail "run list holds the test package $p"
  [[ " ${test_list[*]} " == *" $p "* ]] || fail "test list lacks $p"
done
for p in "${run_list[@]}"; do
  [[ " ${test_list[*]} " == *" $p "* ]] || fail "test list lacks the run package $p"
done

# Missing, no root, no sudo: names the packages and the command, fails, and
# touches nothing.
run_case nosudo test 1000 no libgtest-dev "${run_depends[0]}"
if [ "$rc" -eq 0 ] || [ "$rc" -eq 127 ]; then fail "no sudo: exit $rc"; fi
check_one_query "no sudo"
grep -q '^apt-get' "$bin/log" && fail "no sudo: ran apt-get"
grep -q "Missing packages:.*${run_depends[0]}.*libgtest-dev" <<<"$out" || fail "no sudo: missing packages not named: $out"
grep -q "apt-get install.* ${run_depends[0]} libgtest-dev" <<<"$out" || fail "no sudo: no install command given: $out"
grep -q "not found" <<<"$out" && fail "no sudo: a command was not found: $out"

# Missing, no root, sudo: DEBIAN_FRONTEND reaches apt-get through sudo.
run_case sudo run 1000 yes cmake
[ "$rc" -eq 0 ] || fail "sudo: exit $rc: $out"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install .*cmake' "$bin/log" ||
  fail "sudo: install not run through sudo with DEBIAN_FRONTEND: $(cat "$bin/log")"
grep -q '^apt-get DEBIAN_FRONTEND=noninteractive install .* cmake$' "$bin/log" ||
  fail "sudo: apt-get did not see DEBIAN_FRONTEND or installs more than cmake: $(cat "$bin/log")"

# Missing, root: apt-get directly, non-interactive.
run_case root test 0 no xvfb
[ "$rc" -eq 0 ] || fail "root: exit $rc: $out"
grep -q '^sudo' "$bin/log" && fail "root: used sudo"
grep -q '^apt-get DEBIAN_FRONTEND=noninteractive update' "$bin/log" || fail "root: no apt-get update"
grep -q '^apt-get DEBIAN_FRONTEND=noninteractive install .* xvfb$' "$bin/log" ||
  fail "root: xvfb not installed non-interactively: $(cat "$bin/log")"

finish "install-deps ok"
