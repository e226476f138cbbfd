#!/bin/sh
# ctest lists the e2e cases again when a case file changes, not only when
# e2e_tests is relinked: the build's test file runs tests/e2e/cases_list.cmake
# before gtest's list is read, and that script drops a list older than a case
# file or than the case directory. Checked on a model directory with set times.
# Usage: e2e-list.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
build_dir=$1
source_dir=$2

# The check comes before gtest's include of the e2e list, or it is too late.
order=$(grep -n -e 'e2e_cases_list.cmake' -e 'e2e_tests\[1\]_include.cmake' \
    "$build_dir/CTestTestfile.cmake" | cut -d: -f2 | tr '\n' ' ')
expect "the test file runs the check, then gtest's include" \
    "include(\"$build_dir/e2e_cases_list.cmake\") include(\"$build_dir/e2e_tests[1]_include.cmake\") " \
    "$order"

cases=$tmp/cases
list=$tmp/e2e_tests[1]_tests.cmake
mkdir -p "$cases"
# check WHAT: runs the script; prints "kept" or "dropped" for the list.
check() {
    cmake -DKALK_E2E_CASES="$cases" -DKALK_E2E_LISTS="$tmp/e2e_tests*_tests*.cmake" \
        -P "$source_dir/tests/e2e/cases_list.cmake" || fail "the script failed on: $1"
    if [ -e "$list" ]; then echo kept; else echo dropped; fi
}
listed_at() {
    touch -d "@$1" "$list"
}

touch -d @1000 "$cases/a.case" "$cases/b.case" "$cases"
listed_at 2000
expect "a list newer than every case is kept" kept "$(check 'nothing new')"
touch -d @1000 "$cases"
listed_at 1000
expect "a list as old as the cases is kept" kept "$(check 'the same time')"
touch -d @3000 "$cases/b.case"
expect "a case file edited after the listing drops it" dropped "$(check 'an edited file')"
listed_at 4000
mv "$cases/b.case" "$cases/c.case"
touch -d @1000 "$cases/c.case"
touch -d @5000 "$cases"
expect "a renamed case file drops the list" dropped "$(check 'a renamed file')"
listed_at 6000
rm "$cases/c.case"
touch -d @7000 "$cases"
expect "a removed case file drops the list" dropped "$(check 'a removed file')"

finish
