#!/bin/sh
# Makes kalk print each of its messages about wrong input and failed output,
# and checks that the manual page and the README quote every one of them as
# printed. The messages come from the program, so a changed text or a
# document that mangles one (a word that the page's markup swallows) fails.
# Usage: messages.sh KALK MANPAGE README
set -uf
. "$(dirname "$0")/lib.sh"
need mandoc
kalk=$1
page=$2
readme=$3

HOME=$tmp
export HOME
cat >"$tmp/script.lua" <<'LUA'
function word(x) return "5" end
function three(t) return 0 end
function f3(t) return 0 end
function init()
  register("word", 1, "returns a string")
  register("three", 65, "a count kalk refuses")
  register("f3", 3, "takes three values")
end
LUA

# Both documents as one line each, so that a message wrapped at a line end
# still matches.
mandoc -T ascii -O width=200 "$page" | sed 's/.\x08//g' | tr -s ' \n\t' '   ' >"$tmp/page"
tr -s ' \n\t' '   ' <"$readme" >"$tmp/readme"

# quoted WHAT MESSAGE: both documents hold MESSAGE word for word.
quoted() {
    if [ -z "$2" ]; then
        fail "$1: kalk printed no message"
        return
    fi
    grep -qF -e "$2" "$tmp/page" || fail "the manual page does not quote \"$2\" ($1)"
    grep -qF -e "$2" "$tmp/readme" || fail "README.md does not quote \"$2\" ($1)"
}

# The first line that kalk prints on standard error for these arguments.
first_error() { "$kalk" "$@" </dev/null 2>&1 >/dev/null | head -n 1; }

# The messages of wrong input follow their place, here the token (which
# holds no colon) and ": ".
while IFS='|' read -r what args; do
    # shellcheck disable=SC2086 # the arguments are words
    quoted "$what" "$(first_error -c "$tmp/script.lua" -- $args | sed 's/^[^:]*: //')"
done <<'CASES'
an unknown word|1 nope
division by zero|1 0 /
perc with a percentage out of range|1 2 101 perc
hist on an empty stack|hist 1
undo before anything was pushed|undo 1
a stack word on one value|1 swap
fix with a number out of range|18 fix
sci with a fraction|2.5 sci
eng out of range|18 eng
a level out of range|9 1 0 pick
a level word with no level that fits|1 pick
lastx before any operator|lastx
an unset register|@r
storing from an empty stack|=r
a script function returning a string|1 word
a script function with a refused count|1 three
a bitwise word on a fraction|1.5 1 and
not of a fraction|0.5 not
a shift by 64|1 64 shl
a shift past 64 bits|2 63 shl
a bitwise result of 61 bits|1152921504606846976 1 or
fact of a negative number|-1 fact
comb of a fraction|0.5 1 comb
gcd of a fraction|0.5 1 gcd
an inexact whole literal|0x20000000000001
redo with nothing to redo|redo 1
undo of more records past the first step|--undo=5 undo 1
show out of range|101 show
sig out of range|0 sig
a script function of a list on a short stack|1 2 f3
CASES

# The place: the input line and the token, or the token alone for arguments.
quoted "the place in piped input" "$(printf '1\n2\nfoo\n3\n' | "$kalk" + 2>&1 >/dev/null)"
quoted "the place in arguments" "$(first_error 1 foo +)"

quoted "the line after an unknown option" "$("$kalk" -q 2>&1 >/dev/null | sed -n 2p)"

quoted "a word in data read with -n" \
    "$(printf '5\n-\n' | "$kalk" -n + 2>&1 >/dev/null | sed 's/^[^:]*: [^:]*: //')"
quoted "a word among piped data" "$(printf '1\n2\n-\n6\n' | "$kalk" mean 2>&1 >/dev/null)"
quoted "a line without the field of -f" "$(printf '1 2 3\n4\n' | "$kalk" -f 3 + 2>&1 >/dev/null)"
quoted "a field that is no number" \
    "$(printf '1\nx\n' | "$kalk" -f 1 + 2>&1 >/dev/null | sed 's/^[^:]*: [^:]*: //')"
quoted "an empty field" "$(printf '1,\n' | "$kalk" -t , -f 2 + 2>&1 >/dev/null | sed 's/^[^:]*: //')"
quoted "a missing value without --skip-na" \
    "$(printf 'NA\n' | "$kalk" -f 1 + 2>&1 >/dev/null | sed 's/^[^:]*: [^:]*: //')"
quoted "a name the header lacks" \
    "$(printf 'id price\n' | "$kalk" -H -f total + 2>&1 >/dev/null | sed 's/^[^:]*: //')"
quoted "a one-shot statistic of no values" "$(seq 1 100 | "$kalk" 95 perc 2>&1 >/dev/null)"
quoted "unreadable input" "$("$kalk" + </ 2>&1 >/dev/null)"
quoted "output closed at start" "$("$kalk" 2 3 + 2>&1 >&-)"
quoted "a full output" "$("$kalk" 2 3 + 2>&1 >/dev/full | head -n 1)"

# Option errors name the value and the option; the documents give their
# general form, ending in the reason as printed.
for option in --fix=18 --sci=x --debug=maybe; do
    reason=$(first_error "$option" | sed 's/.*: //')
    quoted "the reason for $option" "$reason"
done

finish
