#!/usr/bin/env bash
# scripts/with-xvfb, and through it scripts/test: an X server that does not
# start or does not answer fails the run without running the command; a
# working one is the command's own display, whatever DISPLAY was inherited.
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
with_xvfb="$here/scripts/with-xvfb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# A server that names a display nobody serves.
cat >"$work/mute-xvfb" <<'FAKE'
#!/bin/sh
while [ $# -gt 0 ]; do
  [ "$1" = "-displayfd" ] && echo 4242 >&"$2"
  shift
done
exec sleep 60
FAKE
chmod +x "$work/mute-xvfb"

# Rows: name, X server, expected status. The command leaves a marker when it runs.
while read -r name server expected; do
  rm -f "$work/ran"
  status=0
  ZANVO_XVFB="$server" DISPLAY=:4242 "$with_xvfb" touch "$work/ran" 2>"$work/err" || status=$?
  check "$name: status" "$expected" "$status"
  check "$name: command ran" "no" "$([ -e "$work/ran" ] && echo yes || echo no)"
  check "$name: says why" "yes" "$(grep -q '^with-xvfb: ' "$work/err" && echo yes || echo no)"
done <<ROWS
server_missing /nonexistent/Xvfb 125
server_exits false 125
display_does_not_answer $work/mute-xvfb 125
ROWS

# scripts/test itself stops at the X server, before it builds anything.
status=0
ZANVO_XVFB=false BUILD_DIR="$work/never-built" "$here/scripts/test" >/dev/null 2>"$work/err" || status=$?
check "scripts/test with a failing X server" 125 "$status"
check "scripts/test built nothing" "no" "$([ -e "$work/never-built" ] && echo yes || echo no)"

# A working server: its own display (not the inherited :4242) answers, the
# display is required, the command's status comes back, the server is gone after.
status=0
DISPLAY=:4242 ZANVO_REQUIRE_DISPLAY=0 "$with_xvfb" sh -c \
  'echo "$DISPLAY" >"$1/display"; xdpyinfo >/dev/null && echo "$ZANVO_REQUIRE_DISPLAY" >"$1/required"; exit 7' \
  sh "$work" || status=$?
check "own server: status passed through" 7 "$status"
display="$(cat "$work/display" 2>/dev/null)"
check "own server: not the inherited display" "yes" "$([ -n "$display" ] && [ "$display" != ":4242" ] && echo yes || echo no)"
check "own server: answered, display required" 1 "$(cat "$work/required" 2>/dev/null)"
check "own server: stopped after" "no" "$(DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && echo yes || echo no)"

exit $((failures > 0))
