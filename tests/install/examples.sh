#!/bin/sh
# Runs the examples of summary and hist that the README and the manual page
# show, and checks that kalk prints exactly what they show.
# Usage: examples.sh KALK MANPAGE README
set -uf
. "$(dirname "$0")/lib.sh"
need mandoc
kalk=$1
page=$2
readme=$3

HOME=$tmp
LC_ALL=C.UTF-8
export HOME LC_ALL
unset COLUMNS

# The lines after "$ COMMAND" in the README, up to the end of its block.
readme_shows() {
    awk -v cmd="\$ $1" '$0 == cmd { on = 1; next } on && /^```/ { exit } on' "$readme"
}
# The lines after "$ COMMAND" in the rendered manual page, up to an empty
# line, without the display's indentation.
page_shows() {
    mandoc -T utf8 -O width=200 "$page" | sed 's/.\x08//g' |
        awk -v cmd="\$ $1" '{ line = $0; sub(/^ +/, "", line) }
            line == cmd { on = 1; indent = index($0, "$"); next }
            on && line == "" { exit }
            on { print substr($0, indent) }'
}

seq 1 1000 >"$tmp/seq"
for word in summary hist; do
    want=$(readme_shows "seq 1 1000 | kalk -n $word")
    [ -n "$want" ] || fail "the README shows no example of $word"
    expect "README: seq 1 1000 | kalk -n $word" "$want" "$("$kalk" -n "$word" <"$tmp/seq")"
done
expect "manual page: seq 1 1000 | kalk -n summary" "$(page_shows "seq 1 1000 | kalk -n summary")" \
    "$("$kalk" -n summary <"$tmp/seq")"
# The page shows hist at 48 columns, which COLUMNS sets for output to a pipe.
expect "manual page: seq 1 1000 | kalk -n hist" "$(page_shows "seq 1 1000 | kalk -n hist")" \
    "$(COLUMNS=48 "$kalk" -n hist <"$tmp/seq")"

finish
