# shellcheck shell=bash
# Shared by the install checks (sourced): a scratch folder removed on exit,
# fail() to note a failure and go on, and finish() to end with the verdict.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {  # message on success
  if [ "$failures" -ne 0 ]; then
    exit 1
  fi
  echo "$1"
}
