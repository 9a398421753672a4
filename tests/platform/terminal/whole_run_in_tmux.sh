#!/bin/bash
# The program in a text terminal, driven through tmux: a whole run typed key by key (login,
# introduction, all 48 words answered correctly, review, the ski game declined twice, the
# teacher's menu), the screens read back by row and column, every reply seen at its prompt
# before Enter, the score file checked, and the terminal checked to be given back afterwards.
# The whole run is done twice: in a 40x25 terminal, and in an 80x24 one (most terminals' first
# size) typed in small letters with --capitals, where the program asks the terminal to grow and,
# as tmux does not, shows 24 of the 25 rows. Short runs besides: resizing, F10 and Ctrl+C on the
# way from the title screen to the ski game; SIGTERM in the middle of a logged-in run; a
# run-time error; terminals that cannot place the cursor; and a flood of 100,000 Esc bytes in
# the drill, then SIGTERM.
#
# Usage: whole_run_in_tmux.sh PATH-TO-TALMIRO
set -euo pipefail

talmiro=$(realpath "$1")
source "$(dirname "$0")/tmux_pane.sh"

wait_for_file() {
    local file=$1 seconds=${2:-15}
    local deadline=$((SECONDS + seconds))
    until [[ -e "$file" ]]; do
        ((SECONDS < deadline)) || fail "waited ${seconds}s for the file $file"
        sleep 0.02
    done
}

line() { tm send-keys -t main -l "$1"; tm send-keys -t main Enter; }

program_pid() {
    local pane
    pane=$(tm display-message -p -t main '#{pane_pid}')
    pgrep -P "$pane" -f "$talmiro"
}

# The program ended with the status (0 unless given), and the terminal is as before: line
# settings restored, alternate screen left, cursor shown, the shell's output visible. After a
# status 0 nothing may stand on standard error.
expect_terminal_given_back() {
    local status=${1:-0}
    local deadline=$((SECONDS + 15))
    until [[ -e "$state/status" ]] && tm capture-pane -p -t main | grep -q "PROGRAM ENDED"; do
        ((SECONDS < deadline)) || fail "the program did not end"
        sleep 0.05
    done
    [[ "$(cat "$state/status")" == "$status" ]] || fail "exit status $(cat "$state/status")"
    ((status != 0)) || [[ ! -s "$state/stderr" ]] || fail "standard error: $(cat "$state/stderr")"
    cmp -s "$state/stty.before" "$state/stty.after" || fail "terminal settings not restored"
    [[ "$(tm display-message -p -t main '#{alternate_on}')" == 0 ]] ||
        fail "the alternate screen is still on"
    [[ "$(tm display-message -p -t main '#{cursor_flag}')" == 1 ]] || fail "the cursor is hidden"
}

# The four pages of the introduction, each read and left with Enter.
through_introduction() {
    wait_at 21 1 "PRESS <RETURN> TO CONTINUE ..."
    expect_at 1 1 "TREES AND FLOWERS HAVE ROOTS."
    expect_at 22 1 "? "
    keys Enter
    wait_at 3 1 "IN THIS EXERCISE YOU WILL LOOK"
    wait_at 19 1 "PRESS <RETURN> TO CONTINUE ..."
    expect_at 20 1 "? "
    keys Enter
    wait_at 3 1 "HERE ARE SOME EXAMPLES:"
    wait_at 19 1 "PRESS <RETURN> TO CONTINUE ..."
    keys Enter
    wait_at 3 1 "EXAMPLES:"
    wait_at 19 1 "PRESS <RETURN> TO CONTINUE ..."
    keys Enter
}

# --- 1. The whole run, at 40x25 and at 80x24 ---------------------------------------------------

# The whole lesson. With "small", every letter is typed small and the program runs with
# --capitals.
whole_run() {
    local small=${1:-}
    local -a options=(--pause-unit=0)
    [[ -z $small ]] || options+=(--capitals)
    typed() { if [[ -n $small ]]; then printf '%s' "${1,,}"; else printf '%s' "$1"; fi; }

    start "${options[@]}"

    wait_at 5 4 "TALMIRO"
    expect_at 17 3 "PLEASE PRESS <T> TO START ..."

    # Waiting for a key costs no processor time: at most 1 % of a core over two seconds.
    pid=$(program_pid) || fail "no program process"
    ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep 2
    used=$(($(ticks) - before))
    hz=$(getconf CLK_TCK)
    ((used * 100 <= 2 * hz)) || fail "the title screen used $used ticks of $hz per second in 2 s"

    keys "$(typed T)"
    wait_at 10 2 "WRITE YOUR LOGIN NAME, PLEASE."
    expect_at 12 1 "FOR EXAMPLE: TORBEK.03"
    reply 13 "$(typed ANNA)" ANNA
    wait_at 10 2 "WRITE YOUR SECTION  1  (OPA, OPB ...)"
    reply 11 "$(typed OPC)" OPC

    through_introduction

    # The answers, word by word: the kind of affix (0 neither, 1 prefix, 2 suffix), then for a
    # word with an affix its part of speech (1 verb, 2 noun, 3 adjective, 4 adverb).
    answers=(21 22 13 11 22 0 22 23 23 24 23 22 23 22 23 12 22 11 0 22 22 0 23 22
             22 11 23 23 23 12 22 14 22 23 22 0 22 22 22 22 22 22 22 22 22 22 24 22)
    ((${#answers[@]} == 48)) || fail "the answer list has ${#answers[@]} words"

    for ((i = 1; i <= 48; i++)); do
        answer=${answers[i - 1]}
        wait_at 3 11 "WORD NUMBER $i "
        wait_at 19 1 "PLEASE INPUT 1, 2 OR 0."
        expect_at 1 16 "SCORE:"
        if ((i == 1)); then
            expect_at 1 1 "ANNA"
            expect_at 5 1 "----->"
            expect_at 5 15 "SAYING"
            expect_at 4 13 "┌───────────────┐"
            expect_at 5 13 "│"
            expect_at 5 29 "│"
            expect_at 7 13 "│"
            expect_at 8 13 "└───────────────┘"
        fi
        reply 20 "${answer:0:1}"
        if ((${#answer} == 2)); then
            wait_at 19 1 "PLEASE INPUT YOUR ANSWER 1-5."
            reply 20 "${answer:1:1}"
        fi
        wait_at 20 1 "PLEASE PRESS <G> TO GO ON ..."
        if ((i == 4)); then
            expect_at 7 15 "RE+WRITE"
            expect_at 13 1 "VERB>"
            expect_at 15 1 "RE is a prefix meaning again."
            expect_at 4 13 "┌"
            expect_at 8 29 "┘"
        fi
        reply 21 "$(typed G)" G
    done

    # The review runs by itself; the ski game ends each try with its question.
    wait_at 22 10 "ANOTHER TRY? (Y/N)" 30
    first_try=$captured
    keys "$(typed N)"
    # Declining writes the score file and leads back to the ski game, to a try with new trees.
    # (The screens in between may never reach the terminal: without pauses nothing waits for
    # them.)
    wait_for_file "$rundir/!CANNA.KVL"
    deadline=$((SECONDS + 15))
    until capture && [[ "$captured" != "$first_try" &&
        "$(text_at 22 10 18)" == "ANOTHER TRY? (Y/N)" ]]; do
        ((SECONDS < deadline)) || fail "no second ski game"
        sleep 0.02
    done
    keys "$(typed N)"
    wait_at 5 1 "TEACHER'S MENU"
    expect_at 12 1 "1. RETURN TO DOS"
    expect_at 14 1 "2. PLAY!"
    line 1
    expect_terminal_given_back

    # The score file: a header, a line of 28 blanks, then one line per word of the result log
    # (no wrong answers) and empty lines up to 100; every line ends in CR LF.
    score="$rundir/!CANNA.KVL"
    [[ "$(wc -l <"$score")" == 102 ]] || fail "the score file has $(wc -l <"$score") lines"
    [[ "$(grep -c $'\r$' "$score")" == 102 ]] ||
        fail "not every line of the score file ends in CR LF"
    mapfile -t lines < <(sed 's/\r$//' "$score")
    [[ "${lines[0]}" == '!CANNA.KVL    '*'      ANNAOPC       OVERALL SCORES FOR ANNA:  92' ]] ||
        fail "score file line 1: ${lines[0]}"
    [[ "${lines[1]}" == "$(printf '%28s' '')" ]] || fail "score file line 2 is not 28 blanks"
    for ((i = 1; i <= 100; i++)); do
        expected=""
        ((i <= 48)) && expected=" $i."
        [[ "${lines[i + 1]}" == "$expected" ]] ||
            fail "score file line $((i + 2)): \"${lines[i + 1]}\", expected \"$expected\""
    done
}

whole_run

# 80x24: the program asks the terminal for 25 rows (tmux does not grow) and goes on with the
# 24-row view; small letters with --capitals.
pane_size=80x24
whole_run small
grep -qF $'\e[8;25;80t' "$state/output" || fail "the terminal was not asked to grow to 80x25"
pane_size=40x25

# --- 2. Resizing, F10 and Ctrl+C --------------------------------------------------------------

start --pause-unit=50
wait_at 5 4 "TALMIRO"
tm resize-window -t main -x 30 -y 20
wait_at 1 1 "ENLARGE THE TERMINAL TO 40x25"
tm resize-window -t main -x 50 -y 27
# Centred: one row and five columns of margin.
wait_at 6 9 "TALMIRO"
expect_at 18 8 "PLEASE PRESS <T> TO START ..."
tm resize-window -t main -x 40 -y 25
wait_at 5 4 "TALMIRO"

# F10 on the title screen saves the (empty) scores and goes on with the ski game.
keys F10
wait_at 7 1 "THE SKI VACATION"
expect_at 10 1 "KEY <A>=LEFT        KEY <L>=RIGHT"
[[ -e "$rundir/!.KVL" ]] || fail "F10 did not save the scores"
keys C-c
expect_terminal_given_back

# --- 3. SIGTERM during a logged-in run writes the score file first -----------------------------

start --pause-unit=0
wait_at 5 4 "TALMIRO"
keys T
wait_at 10 2 "WRITE YOUR LOGIN NAME, PLEASE."
line BOB
wait_at 10 2 "WRITE YOUR SECTION  1  (OPA, OPB ...)"
line OPA
wait_at 21 1 "PRESS <RETURN> TO CONTINUE ..."
kill -TERM "$(program_pid)"
expect_terminal_given_back
[[ -e "$rundir/!ABOB.KVL" ]] || fail "SIGTERM did not save the scores"

# --- 4. A run-time error gives the terminal back and leaves its line on standard error -------

start --pause-unit=0
# A directory in the way of the score file makes writing it fail.
mkdir "$rundir/!.KVL"
wait_at 5 4 "TALMIRO"
keys F10
expect_terminal_given_back 3
grep -q '^Error .* at pgm-ctr:' "$state/stderr" || fail "no error line: $(cat "$state/stderr")"

# With standard error on the terminal itself, the line is written once the terminal is given
# back, so it stays on the pane after the program's full-screen picture has gone, and only once.
errors_on_pane=1
start --pause-unit=0
mkdir "$rundir/!.KVL"
wait_at 5 4 "TALMIRO"
keys F10
expect_terminal_given_back 3
capture
[[ "$(grep -c '^Error .* at pgm-ctr:' <<<"$captured")" == 1 ]] ||
    fail "the error line is not on the pane once after the exit"
errors_on_pane=0

# --- 5. --scores: the file goes to the folder given, the earlier one kept beside it ----------

class="$scratch/class"
mkdir "$class"
printf 'EARLIER' >"$class/!.KVL"
start --pause-unit=0 "--scores='$class'"
wait_at 5 4 "TALMIRO"
keys F10
deadline=$((SECONDS + 15))
until [[ "$(head -c 5 "$class/!.KVL")" == '!.KVL' ]]; do
    ((SECONDS < deadline)) || fail "no new score file in the --scores folder"
    sleep 0.05
done
keys C-c
expect_terminal_given_back
[[ "$(cat "$class/!.KVL.~1~")" == EARLIER ]] || fail "the earlier file was not kept as ~1~"
[[ -z "$(ls -A "$rundir")" ]] || fail "written in the current folder: $(ls -A "$rundir")"

# --- 6. A folder that cannot take score files: one line, status 2, the terminal never taken ---

start --pause-unit=0 "--scores='$scratch/missing'"
expect_terminal_given_back 2
grep -qF "'$scratch/missing': the folder does not exist" "$state/stderr" ||
    fail "no clear line for a missing folder: $(cat "$state/stderr")"

# --- 7. A terminal that cannot place the cursor: one line and status 2, nothing drawn -------

for term in dumb no-such-terminal; do
    program_env="env TERM=$term"
    start
    expect_terminal_given_back 2
    [[ "$(wc -l <"$state/stderr")" == 1 ]] || fail "TERM=$term: standard error: $(cat "$state/stderr")"
    grep -q "^talmiro: the terminal type \"$term\" (TERM) " "$state/stderr" ||
        fail "TERM=$term: standard error: $(cat "$state/stderr")"
    [[ "$(tr -d '\r\n' <"$state/output")" == "PROGRAM ENDED" ]] ||
        fail "TERM=$term: the program wrote to the terminal: $(od -c "$state/output" | head)"
done
program_env=""

# --- 8. A flood of Esc bytes during the drill --------------------------------------------------

# 100,000 Esc bytes reach the terminal at once (a paste, a stuck key, a hostile client): the
# drill goes on with the keys typed after them, and SIGTERM still ends the run the usual way.
start --pause-unit=0
wait_at 5 4 "TALMIRO"
keys T
wait_at 10 2 "WRITE YOUR LOGIN NAME, PLEASE."
line CLEA
wait_at 10 2 "WRITE YOUR SECTION  1  (OPA, OPB ...)"
line OPB
through_introduction
wait_at 3 11 "WORD NUMBER 1 "
wait_at 19 1 "PLEASE INPUT 1, 2 OR 0."
head -c 100000 /dev/zero | tr '\0' '\033' >"$scratch/esc-flood"
tm load-buffer -b flood "$scratch/esc-flood"
flood_start=$SECONDS
tm paste-buffer -t main -b flood -d -r
line 2
wait_at 19 1 "PLEASE INPUT YOUR ANSWER 1-5." 60
line 1
wait_at 20 1 "PLEASE PRESS <G> TO GO ON ..." 60
echo "100,000 Esc bytes and the answer after them taken in $((SECONDS - flood_start)) s or less"
kill -TERM "$(program_pid)"
expect_terminal_given_back
[[ -e "$rundir/!BCLEA.KVL" ]] || fail "SIGTERM after the flood did not save the scores"

echo "PASS"
