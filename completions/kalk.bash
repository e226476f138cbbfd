# bash completion for kalk(1)                               -*- shell-script -*-

# The words kalk evaluates. "*" and "?" are left out: unquoted, the shell
# would expand them as patterns; "x" and "help" do the same.
_kalk_words=(
    batch clear debug dump exit help history quit reverse shift undebug undo
    redo show deg rad
    + - x / ^ % %- %+
    sqrt mod remainder max min mean avg median
    E Pi Phi Sqrt2 SqrtE SqrtPi SqrtPhi Ln2 Log2E Ln10 Log10E
    swap dup drop over rot pick roll rolld dupn dropn depth lastx vars
    neg inv abs ln log log2 exp sin cos tan asin acos atan atan2 hypot
    floor ceil round trunc
    fix sci eng std sig
    pi log10
    count sum var stdev pvar pstdev q1 q3 perc iqr range geomean harmmean
    mode trimmean mad madraw skew kurt
    summary hist
    hex oct bin and or xor not shl shr fact comb perm gcd lcm modulo
)

# The names that --stats takes, besides pN for a percentile.
_kalk_statistics='count sum mean median min max range var stdev pvar pstdev q1 q3 iqr
    geomean harmmean mode mad madraw skew kurt'

# Names that a configuration script registers, read from its init function's
# register("name", ...) calls; kalk itself is not run for this.
_kalk_script_words() {
    local script=$1 line re='register[[:space:]]*\([[:space:]]*["'\'']([^"'\'']+)["'\'']'
    [[ -r $script ]] || return
    while IFS= read -r line; do
        [[ $line =~ $re ]] && printf '%s\n' "${BASH_REMATCH[1]}"
    done <"$script"
}

# Whether a word is an option that wants the next word as its value: --config,
# or -c ending a group of letters such as -bc.
_kalk_wants_value() {
    [[ $1 == --config || $1 =~ ^-[bdhvnH]*c$ ]]
}

_kalk() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local i word names script=${HOME-}/.kalk.lua options_end=0
    COMPREPLY=()

    # A value of --fix, --sci or --eng: a number of decimals; of --sig, of digits.
    local before=$prev
    [[ $cur == = || $prev == = ]] && before=${COMP_WORDS[COMP_CWORD - 2]}
    [[ $cur == = ]] && before=$prev
    if [[ $before == --fix || $before == --sci || $before == --eng || $before == --sig ]]; then
        [[ $cur == = ]] && cur=
        local counts='0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17'
        [[ $before == --sig ]] && counts=${counts#0 }
        mapfile -t COMPREPLY < <(compgen -W "$counts" -- "$cur")
        return
    fi

    # A value of --stats: the name after the last comma.
    if [[ $before == --stats ]]; then
        [[ $cur == = ]] && cur=
        local last=${cur##*,}
        compopt -o nospace 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -P "${cur%"$last"}" -W "$_kalk_statistics" -- "$last")
        return
    fi
    # A value of -f, -t, --field or --delimiter: nothing to offer.
    if [[ $before == --field || $before == --delimiter ||
        ($cur != = && $prev =~ ^-[bdhvnH]*[ft]$) ]]; then
        return
    fi

    # A value of -c or --config: a file. bash splits "--config=path" into the
    # words "--config", "=" and "path".
    if [[ $cur == = && $prev == --config ]]; then
        cur=
    elif ! _kalk_wants_value "$prev" &&
        ! [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --config ]]; then
        prev=
    fi
    if [[ -n $prev ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi

    # Where the options end, and which script a run would load.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -- ]]; then
            options_end=1
            break
        elif [[ $word =~ ^--(fix|sci|eng|sig|stack|undo|bins|field|delimiter|stats)$ ]]; then
            ((i++))
            [[ ${COMP_WORDS[i]} == = ]] && ((i++))
        elif [[ $word =~ ^-[bdhvnH]*[ft]$ ]]; then
            ((i++))
        elif _kalk_wants_value "$word"; then
            script=${COMP_WORDS[i + 1]}
            [[ $script == = ]] && script=${COMP_WORDS[i + 2]}
        elif [[ $word =~ ^-[bdhvnH]*c=?(.+)$ ]]; then
            script=${BASH_REMATCH[1]}
        fi
    done
    # The words are as typed: the shell would expand a leading ~ for kalk.
    [[ $script == "~/"* ]] && script=$HOME/${script#"~/"}

    if [[ $cur == -* && $options_end == 0 ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-b -c -d -h -n -v -H -f -t --batchmode
            --bin --bins --config --debug --deg --delimiter --eng --field --fix --header --help
            --hex --numbers --oct --resume --sci --sig --skip-na --stack --stats --undo
            --version' -- "$cur")
        # A lone "-" is also the subtraction operator.
        [[ $cur == - ]] && COMPREPLY+=(-)
        return
    fi
    mapfile -t names < <(_kalk_script_words "$script")
    for word in "${_kalk_words[@]}" "${names[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

complete -F _kalk kalk
