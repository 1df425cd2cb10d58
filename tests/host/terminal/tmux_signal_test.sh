#!/bin/bash
# The terminal comes back whole when KOVA is ended from outside (SIGHUP as
# when the terminal closes, SIGTERM) or left at the size notice, and a
# terminal too small holds the game back until it fits.
# Usage: tmux_signal_test.sh KOVA_BINARY
KOVA=$(realpath "$1")
. "$(dirname "$0")/tmux_common.sh"

# Without a terminal: one line on standard error, exit code 2.
"$KOVA" </dev/null >"$WORK/out" 2>"$WORK/err"
code=$?
[ "$code" = 2 ] && [ ! -s "$WORK/out" ] && [ "$(wc -l <"$WORK/err")" = 1 ] || fail "no terminal: exit $code"

for signal in HUP:129 TERM:143; do
    code=${signal#*:}
    signal=${signal%:*}
    start_shell "sig$signal" 80 50
    run_kova
    wait_for 'R.E.A.D.Y|G.O' 10
    kill -s "$signal" "$(cat "$WORK/pid")"
    check_restored
    screen_text | grep -q "EXIT=$code" || fail "SIG$signal should exit with $code (128 + the signal)"
    screen_text | grep -q 'KOVA Game Over' && fail "a report after SIG$signal in the intro"
    echo "SIG$signal: terminal restored"
done

# Past the intro, SIGTERM leaves the game's report on the shell; a hang-up does not.
for signal in TERM:143:1 HUP:129:0; do
    IFS=: read -r signal code wanted <<<"$signal"
    start_shell "play$signal" 80 50
    run_kova
    wait_for 'G.O' 10
    while screen_text | grep -Eq 'G.O'; do sleep 0.1; done
    kill -s "$signal" "$(cat "$WORK/pid")"
    check_restored
    screen_text | grep -q "EXIT=$code" || fail "SIG$signal in play should exit with $code"
    reports=$(screen_text | grep -c '^KOVA Game Over$')
    [ "$reports" = "$wanted" ] || fail "SIG$signal in play: $reports reports on the shell, not $wanted"
    echo "SIG$signal in play: $reports report on the shell"
done

# Frame stepping (F3) waits for a key; SIGTERM still ends that wait.
start_shell step 80 50
run_kova
wait_for 'R.E.A.D.Y' 10
t send-keys -t step F3
# Stepping shows the frame it stopped at; then nothing moves without a key.
still() { local a; a=$(screen_text); sleep 0.2; [ "$(screen_text)" = "$a" ]; }
wait_until still 10 || fail "the screen never stood still after F3"
frozen=$(screen_text)
sleep 1
[ "$(screen_text)" = "$frozen" ] || fail "the game went on after F3"
kill -s TERM "$(cat "$WORK/pid")"
check_restored
echo "SIGTERM while stepping: terminal restored"

# Too small: the notice names what each mode needs and the size found; the
# game starts once the window fits.
start_shell small 70 40
run_kova
wait_for 'at least' 10
screen_text | grep -q '80 x 50 (full) or 80 x 24 (compact)' || fail "the notice does not name both modes' sizes"
screen_text | grep -q 'this one is 70 x 40' || fail "the notice does not name the size found"
t resize-window -t small -x 80 -y 50
wait_for 'R.E.A.D.Y' 10
t send-keys -t small Escape
check_restored
echo "size notice: the game started once the window fitted"

# Escape at the notice leaves without a game.
start_shell leave 60 30
run_kova
wait_for 'at least' 10
t send-keys -t leave Escape
check_restored
screen_text | grep -q 'EXIT=0' || fail "exit code after leaving the notice"
echo "size notice: Escape leaves"
echo "tmux signal test passed"
