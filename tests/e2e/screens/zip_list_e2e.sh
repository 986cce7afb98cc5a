#!/usr/bin/env bash
# In a directory of real archives with lower-case and long host names and
# a subdirectory named like an archive: the main screen's count, command 3
# listing the DOS names in order, and any key back to the main screen.
set -euo pipefail
vor=${1:?usage: zip_list_e2e.sh path/to/vor}
command -v tmux >/dev/null && command -v zip >/dev/null || { echo "needs tmux and zip"; exit 77; }

work=$(mktemp -d)
sock="vor-screens-e2e-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir "$work/ZIPS"
cd "$work/ZIPS"
echo "hello" > hello.txt
zip -q lower.zip hello.txt
zip -q "A Long Archive Name.zip" hello.txt
zip -q Mixed.Zip hello.txt
mkdir folder.zip
rm hello.txt
# No comment, no scan, no sound, the default null file.
printf '"No","","No",""\r\n"","","No","Yes"\r\n""\r\n' > VOR.CFG

screen() { tmux -L "$sock" capture-pane -p -t e2e; }
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }
wait_for() {  # text, what
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "no \"$1\" ($2)"
}

tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 \
  "cd '$work/ZIPS' && VOR_DRIVE_C='$work' LANG=C.UTF-8 TERM=xterm-256color '$vor'; sleep 30"

wait_for "Awaiting Command" "main screen"
screen | grep -F "Current Directory:" | grep -qF 'C:\ZIPS' || fail "directory is not C:\\ZIPS"
screen | grep -qE '=> +4 ' || fail "count is not 4"

tmux -L "$sock" send-keys -t e2e 3
wait_for "Hit Any Key" "list screen"
list=$(screen | sed -n 5p)
# Names at columns 2, 16, 30 and 44, each 12 characters.
names=()
for col in 2 16 30 44; do
  names+=("$(printf '%s' "$list" | cut -c"$col-$((col + 11))" | sed 's/ *$//')")
done
[[ ${names[0]} =~ ^[A-Z0-9_]+~[0-9]+\.ZIP$ ]] || fail "first name ${names[0]} is not the long name's alias"
[[ ${names[1]} == FOLDER.ZIP && ${names[2]} == LOWER.ZIP && ${names[3]} == MIXED.ZIP ]] ||
  fail "names in the wrong order: ${names[*]}"
[[ $(screen | sed -n 6p) =~ ^┌─+┐ ]] || fail "closing rule not on row 6"
screen | sed -n 2p | grep -qF 'C:\ZIPS' || fail "heading does not name C:\\ZIPS"

tmux -L "$sock" send-keys -t e2e x
wait_for "Awaiting Command" "main screen after the list"
screen | grep -qF "Number of .ZIP files found" || fail "main screen not repainted"
screen | grep -qE '=> +4 ' || fail "count is not 4 after the list"

tmux -L "$sock" send-keys -t e2e 5
wait_for "Aborted - Files NOT processed!" "summary"
tmux -L "$sock" send-keys -t e2e x
for _ in $(seq 50); do [[ -e VOR.PRO ]] || break; sleep 0.1; done
[[ ! -e VOR.PRO ]] || fail "null file left behind"
echo "PASS"
