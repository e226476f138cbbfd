#!/bin/sh
# Loads the example configuration script into kalk and applies each of its
# functions in one-shot mode, which prints every result bare on its own line.
# Usage: example.sh KALK EXAMPLE_SCRIPT
set -uf
. "$(dirname "$0")/lib.sh"
kalk=$1
example=$2

# The history file and the default script live in HOME; keep both out of it.
HOME=$tmp
export HOME

run() { expect_run "$1" "$kalk" -c "$example" -- $2 </dev/null; }

run 10 '1 2 3 4 sum'
run 0 'clear sum'
run 24 '1 2 3 4 prod'
run 1 'clear prod'
run '1.5811388300841898' '1 2 3 4 5 stddev'
run '2.138089935299395' '2 4 4 4 5 5 7 9 stddev'
run NaN '5 stddev'

run 1 '0 fact'
run 120 '5 fact'
run '2.43290200817664e+18' '20 fact'
run '+Inf' '171 fact'
run NaN '2.5 fact'
run NaN '-1 fact'

run 180 'Pi deg'
run '3.141592653589793' '180 rad'
run '1.5707963267948966' '90 rad'

run 212 '100 c2f'
run '98.6' '37 c2f'
run 100 '212 f2c'
run 37 '98.6 f2c'
run -40 '-40 c2f'
run -40 '-40 f2c'

# Two-argument functions receive the top value first: "n k ncr".
run 120 '10 3 ncr'
run '2.59896e+06' '52 5 ncr'
run 0 '3 10 ncr'
run 1 '7 0 ncr'
run 5 '3 4 hypot'
run 5 '4 -3 hypot'
run '1.414213562373095e+200' '1e200 1e200 hypot'

# The history line shows the arguments in the order the function got them,
# and a whole-stack function leaves only its result.
run '120
ncr(3.000000,10.000000) = 120.000000' '10 3 ncr history'
run '6
batchmode set to true
6' '1 2 3 sum batch +'

# Every function is listed by help, each with a help text of its own; the
# later words follow after an empty line.
listing=$("$kalk" -c "$example" help | sed '1,/^Lua functions:$/d; /^$/,$d')
names=$(printf '%s\n' "$listing" | awk '{ print $1 }' | sort | tr '\n' ' ')
expect "functions listed by help" \
    'c2f deg f2c fact hypot ncr prod rad stddev sum ' "$names"
printf '%s\n' "$listing" | awk 'NF < 2 { bad = 1 } END { exit bad }' ||
    fail "a function is listed without help text: $listing"

finish
