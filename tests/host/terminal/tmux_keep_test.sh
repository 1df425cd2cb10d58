#!/bin/bash
# A new player's program, tried in tmux with XDG_DATA_HOME and XDG_CONFIG_HOME
# in a fresh folder: a bad kova.conf is refused with its line; "left = j"
# makes j move the piece left (the recording says left); two games played back
# to back with R leave two replay files and two index entries, each file
# replaying headless to its game's report, and --records lists both; a third
# game killed with SIGKILL leaves the index readable with the first two intact
# and --rebuild recovers what the files hold. Last, a replay watched at
# --speed 16 ends at its --frames and gives the screen back.
# Usage: tmux_keep_test.sh KOVA_BINARY
KOVA=$(realpath "$1")
. "$(dirname "$0")/tmux_common.sh"

GAMES="$XDG_DATA_HOME/kova/games"
INDEX="$XDG_DATA_HOME/kova/records.txt"
CONF="$XDG_CONFIG_HOME/kova/kova.conf"
mkdir -p "$(dirname "$CONF")"

well() { screen_text | sed -n '8,47p' | while IFS= read -r line; do echo "${line:3:20}"; done; }
left_edge() { well | sed 's/░/./g' | awk '{ i = match($0, /[^.]/); if (i && (m == "" || i < m)) m = i } END { print m - 1 }'; }
step() {
    t send-keys -t keep "$1"
    sleep 0.04
}
values() { grep -Eo '(Grade|Level|Score|Time|Medal [A-Za-z]+):[[:space:]]+[^ │]+( [^ │]+)?' | tr -s ' \t' ' '; }
# Locks piece after piece until the box comes up.
top_out() {
    for i in $(seq 1 400); do
        t send-keys -t keep Down
        sleep 0.1
        screen_text | grep -q 'KOVA Game Over' && return 0
    done
    fail "no game over"
}

start_shell keep 80 50

# A bad file is refused before the game starts, with its line.
printf 'left = j\n# fine so far\nfly = x\n' > "$CONF"
run_kova
wait_for 'EXIT=' 10
screen_text | grep -Eq "kova: $CONF:3: " || fail "the bad line is not named"
screen_text | grep -q 'EXIT=2' || fail "a bad kova.conf is not refused with exit 2"
[ ! -e "$GAMES" ] || fail "a refused run kept something"
echo "bad kova.conf: $(screen_text | grep -Eo "kova: $CONF:3: .*")"

# Game 1: j moves the piece left.
printf '# my keys\nleft = j\n' > "$CONF"
t send-keys -t keep clear Enter
run_kova --seed 7
wait_for 'G.O' 10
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
step j
step F3
step F3
step F3
wait_until '[ "$(left_edge)" = $((before - 2)) ]' 10  # the screen may lag on a busy machine
after=$(left_edge)
step F4
[ "$after" -eq $((before - 2)) ] || fail "j moved the piece from column $before to $after"
echo "j moved the piece from column $before to $after"
top_out
screen_text | grep -q 'R: play again' || fail "the box does not offer another game"
box1=$(screen_text | values)

# R: the second game starts on the same screen; the shell is not shown meanwhile.
t send-keys -t keep r
wait_for 'R.E.A.D.Y' 10
[ "$(pane '#{alternate_on}')" = 1 ] || fail "back on the shell between the games"
screen_text | grep -q 'KOVA Game Over' && fail "the box stayed up"
top_out
box2=$(screen_text | values)
t send-keys -t keep Enter
check_restored
shell=$(screen_text)
echo "$shell" | grep -q 'EXIT=0' || fail "exit code"
[ "$(echo "$shell" | grep -c '^KOVA Game Over$')" = 2 ] || fail "the shell does not show both reports"
echo "$shell" | grep -q '^Personal best: ' || fail "no personal best line"
echo "$shell" | grep -E 'personal best|Personal best'

# Two replay files, two index entries, each file replays to its game's report.
files=$(ls "$GAMES")
[ "$(echo "$files" | grep -c '\.kova$')" = 2 ] || fail "games folder: $files"
echo "$files" | grep -q partial && fail "a temporary file is left: $files"
[ "$(grep -c '^kova-game 1 ' "$INDEX")" = 2 ] || fail "index: $(cat "$INDEX")"
first=$(echo "$files" | sed -n 1p)
second=$(echo "$files" | sed -n 2p)
[ "$("$KOVA" --headless "$GAMES/$first" | values)" = "$box1" ] || fail "$first replays to another game"
[ "$("$KOVA" --headless "$GAMES/$second" | values)" = "$box2" ] || fail "$second replays to another game"
grep -Eq '^[0-9]+ ([a-z0-9]+[+])*left([+]|$)' "$GAMES/$first" || fail "the recording does not say left for j"
"$KOVA" --records > "$WORK/records.txt" || fail "--records failed"
grep -q 'Last 2 of 2 games' "$WORK/records.txt" || fail "--records: $(cat "$WORK/records.txt")"
cat "$WORK/records.txt"

# Game 3 is killed outright mid-play: the index keeps the first two whole.
t send-keys -t keep clear Enter
run_kova
wait_for 'G.O' 10
t send-keys -t keep Left Left a
# The recording reaches its file at least once a second: frames after the keys.
wait_until "cat '$GAMES'/*.partial-* 2>/dev/null | grep -Eq '^[0-9]+ [a-z]'" 10 || fail "nothing recorded in the temporary file"
kill -KILL "$(cat "$WORK/pid")"
wait_for 'EXIT=137' 5
ls "$GAMES" | grep -q '\.kova\.partial-' || fail "the killed game left no temporary file: $(ls "$GAMES")"
"$KOVA" --records --json > "$WORK/after-kill.json" 2> "$WORK/after-kill.err" || fail "index unreadable after the kill"
[ "$(grep -o '"file":' "$WORK/after-kill.json" | wc -l)" = 2 ] || fail "after the kill: $(cat "$WORK/after-kill.json")"
grep -q "$first" "$WORK/after-kill.json" && grep -q "$second" "$WORK/after-kill.json" || fail "an earlier game is lost"
# The index is whole; the killed game's temporary file is counted, with the way to add it.
[ "$(cat "$WORK/after-kill.err")" = "kova: 1 replay file in $GAMES is not in the records (kova --records --rebuild adds it)" ] ||
    fail "the index is damaged, or the killed game not told: $(cat "$WORK/after-kill.err")"
"$KOVA" --records --rebuild --json > "$WORK/rebuilt.json" 2> "$WORK/rebuild.err" || fail "--rebuild failed"
grep -q 'from 3 replay files' "$WORK/rebuild.err" || fail "rebuild: $(cat "$WORK/rebuild.err")"
[ "$(grep -o '"file":' "$WORK/rebuilt.json" | wc -l)" = 3 ] || fail "rebuilt: $(cat "$WORK/rebuilt.json")"
grep -q '"end":"hangup"' "$WORK/rebuilt.json" || fail "the killed game is not a hang-up"
cat "$WORK/rebuild.err"

# A replay watched fast ends where --frames says, and gives the screen back.
PLAY=$(realpath "$(dirname "$0")/../../../demo/demo.kova")
# The killed game left the terminal raw: a newline (not a return) runs the reset.
t send-keys -t keep "stty sane; reset; clear; printf '\\033]2;%s\\007' shell-title" C-j
for i in $(seq 1 50); do
    screen_text | grep -q 'EXIT=' || break
    sleep 0.1
done
t send-keys -t keep "$KOVA --replay $PLAY --speed 16 --frames 600; echo EXIT\"\"=\$?" Enter
# Its box says where it stopped; Enter closes it.
wait_for 'KOVA Replay: stopped at frame 600' 30
t send-keys -t keep Enter
wait_for 'EXIT=' 30
screen_text | grep -q 'EXIT=0' || fail "the fast replay failed"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
echo "tmux keep test passed"
