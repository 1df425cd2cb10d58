#!/bin/bash
# The picture at every size, tried in tmux as a person would: an 80x24 pane
# plays the compact picture (half blocks, the wells, READY), an 80x50 pane
# the full one, a wide pane shows the side panel with live values; a pane
# shrunk below 80x24 mid-game freezes the game (its clock and its recording
# stop) until it grows back; F1 and P freeze it as well; TERM=xterm (8
# colours) draws the well dark;
# Escape mid-game leaves the report on the shell.
# Usage: tmux_display_test.sh KOVA_BINARY
KOVA=$(realpath "$1")
. "$(dirname "$0")/tmux_common.sh"

# The report on the shell after Escape, and the terminal given back.
escape_leaves_report() {
    t send-keys -t "$SESSION" Escape
    check_restored
    screen_text | grep -q '^KOVA Game Over$' || fail "no report on the shell after Escape"
    screen_text | grep -Eq '^Level: +[0-9]+$' || fail "no level in the shell's report"
}

# Waits until the intro's GO has gone: the game is in play.
wait_for_play() {
    wait_for 'G.O' 10
    local i=0
    while screen_text | grep -Eq 'G.O'; do
        sleep 0.1
        i=$((i + 1))
        [ "$i" -lt 100 ] || fail "GO never went"
    done
}

# The panel's play clock, in hundredths of a second.
panel_time() {
    screen_text | grep -Eo 'Time   [0-9]{2}:[0-9]{2}:[0-9]{2}' | head -1 |
        awk '{ split($2, p, ":"); print (p[1] * 60 + p[2]) * 100 + p[3] }'
}

# 80x24: compact. Half blocks, the well's top edge, the intro text readable, the panel.
start_shell compact 80 24
run_kova --seed 7 --no-save
wait_for 'R.E.A.D.Y' 10
screen_text | grep -q '[▀▄]' || fail "no half blocks in the compact picture"
screen_text | grep -Eq '[▀▄]{22}' || fail "the player's well's edge is not there"
# The empty second well's room holds the panel.
for label in 'Level  0 / 100' 'Score  0' 'Time   ' 'Grade   9'; do
    screen_text | grep -q "$label" || fail "no '$label' beside the compact well"
done
screen_text | grep -q '╔' && fail "full-size frame characters in the compact picture"
[ "$(screen_text | wc -l)" -le 24 ] || fail "more rows than the pane"
wait_for_play
escape_leaves_report
echo "80x24: compact picture, report after Escape"
t kill-session -t compact

# 80x50: the full picture exactly as ever, no half blocks, no panel.
start_shell full 80 50
run_kova --seed 7 --no-save
wait_for 'R.E.A.D.Y' 10
screen_text | grep -Eq '╔═{20}╗.*╔═{20}╗' || fail "the full picture's wells are not shown"
screen_text | grep -q '[▀▄]' && fail "half blocks in the full picture"
screen_text | grep -q 'Score' && fail "a panel without room for it"
wait_for_play
escape_leaves_report
echo "80x50: full picture"
t kill-session -t full

# 120x50: the full picture and the panel, its values live.
start_shell wide 120 50
run_kova --seed 7 --no-save
wait_for 'R.E.A.D.Y' 10
for label in 'Level  0 / 100' 'Score  0' 'Time   00:00:00' 'Grade   9' 'Input  '; do
    screen_text | grep -q "$label" || fail "no '$label' in the panel"
done
screen_text | grep -Eq '╔═{20}╗.*╔═{20}╗.*' || fail "the full picture's wells are not shown beside the panel"
wait_for 'Time   00:0[1-9]' 10
first=$(panel_time)
wait_until '[ "$(panel_time)" -gt "$first" ]' 10
second=$(panel_time)
[ "$second" -gt "$first" ] || fail "the panel's clock does not run ($first, then $second)"
escape_leaves_report
echo "120x50: panel with live values ($first then $second hundredths)"
t kill-session -t wide

# Shrunk below 80x24 mid-game: the game waits (clock and recording stop),
# the notice says what each mode needs; grown back, it goes on where it was.
start_shell shrink 110 24
run_kova --seed 7 --no-save --record "$WORK/shrink.kova"
started=$(date +%s.%N)
wait_for 'Time   00:00:[1-9]' 10
before=$(panel_time)
t resize-window -t shrink -x 70 -y 20
wait_for 'KOVA needs a terminal of at least' 5
frozen=$(date +%s.%N)
screen_text | grep -q '80 x 50 (full) or 80 x 24 (compact)' || fail "the notice does not say what each mode needs"
screen_text | grep -q 'Time   ' && fail "the panel shows beside the notice"
sleep 2.5
t resize-window -t shrink -x 110 -y 24
wait_for 'Time   ' 5
grown=$(date +%s.%N)
after=$(panel_time)
# 2.5 s went by hidden; the clock moved by well under a second (the moments
# between reading it, the resize and the notice).
[ $((after - before)) -lt 100 ] || fail "the clock ran while hidden: $before, then $after hundredths"
wait_until '[ "$(panel_time)" -gt "$after" ]' 10 || fail "the game did not go on after growing back"
escape_leaves_report
ended=$(date +%s.%N)
frames=$(grep -Ev '^(#|kova-replay|seed)' "$WORK/shrink.kova" | awk '{ n += $1 } END { print n }')
# Without the freeze the recording would hold about 60 frames a second of the
# whole run; with it, the 2.5 s hidden are missing.
limit=$(awk -v s="$started" -v f="$frozen" -v g="$grown" -v e="$ended" 'BEGIN { printf "%d", (e - s - (g - f) + 0.5) * 60 }')
[ "$frames" -le "$limit" ] || fail "$frames frames recorded, more than the $limit of the time the game was shown"
echo "shrunk: clock $before then $after hundredths across $(awk -v f="$frozen" -v g="$grown" 'BEGIN { printf "%.1f", g - f }') s hidden; $frames frames recorded (at most $limit)"
t kill-session -t shrink

# F1 shows the keys over the game and no frame runs while they are shown: a
# recording made with them open for 3 s holds no frames for them. P hides the
# wells and says Paused; P again goes on.
start_shell help 80 24
run_kova --seed 7 --no-save --record "$WORK/help.kova"
started=$(date +%s.%N)
wait_for 'Time   00:00:[1-9]' 10
t send-keys -t help F1
wait_for 'Any key closes this' 5
opened=$(date +%s.%N)
before=$(panel_time)
screen_text | grep -q 'Left  *move left' || fail "the keys do not show their bindings"
sleep 3
[ "$(panel_time)" = "$before" ] || fail "the clock ran while the keys were shown: $before, then $(panel_time)"
t send-keys -t help x
closed=$(date +%s.%N)
wait_until '[ "$(panel_time)" -gt "$before" ]' 10 || fail "the game did not go on after the keys closed"
screen_text | grep -q 'Any key closes this' && fail "the keys stayed after a key"
t send-keys -t help p
wait_for '^ *Paused$' 5
sleep 0.3
screen_text | grep -q '[▀▄]' && fail "the wells are shown while paused"
paused=$(panel_time)
sleep 1
[ "$(panel_time)" = "$paused" ] || fail "the clock ran while paused"
t send-keys -t help p
wait_until '[ "$(panel_time)" -gt "$paused" ]' 10 || fail "P did not resume"
escape_leaves_report
ended=$(date +%s.%N)
frames=$(grep -Ev '^(#|kova-replay|seed)' "$WORK/help.kova" | awk '{ n += $1 } END { print n }')
limit=$(awk -v s="$started" -v o="$opened" -v c="$closed" -v e="$ended" 'BEGIN { printf "%d", (e - s - (c - o) - 1 + 0.5) * 60 }')
[ "$frames" -le "$limit" ] || fail "$frames frames recorded, more than the $limit of the time the game ran"
echo "help and pause: no frames while the keys were shown ($(awk -v o="$opened" -v c="$closed" 'BEGIN { printf "%.1f", c - o }') s) or paused; $frames frames recorded (at most $limit)"
t kill-session -t help

# TERM=xterm (8 colours): the well's background is dark (bold black), not white.
start_shell eight 80 50
t send-keys -t eight "export TERM=xterm" Enter
run_kova --seed 7 --no-save
wait_for_play
row=$(t capture-pane -p -e -t eight | sed -n '20p')
printf '%s' "$row" | grep -q $'\e\\[[0-9;]*3[0]m\e\\[[0-9;]*40m░' || fail "the well is not drawn black on black: $(printf '%s' "$row" | cat -v | cut -c1-200)"
printf '%s' "$row" | grep -q $'\e\\[9[0-7]m░\|\e\\[37m\e\\[40m░' && fail "the well is drawn white"
escape_leaves_report
echo "TERM=xterm: the well is dark"
echo "tmux display test passed"
