#!/usr/bin/env bash
# Command 1 on a directory of real archives, watched through tmux.
# Usage: passes_e2e.sh VOR SOURCE_DIR
set -euo pipefail
vor=$(realpath "$1")
src=$(realpath "$2")
for tool in tmux zip zipinfo unzip; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done

fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

tmp=$(mktemp -d /tmp/vor-e2e-passes.XXXXXX)
cleanup() {
  tmux_kill 2>/dev/null || true
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- the archives, made by Info-ZIP ------------------------------------
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
make_archives() {  # DIR
  local dir=$1 stage
  stage=$(mktemp -d "$tmp/stage.XXXX")
  mkdir -p "$dir"
  (
    cd "$stage"
    # The test file under a program-file name, one level down.
    mkdir -p virus/BIN && printf '%s' "$eicar" > virus/BIN/PROGRAM.COM
    (cd virus && zip -qr "$dir/EICAR.ZIP" BIN)
    mkdir -p nested/TOP/MID/DEEP
    printf 'deep\r\n' > nested/TOP/MID/DEEP/FILE.TXT
    printf 'top\r\n' > nested/TOP/ROOT.TXT
    (cd nested && zip -qr "$dir/NESTED.ZIP" TOP)
    mkdir -p ro && printf 'locked\r\n' > ro/LOCKED.TXT && printf 'free\r\n' > ro/FREE.TXT
    chmod 444 ro/LOCKED.TXT
    (cd ro && zip -q "$dir/RDONLY.ZIP" FREE.TXT LOCKED.TXT)
    mkdir -p "long/A long directory name"
    printf 'long\r\n' > "long/A rather long file name.text"
    printf 'inner\r\n' > "long/A long directory name/inner file name.data"
    (cd long && zip -qr "$dir/Long Names.zip" "A rather long file name.text" "A long directory name")
  )
  rm -rf "$stage"
  printf '\r\n  \x1b[1;33mStamped by VOR\x1b[0m \xb0\xb1\xb2\xdb\r\n' > "$dir/COMMENT.TXT"
}

# --- the terminal ---------------------------------------------------------
. "$src/tests/support/tmux.sh"
running() { [ ! -e "$TMUX_DIR/status" ]; }
wait_for() { tmux_wait_for "$1" "$2" || fail "timed out waiting for '$1'"; }

# The summary from column 10: the blank of the count, 4, a blank, the text.
# After the end, the four closing line ends have scrolled it up to row 19,
# and the shell's line below the frame's row 25 one row more, to 18.
summary_shown() { [ "$(tmux_row "${1:-22}" | cut -d: -f2- | cut -c1-32)" = " 4 files successfully processed!" ]; }

bells="$tmp/bells"
start_vor() {  # CFG-LINE-1 CFG-LINE-2
  printf '%s\r\n%s\r\n""\r\n' "$1" "$2" > "$work/VOR.CFG"
  : > "$bells"
  tmux_start "$work" "'$vor'" VOR_DRIVE_C="$tmp" VOR_SCAN_DB="$sigs" LANG=C.UTF-8
  # Every bell the program rings is counted by a hook.
  _tmux set-option -g monitor-bell on
  _tmux set-option -g bell-action any
  _tmux set-hook -g alert-bell "run-shell 'echo bell >> $bells'"
  wait_for "Awaiting Command" 20
}
ended() {  # SECONDS: the program ended with status 0
  local status
  status=$(tmux_wait_exit "$1") || { fail "VOR did not end"; return 1; }
  [ "$status" = 0 ] || fail "exit status $status"
}

# Every screen seen while the run goes on, and a key for every wait: a
# screen that stays still for three seconds waits for a key, except in the
# three-second pause before the scan (a key there would stay behind).
history="$tmp/history"
messages="File not found!|Path/file access error|Path not found!|Illegal function call|Bad file name!"
drive_run() {  # UNTIL-TEXT
  local last="" same=0 now
  : > "$history"
  keys=()
  while running; do
    now=$(tmux_screen)
    printf '%s\n' "$now" >> "$history"
    grep -qF -- "$1" <<< "$now" && return 0
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      if ((same >= 30)) && ! grep -q "Proceeding with virus SCAN" <<< "$now"; then
        keys+=("$(sed -n '22p' <<< "$now" | grep -oE "$messages" | tail -1 || echo other)")
        tmux_keys Space
        same=0
      fi
    else
      same=0; last=$now
    fi
    sleep 0.1
  done
  fail "VOR ended before '$1'"
}

# --- the signatures -------------------------------------------------------
sigs="$src/tools/scan/signatures/vor-test.hdb"
[ -f "$sigs" ] || { echo "no test signatures at $sigs" >&2; exit 1; }

work="$tmp/WORK"
orig="$tmp/ORIG"
make_archives "$orig"
cp -a "$orig" "$work"

# Entries and bytes of an archive, the null file aside.
entries() { zipinfo -1 "$1" | grep -v '^VOR\.PRO$' | sort; }
check_stamped() {  # ARCHIVE(host name)
  local a=$1 n len
  zipinfo -1 "$work/$a" | grep -qx 'VOR.PRO' || fail "$a does not list VOR.PRO"
  [ "$(entries "$work/$a")" = "$(entries "$orig/$a")" ] || fail "$a: entries changed"
  while IFS= read -r e; do
    case $e in */) continue ;; esac
    cmp -s <(unzip -p "$work/$a" "$e") <(unzip -p "$orig/$a" "$e") || fail "$a: $e changed"
  done < <(entries "$orig/$a")
  # The comment is the last field of the archive, after its length.
  n=$(stat -c %s "$work/COMMENT.TXT")
  cmp -s <(tail -c "$n" "$work/$a") "$work/COMMENT.TXT" || fail "$a: comment is not the comment file's bytes"
  len=$(tail -c $((n + 2)) "$work/$a" | head -c 2 | od -An -tu2 | tr -d ' ')
  [ "$len" = "$n" ] || fail "$a: comment length $len, expected $n"
}

# --- run 1: scan and sound on ----------------------------------------------
start_vor '"Yes","COMMENT.TXT","Yes","No"' '"No","No","Yes","Yes"'
[ -e "$work/VOR.PRO" ] || fail "the null file was not created"
tmux_keys 1
drive_run "files successfully processed!"
summary_shown || fail "summary: '$(tmux_row 22)'"
for a in EICAR.ZIP NESTED.ZIP RDONLY.ZIP "Long Names.zip"; do check_stamped "$a"; done
grep -q "UNZIP'ing & SCANning: EICAR.ZIP" "$history" || fail "no log block for EICAR.ZIP"
grep -qi "PROGRAM.COM" "$history" || fail "the log does not show the detection"
grep -qi "PROGRAM.COM" "$work/VIRUS.RPT" 2>/dev/null || fail "VIRUS.RPT does not name the test file"
# What stays: the read-only file and the directory holding it.
left=$(cd "$work" && find VRO-DIR 2>/dev/null | sort | tr '\n' ' ')
# The deletion stops at the locked file; what sorts after it stays too.
[ "$left" = "VRO-DIR VRO-DIR/LOCKED.TXT VRO-DIR/VOR.PRO " ] || fail "left in VRO-DIR: '$left'"
# Boxes: every top holds the null file, NESTED's MID holds no file; then
# the locked file and its directory.
want="File not found!|Path/file access error|Path/file access error"
got=$(IFS='|'; echo "${keys[*]:0:3}")
[ "$got" = "$want" ] || fail "boxes: '$got'"
((${#keys[@]} == 4)) || fail "${#keys[@]} waits for a key, expected 3 boxes and the end of the scan"
[ -s "$bells" ] || fail "no bell with AllowSound Yes"
echo "run 1: waits for a key: ${keys[*]}; $(grep -m1 'is infected' "$history" | sed 's/^ *//')"
[ -e "$work/VOR.PRO" ] || fail "the null file is gone before the final key"
tmux_keys Space
ended 5
[ ! -e "$work/VOR.PRO" ] || fail "the null file is still there after the final key"
tmux_kill

# --- run 2: no scan, no sound; a key in a pause ------------------------------
rm -rf "$work"; cp -a "$orig" "$work"
start_vor '"Yes","COMMENT.TXT","No",""' '"","","No","Yes"'
tmux_keys 1
# "Inactive " is the last thing written before the first pause.
wait_for "Inactive" 10
tmux_keys x
# The key ends one pause only: the pass still runs a while afterwards, and
# then the key left waiting ends the summary's wait at once.
sleep 0.5
running || fail "the key ended more than one pause"
ended 10 || fail "the key pressed in the pause was not left for the summary"
summary_shown 18 || fail "summary: '$(tmux_row 18)'"
for a in EICAR.ZIP NESTED.ZIP RDONLY.ZIP "Long Names.zip"; do check_stamped "$a"; done
tmux_screen | grep -q "UNZIP'ing" && fail "a scan log with UseScan No"
[ ! -e "$work/VRO-DIR" ] || fail "VRO-DIR made with UseScan No"
[ ! -s "$bells" ] || fail "a bell with AllowSound No"
[ ! -e "$work/VOR.PRO" ] || fail "the null file is still there"
tmux_kill

((failed == 0)) && echo "passes e2e: ok"
exit "$failed"
