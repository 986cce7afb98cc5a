# The processing run driven through tmux, for the whole-program tests of
# the passes. Source it after tests/support/tmux.sh, with `tmp` set and a
# `fail` function defined.

running() { [ ! -e "$TMUX_DIR/status" ]; }
wait_for() { tmux_wait_for "$1" "$2" || fail "timed out waiting for '$1'"; }

# Every screen seen while the run goes on, and a key for every wait: a
# screen that stays still for three seconds waits for a key, except in the
# three-second pause before the scan (a key there would stay behind).
history="$tmp/history"
screen_end="----- end of screen -----"
messages="File not found!|Path/file access error|Path not found!|Illegal function call|Bad file name!"
drive_run() {  # UNTIL-TEXT
  local last="" same=0 now
  : > "$history"
  keys=()
  while running; do
    now=$(tmux_screen)
    printf '%s\n%s\n' "$now" "$screen_end" >> "$history"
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
