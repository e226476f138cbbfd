# Helpers shared by the install tests; sourced, not run.
# Each test records failures with fail() and ends with finish().

failures=0

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# expect DESCRIPTION EXPECTED ACTUAL
expect() {
    if [ "$2" != "$3" ]; then
        fail "$1"
        printf '  expected: %s\n  actual:   %s\n' "$2" "$3" >&2
    fi
}

# expect_run EXPECTED COMMAND...: COMMAND ends with status 0 and prints
# EXPECTED (trailing line feeds aside) on standard output.
expect_run() {
    want=$1
    shift
    got=$("$@" 2>"$tmp/stderr")
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$* ended with status $status"
        sed 's/^/  stderr: /' "$tmp/stderr" >&2
    fi
    expect "$*" "$want" "$got"
}

# A scratch directory in $tmp, removed when the test ends.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# need TOOL...: ends the test as skipped, saying why, when a tool that it
# runs is not installed (ctest counts status 77 as a skip).
need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
