#!/bin/sh
# Lints the manual page and checks that it documents every option and every
# word the calculator understands.
# Usage: manpage.sh MANPAGE VERSION
set -uf
. "$(dirname "$0")/lib.sh"
need mandoc
page=$1
version=$2

# Style messages depend on which other manual pages are installed; warnings
# and errors are faults of the page itself.
if ! mandoc -T lint -W warning "$page" >"$tmp/lint" 2>&1; then
    fail "mandoc -T lint reports warnings"
    cat "$tmp/lint" >&2
fi

# The rendered text as blank-separated words, with the punctuation that the
# prose puts around them stripped and "--config=file" split at the "=".
mandoc -T ascii -O width=200 "$page" | sed 's/.\x08//g' | tr -s ' \t' '\n\n' |
    sed -e 's/^[("`'\'']*//' -e 's/[)"'\'',;:.]*$//' -e 's/($//' -e 's/=.*//' | sort -u >"$tmp/words"

# Every word of the calculator has an entry of its own: an item whose head
# names it with Ic.
sed -n 's/^\.It Ic //p' "$page" | sed -e 's/ *Ic / /g' -e 's/ , / /g' -e 's/\\-/-/g' \
    -e 's/\\&//g' -e 's/ *, *$//' | tr ' ' '\n' | sort -u >"$tmp/entries"
for word in \
    help '?' quit exit undo dump debug undebug shift batch clear history reverse \
    + - '*' x / '^' \
    sqrt remainder mod % %- %+ max min mean avg median \
    E Pi Phi Sqrt2 SqrtE SqrtPi SqrtPhi Ln2 Log2E Ln10 Log10E \
    count sum var stdev pvar pstdev q1 q3 perc iqr range geomean harmmean summary hist
do
    grep -qxF -e "$word" "$tmp/entries" || fail "the manual page has no entry for $word"
done

# Options, keys, files and the script's contract appear in the text.
for word in \
    -b --batchmode -d --debug -v --version -h --help -c --config -n --numbers -H --header \
    --fix --sci --eng --hex --oct --bin -- \
    init 'register(name' HOME '~/.kalk.lua' '~/.kalk-history' \
    Control-A Control-B Control-C Control-D Control-E Control-F Control-G \
    Control-H Control-J Control-K Control-L Control-M Control-N Control-P \
    Control-R Control-S Control-T Control-U Control-W Control-Y Control-Z \
    Meta-B Meta-F Meta-D Meta-Backspace Tab Enter Home End Left Right Up Down \
    Backspace Delete
do
    grep -qxF -e "$word" "$tmp/words" || fail "the manual page does not mention $word"
done

# The sections a user looks for.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS MODES COMMANDS \
    'OPERATORS AND FUNCTIONS' NUMBERS KEYS 'CONFIGURATION SCRIPT' \
    ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO' BUGS
do
    grep -qx "^\.Sh $section" "$page" || fail "no section $section"
done

# The footer names the program and the version that the build makes.
expect "the .Os line" ".Os kalk $version" "$(grep '^\.Os' "$page")"

finish
