#!/bin/bash
# Teachers' word lists taught in a text terminal, driven through tmux: whole lessons of a list
# of 3 words, of exactly 100 words (no sentinel: the review ends on the end-of-exercise screen),
# and of a list saved by a spreadsheet with semicolons, a byte-order mark and CR LF; each score
# file read back line by line. A bad list is refused before the terminal is touched.
#
# Usage: word_lists_in_tmux.sh PATH-TO-TALMIRO
set -euo pipefail

talmiro=$(realpath "$1")
source "$(dirname "$0")/tmux_pane.sh"

expect_ended() {
    local status=$1
    local deadline=$((SECONDS + 15))
    until [[ -e "$state/status" ]] && tm capture-pane -p -t main | grep -q "PROGRAM ENDED"; do
        ((SECONDS < deadline)) || fail "the program did not end"
        sleep 0.05
    done
    [[ "$(cat "$state/status")" == "$status" ]] || fail "exit status $(cat "$state/status")"
}

through_introduction() {
    local page
    for page in 21 19 19 19; do
        wait_at "$page" 1 "PRESS <RETURN> TO CONTINUE ..."
        keys Enter
        sleep 0.05
    done
}

# A whole lesson over the list: `answers` holds per word its kind of affix and, for a word with
# an affix, its part of speech ("21": suffix, verb; "0": neither). `exercise_end` set: the
# review ends on the end-of-exercise screen, answered with Enter.
whole_lesson() {
    local list=$1 exercise_end=${2:-}
    start --pause-unit=0 "--words='$list'"
    wait_at 5 4 "TALMIRO"
    keys T
    wait_at 10 2 "WRITE YOUR LOGIN NAME, PLEASE."
    reply 13 ANNA
    wait_at 10 2 "WRITE YOUR SECTION  1  (OPA, OPB ...)"
    reply 11 OPC
    through_introduction
    local i answer
    for ((i = 1; i <= ${#answers[@]}; i++)); do
        answer=${answers[i - 1]}
        wait_at 3 11 "WORD NUMBER $i "
        wait_at 19 1 "PLEASE INPUT 1, 2 OR 0."
        [[ -z "${shown_word[i]:-}" ]] || expect_at 5 15 "${shown_word[i]}"
        reply 20 "${answer:0:1}"
        if ((${#answer} == 2)); then
            wait_at 19 1 "PLEASE INPUT YOUR ANSWER 1-5."
            reply 20 "${answer:1:1}"
        fi
        wait_at 20 1 "PLEASE PRESS <G> TO GO ON ..."
        [[ -z "${shown_split[i]:-}" ]] || expect_at 7 15 "${shown_split[i]}"
        [[ -z "${shown_hint[i]:-}" ]] || expect_at "${shown_hint[i]%%:*}" 1 "${shown_hint[i]#*:}"
        reply 21 G
    done
    if [[ -n $exercise_end ]]; then
        wait_at 10 1 "THAT WAS THE END OF THE EXERCISE." 30
        expect_at 1 1 "ANNA"
        expect_at 1 16 "SCORE:"
        expect_at 2 1 "PRESS ENTER, PLEASE? "
        keys Enter
    fi
    # Declining the ski game saves the scores and starts another; declining that one leads to
    # the teacher's menu.
    wait_at 22 10 "ANOTHER TRY? (Y/N)" 30
    local first_try=$captured
    keys N
    local deadline=$((SECONDS + 15))
    until [[ -e "$rundir/!CANNA.KVL" ]]; do
        ((SECONDS < deadline)) || fail "no score file"
        sleep 0.02
    done
    until capture && [[ "$captured" != "$first_try" &&
        "$(text_at 22 10 18)" == "ANOTHER TRY? (Y/N)" ]]; do
        ((SECONDS < deadline)) || fail "no second ski game"
        sleep 0.02
    done
    keys N
    wait_at 5 1 "TEACHER'S MENU"
    keys 1 Enter
    expect_ended 0
    [[ ! -s "$state/stderr" ]] || fail "standard error: $(cat "$state/stderr")"
}

# The score file: the header naming the score, 28 blanks, then the result log's 100 lines, one
# per word reached ("N." as no wrong answer was given) and empty after the last word.
check_score_file() {
    local words=$1 score=$2
    local file="$rundir/!CANNA.KVL"
    [[ "$(wc -l <"$file")" == 102 ]] || fail "the score file has $(wc -l <"$file") lines"
    mapfile -t lines < <(sed 's/\r$//' "$file")
    [[ "${lines[0]}" == *"OVERALL SCORES FOR ANNA:  $score" ]] ||
        fail "score file line 1: ${lines[0]}"
    [[ "${lines[1]}" == "$(printf '%28s' '')" ]] || fail "score file line 2 is not 28 blanks"
    local i expected
    for ((i = 1; i <= 100; i++)); do
        expected=""
        ((i <= words)) && expected=" $i."
        [[ "${lines[i + 1]}" == "$expected" ]] ||
            fail "score file line $((i + 2)): \"${lines[i + 1]}\", expected \"$expected\""
    done
}

# --- 1. A bad list: its lines, status 2, the terminal never taken ----------------------------

printf 'word,root,affix,affix kind,word class,second class,hint\nSAYING,SAY,ING,sufix,verb,,h\nWŁOSY,x,x,0,2,,h\n' \
    >"$scratch/bad.csv"
start --pause-unit=0 "--words='$scratch/bad.csv'"
expect_ended 2
grep -qxF "$scratch/bad.csv:2: affix kind \"sufix\" is none of prefix, suffix and neither (or 1, 2, 0)" \
    "$state/stderr" || fail "no line for the bad kind: $(cat "$state/stderr")"
grep -qF "$scratch/bad.csv:3: word: character 2, 'Ł' (U+0141)" "$state/stderr" ||
    fail "no line for the letter: $(cat "$state/stderr")"
[[ "$(tail -n 1 "$state/stderr")" == "2 words, 2 errors, 0 warnings: the list cannot be taught" ]] ||
    fail "summary: $(tail -n 1 "$state/stderr")"
[[ "$(tr -d '\r\n' <"$state/output")" == "PROGRAM ENDED" ]] ||
    fail "the program wrote to the terminal: $(od -c "$state/output" | head)"

# --- 2. Three words -----------------------------------------------------------------------------

cat >"$scratch/three.csv" <<'LIST'
word,root,affix,affix kind,word class,second class,hint
KINDNESS,KIND,NESS,suffix,noun,,NESS makes a noun#from an adjective.
PREVIEW,VIEW,PRE,prefix,verb,noun,PRE means before.
HOUSEBOAT,x,x,neither,noun,,Two words in one.
LIST
answers=(22 11 0)
shown_word=([1]=KINDNESS [2]=PREVIEW [3]=HOUSEBOAT)
shown_split=([1]=KIND+NESS [2]=PRE+VIEW)
shown_hint=([1]="16:from an adjective." [3]="14:Two words in one.")
whole_lesson "$scratch/three.csv"
check_score_file 3 5

# --- 3. A hundred words: no sentinel, the end-of-exercise screen --------------------------------

{
    echo "word,root,affix,affix kind,word class,second class,hint"
    for ((i = 1; i <= 100; i++)); do
        if ((i % 4 == 0)); then
            echo "WORD$i,x,x,neither,noun,,Word $i has no affix."
        else
            echo "WORD$i,WORD,$i,suffix,adverb,,Word $i: a suffix."
        fi
    done
} >"$scratch/hundred.csv"
answers=()
for ((i = 1; i <= 100; i++)); do
    if ((i % 4 == 0)); then answers+=(0); else answers+=(24); fi
done
shown_word=([1]=WORD1 [99]=WORD99 [100]=WORD100)
shown_split=([99]=WORD+99)
shown_hint=([99]="15:Word 99: a suffix." [100]="14:Word 100 has no affix.")
whole_lesson "$scratch/hundred.csv" exercise_end
check_score_file 100 175

# --- 4. As a spreadsheet saves it: semicolons, a byte-order mark, CR LF, quoted line breaks ----

printf '\xEF\xBB\xBFWord;Root;Affix;Affix kind;Word class;Second class;Hint;Title\r\n' \
    >"$scratch/sheet.csv"
printf 'CAFÉS;CAFÉ;S;suffix;noun;;"S makes a plural;\r\nCAFÉ > CAFÉS.";Week 3\r\n' \
    >>"$scratch/sheet.csv"
printf 'UNDO;DO;UN;prefix;verb;;"UN on a verb: undo it."\r\n' >>"$scratch/sheet.csv"
answers=(22 11)
shown_word=([1]=CAFÉS [2]=UNDO)
shown_split=([1]=CAFÉ+S [2]=UN+DO)
shown_hint=([1]="16:CAFÉ > CAFÉS." [2]="15:UN on a verb: undo it.")
whole_lesson "$scratch/sheet.csv"
check_score_file 2 4

echo "PASS"
