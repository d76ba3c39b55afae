#!/usr/bin/env bash
# Headless test of the treeview example under Wine: starts a private Xvfb
# display, lists a folder made here and lets the program's self-test click
# the check box of a file, check every entry of a folder, drag a file into
# another folder (which leaves that folder partly checked), click the partly
# checked folder (checking all of it) and uncheck the file again, check a
# folder with a subfolder, uncheck that subfolder, drop a folder into its own
# subfolder (refused) and sort, each step compared between the control and
# the model; then saves a PNG screenshot of the window and closes it.
#
#   treeview_test.sh WINE_RUN TREEVIEW_EXE SCREENSHOT_PNG
#
# It works in a folder of its own under the temporary folder (mktemp -d),
# removed at the end, so that runs side by side never meet.
# Exits 0 when every step agreed and the screenshot was saved, 77 (skipped)
# when no X server can be started, 1 otherwise. Every wait has a time limit.
set -euo pipefail
wine_run=$1 program=$2 screenshot=$3

readonly skipped=77
readonly display_wait=10     # seconds for Xvfb to come up
readonly program_limit=60    # seconds for the whole program under Wine (the test has 120)
readonly ready_wait=50       # seconds for the steps to finish
readonly shot_limit=10       # seconds for each of taking and converting the screenshot

work=$(mktemp -d "${TMPDIR:-/tmp}/treeview-test.XXXXXX")
mkdir -p "$work/project/docs" "$work/project/src/detail"
touch "$work/project/LICENSE" "$work/project/README.md" "$work/project/docs/guide.md" \
      "$work/project/docs/notes.md" "$work/project/src/main.cpp" "$work/project/src/util.cpp" \
      "$work/project/src/detail/parse.cpp"

if ! command -v Xvfb >/dev/null; then
  echo "treeview test skipped: Xvfb is not installed, so no X server can be started"
  exit $skipped
fi
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for ((i = 0; i < display_wait * 10; i++)); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "treeview test skipped: Xvfb could not start an X server"; cat "$work/xvfb.log"
  exit $skipped
fi
export DISPLAY=":$(head -n 1 "$work/display")"

timeout "$program_limit" "$wine_run" "$program" "$work/project" --close-on "$work/close" --self-test \
  check:README.md check-children:docs 'drag:util.cpp>docs' check:docs check:util.cpp check:src check:detail \
  'drag:src>parse.cpp' sort >"$work/treeview.log" 2>&1 &
program_pid=$!
for ((i = 0; i < ready_wait * 10; i++)); do
  grep -q '^self-test: window ready' "$work/treeview.log" && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done

shot=0
if grep -q '^self-test: window ready' "$work/treeview.log"; then
  # The window sits alone on a black screen: trimming the black leaves it,
  # framed in grey.
  if timeout "$shot_limit" import -window root "$work/screen.png" &&
     timeout "$shot_limit" convert "$work/screen.png" -trim +repage -bordercolor '#808080' -border 1 "$screenshot"; then
    echo "screenshot: $screenshot"
    shot=1
  fi
  touch "$work/close"
fi
status=0
wait "$program_pid" || status=$?
program_pid=
tr -d '\r' <"$work/treeview.log"
if [ "$status" -ne 0 ] || ! grep -q '^self-test: passed' "$work/treeview.log"; then
  echo "treeview test failed: the program ended with status $status"
  exit 1
fi
if [ "$shot" -ne 1 ]; then
  echo "treeview test failed: no screenshot"
  exit 1
fi
