#!/bin/bash
# Plays KOVA in tmux as a person would: the wells and READY/GO show, Left
# moves the piece, Down tops the stack out, the report box comes up, Enter
# closes it, and the report is left on the shell's screen with the terminal
# restored. The game was recorded; played back headless it ends the same.
# Usage: tmux_play_test.sh KOVA_BINARY
KOVA=$(realpath "$1")
. "$(dirname "$0")/tmux_common.sh"

# The left well, inside its frame, rows top to bottom.
well() { screen_text | sed -n '8,47p' | while IFS= read -r line; do echo "${line:3:20}"; done; }
# Column (from 0) of the leftmost cell of the well that is not background.
left_edge() { well | sed 's/░/./g' | awk '{ i = match($0, /[^.]/); if (i && (m == "" || i < m)) m = i } END { print m - 1 }'; }

start_shell play 80 50
run_kova --seed 7 --record "$WORK/game.kova"
wait_for 'R.E.A.D.Y' 10
screen_text | grep -Eq '╔═{20}╗.*╔═{20}╗' || fail "the two wells are not shown"
[ "$(pane '#{pane_title}')" = 'KOVA Console "20G Master Mode"' ] || fail "title: $(pane '#{pane_title}')"
[ "$(pane '#{cursor_flag}')" = 0 ] || fail "the cursor shows during play"
wait_for 'G.O' 5

# Frame stepping (F3) runs one frame per key event, so a busy machine cannot
# let the piece lock before Left arrives. Each frame needs its own event; a
# frame polls the keys before it waits, so Left counts from the frame after
# its own; and what a frame draws reaches the screen two frames later.
step() {
    t send-keys -t play "$1"
    sleep 0.04
}
step F3
i=0
until ! screen_text | grep -Eq 'G.O' && [ -n "$(left_edge)" ] && [ "$(left_edge)" != -1 ]; do
    step F3
    i=$((i + 1))
    [ "$i" -lt 200 ] || fail "no piece after GO"
done
step F3
step F3
before=$(left_edge)
step Left
step F3
step F3
step F3
wait_until '[ "$(left_edge)" = $((before - 2)) ]' 10  # the screen may lag on a busy machine
after=$(left_edge)
step F4
[ "$after" -eq $((before - 2)) ] || fail "Left moved the piece from column $before to $after"
echo "Left moved the piece from column $before to $after"

# Ctrl+C and Ctrl+Z are keys like any other: the game goes on.
t send-keys -t play C-c C-z
sleep 0.3
[ "$(pane '#{alternate_on}')" = 1 ] || fail "Ctrl+C or Ctrl+Z stopped the game"

# Lock piece after piece until the stack tops out.
for i in $(seq 1 400); do
    t send-keys -t play Down
    sleep 0.1
    screen_text | grep -q 'KOVA Game Over' && break
done
wait_for 'KOVA Game Over' 1
box=$(screen_text)
for label in Grade Level Score Time 'Medal AllClear' 'Medal SectionTime' 'Medal SKill' 'Medal REcovery' \
    'Medal ROtate' 'Medal COmbo'; do
    echo "$box" | grep -Eq "│  $label: +[^ ]" || fail "no '$label' line in the box"
done
echo "$box" | grep -q '\[ OK \]' || fail "no OK button"

t send-keys -t play Enter
check_restored
shell=$(screen_text)
echo "$shell" | grep -q 'EXIT=0' || fail "exit code"
echo "$shell" | grep -q '^KOVA Game Over$' || fail "the report is not on the shell's screen"

# The box, the shell's screen and the headless replay of the recording agree.
values() { grep -Eo '(Grade|Level|Score|Time|Medal [A-Za-z]+):[[:space:]]+[^ │]+( [^ │]+)?' | tr -s ' \t' ' '; }
in_box=$(echo "$box" | values)
on_shell=$(echo "$shell" | values)
headless=$("$KOVA" --headless "$WORK/game.kova" | values)
[ "$(echo "$in_box" | wc -l)" -eq 10 ] || fail "box values: $in_box"
[ "$in_box" = "$on_shell" ] || fail "the shell shows another report: $on_shell"
[ "$in_box" = "$headless" ] || fail "the recording replays to another game: $headless"
echo "$in_box"

# Watched in the terminal, the recording plays the same game to the same
# values, in a box that says the replay topped out (3 s after the top-out).
t send-keys -t play clear Enter
run_kova --replay "$WORK/game.kova"
wait_for 'KOVA Replay: topped out' 60
replayed=$(screen_text | values)
[ "$in_box" = "$replayed" ] || fail "--replay shows another game: $replayed"
t send-keys -t play Space
check_restored
echo "tmux play test passed"
