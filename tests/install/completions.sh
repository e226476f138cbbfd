#!/bin/sh
# Runs the bash and zsh completions of kalk on typed command lines and
# compares the offered words.
# Usage: completions.sh COMPLETIONS_DIR
set -u
. "$(dirname "$0")/lib.sh"
completions=$(cd "$1" && pwd)
LC_ALL=C
export LC_ALL

# A working directory with files to complete, and a home directory whose
# configuration script registers add3; d/other.lua registers sub.
work=$tmp/work
mkdir -p "$work/d" "$tmp/home"
touch "$work/a.lua" "$work/b.txt"
printf 'function init()\n  register("add3", 1, "adds 3")\nend\n' >"$tmp/home/.kalk.lua"
printf "function init()\n  register ( 'sub', 2, 'subtracts')\nend\n" >"$work/d/other.lua"
HOME=$tmp/home
export HOME

# bash: the words of the line as bash splits them, the last being the word
# under the cursor.
cat >"$tmp/complete.bash" <<'BASH'
. "$1/kalk.bash"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_kalk
printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' '
BASH
bash_offers() {
    want=$1
    shift
    got=$(cd "$work" && bash "$tmp/complete.bash" "$completions" "$@")
    expect "bash: $*" "$want" "${got% }"
}

options='--batchmode --bin --bins --config --debug --deg --delimiter --eng --field --fix --header --help --hex --numbers --oct --resume --sci --sig --skip-na --stack --stats --undo --version'
files='a.lua b.txt d'

bash_offers "$options" kalk --
bash_offers "- $options -H -b -c -d -f -h -n -t -v" kalk -
bash_offers 'sqrt' kalk sq
bash_offers 'Sqrt2 SqrtE SqrtPhi SqrtPi' kalk 2 3 Sq
bash_offers 'mean median' kalk me
bash_offers '% %+ %-' kalk 100 5 %
bash_offers "$files" kalk -c ''
bash_offers "$files" kalk -bc ''
bash_offers "$files" kalk -nHc ''
bash_offers 'sub' kalk -nHcd/other.lua sub
bash_offers "$files" kalk --config ''
bash_offers "$files" kalk --config =
bash_offers 'a.lua' kalk --config = a
bash_offers '' kalk -- --
bash_offers 'add3' kalk ad
bash_offers 'sum summary' kalk su
bash_offers 'sub sum summary' kalk -c d/other.lua su
bash_offers 'sub sum summary' kalk -cd/other.lua su
bash_offers 'sub sum summary' kalk --config = d/other.lua 1 2 su
bash_offers 'perc perm pi pick pstdev pvar' kalk 95 p
bash_offers 'harmmean help hex hist history hypot' kalk h
bash_offers 'swap' kalk 1 2 sw
bash_offers 'log log10 log2' kalk 100 lo
bash_offers 'pi pick' kalk 2 pi
bash_offers 'atan atan2' kalk 1 at
# fact came with the whole-number words.
bash_offers 'fact fix floor' kalk 2 f
bash_offers 'gcd geomean' kalk 12 18 g
bash_offers 'shift shl show shr' kalk 1 10 sh
bash_offers '0 1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9' kalk --fix ''
bash_offers '0 1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9' kalk --sci =
bash_offers '1 10 11 12 13 14 15 16 17' kalk --fix = 1
bash_offers 'sqrt' kalk --fix 2 1 sq
bash_offers 'sqrt' kalk --sci = 2 1 sq
bash_offers 'roll rolld rot round' kalk 1 2 3 ro
bash_offers 'dup dupn' kalk 1 2 dup
bash_offers '0 1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9' kalk --eng =
bash_offers 'sqrt' kalk --eng 2 1 sq
bash_offers '1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9' kalk --sig =
bash_offers 'sqrt' kalk --sig 12 0.1 sq
# The data options' values: statistics after the last comma, nothing for a
# field or a delimiter, and the words after them are words again.
bash_offers 'mad madraw max mean median min mode' kalk --stats m
bash_offers 'count,mean count,median' kalk --stats = count,me
bash_offers '' kalk -f ''
bash_offers '' kalk -nf ''
bash_offers '' kalk --delimiter = ''
bash_offers 'sqrt' kalk -f 2 -t , sq
bash_offers 'sqrt' kalk --field = price sq
# zsh: an interactive zsh on a pseudo-terminal types each line and a Tab.
# The completion system is asked for every match it would add, and then
# neither lists nor inserts them.
if ! command -v zsh >/dev/null; then
    fail "zsh is not installed (it is listed in debian-packages.txt)"
    finish
fi
# The completion system starts slowly, so one zsh types all lines, each
# followed by a Tab and then Control-U to clear it, and prints one line of
# matches for each.
cat >"$tmp/complete.zsh" <<'ZSH'
zmodload zsh/zpty || exit 1
zpty z zsh -f -i
zpty -w z "PS1=''; unsetopt beep; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd() { local -a hits; builtin compadd -O hits "$@"; (( $#hits )) && print -rl -- "HIT:"${^hits}; builtin compadd "$@"; }'
zpty -w z '_done() { compstate[list]=; compstate[insert]=; print -r -- "<<END>>"; }'
zpty -w z '_try() { comppostfuncs=(_done); zle complete-word; }; zle -N _try; bindkey "^I" _try'
zpty -w z 'print -r -- "<<READY>>"'
zpty -r z out '*<<READY>>*' || exit 1
shift
for line in "$@"; do
  zpty -w -n z "$line"$'\t'
  out=
  zpty -r z out '*<<END>>*' || exit 1
  print -r -- "${out//$'\r'/}" | grep -o 'HIT:.*' | sed 's/^HIT://' | sort -u | tr '\n' ' '
  print
  zpty -w -n z $'\x15'
done
zpty -d z
ZSH

# Expected matches and the typed line, separated by "|".
cat >"$tmp/zsh-cases" <<EOF_CASES
$options|kalk --
- $options -H -b -c -d -f -h -n -t -v|kalk -
- --bin --bins --config --debug --deg --delimiter --eng --field --fix --header --help --hex --numbers --oct --resume --sci --sig --skip-na --stack --stats --undo --version -H -c -d -f -h -n -t -v|kalk -b -
|kalk --version 
sqrt|kalk sq
Sqrt2 SqrtE SqrtPhi SqrtPi|kalk 2 3 Sq
mean median|kalk me
% %+ %-|kalk 100 5 %
$files|kalk -c 
$files|kalk -bc 
$files|kalk -nHc 
$files|kalk --config 
$files|kalk --config=
-|kalk -- -
add3|kalk ad
sum summary|kalk su
sub sum summary|kalk -c d/other.lua su
sub sum summary|kalk --config=d/other.lua 1 2 su
perc perm pi pick pstdev pvar|kalk 95 p
swap|kalk 1 2 sw
log log10 log2|kalk 100 lo
pi pick|kalk 2 pi
fact fix floor|kalk 2 f
gcd geomean|kalk 12 18 g
help hex|kalk 255 he
0 1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9|kalk --fix=
sqrt|kalk --sci=2 1 sq
roll rolld rot round|kalk 1 2 3 ro
mad madraw max mean median min mode|kalk --stats=m
mean median|kalk --stats=count,me
sqrt|kalk -f 2 -t , sq
0 1 10 11 12 13 14 15 16 17 2 3 4 5 6 7 8 9|kalk --eng=
EOF_CASES

cut -d'|' -f2 "$tmp/zsh-cases" | tr '\n' '\0' |
    (cd "$work" && xargs -0 timeout 60 zsh -f "$tmp/complete.zsh" "$completions") >"$tmp/zsh-got"
cut -d'|' -f1 "$tmp/zsh-cases" | paste -d'|' - "$tmp/zsh-got" "$tmp/zsh-cases" |
    while IFS='|' read -r want got _ line; do
        printf '%s|%s|%s\n' "$want" "${got% }" "$line"
    done >"$tmp/zsh-results"
while IFS='|' read -r want got line; do
    expect "zsh: $line" "$want" "$got"
done <"$tmp/zsh-results"
[ "$(wc -l <"$tmp/zsh-got")" -eq "$(wc -l <"$tmp/zsh-cases")" ] ||
    fail "zsh stopped before the last line"

finish
