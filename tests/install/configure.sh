#!/bin/sh
# Configures the source tree as a distribution would, with plain cmake and
# no options, and checks the defaults: no dpkg-buildflags, the static
# runtime and the benchmarks off, the tests on, and an install that builds
# first. Then with the completion directories set, that the install uses
# them.
# Usage: configure.sh SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
need cmake
src=$1

plain=$tmp/plain
if ! cmake -S "$src" -B "$plain" >"$tmp/log" 2>&1; then
    fail "plain cmake failed"
    cat "$tmp/log" >&2
    finish
fi
cache() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt"; }
expect "KALK_DPKG_BUILDFLAGS" OFF "$(cache KALK_DPKG_BUILDFLAGS "$plain")"
expect "KALK_STATIC_RUNTIME" OFF "$(cache KALK_STATIC_RUNTIME "$plain")"
expect "KALK_BENCH" OFF "$(cache KALK_BENCH "$plain")"
expect "BUILD_TESTING" ON "$(cache BUILD_TESTING "$plain")"
# dpkg-buildflags was not even looked for.
expect "the dpkg-buildflags that plain cmake found" "" "$(cache DPKG_BUILDFLAGS "$plain")"
# The generated install target builds first, as CMake's always does.
grep -q '^preinstall: all' "$plain/Makefile" || fail "make install does not build first"

set_dirs=$tmp/dirs
if cmake -S "$src" -B "$set_dirs" -DBUILD_TESTING=OFF -DKALK_BASH_COMPLETION_DIR=/etc/b \
    -DKALK_ZSH_COMPLETION_DIR=share/z >"$tmp/log" 2>&1; then
    grep -q '/etc/b' "$set_dirs/cmake_install.cmake" ||
        fail "KALK_BASH_COMPLETION_DIR is not where the bash completion goes"
    grep -q 'share/z' "$set_dirs/cmake_install.cmake" ||
        fail "KALK_ZSH_COMPLETION_DIR is not where the zsh completion goes"
else
    fail "cmake with the completion directories failed"
    cat "$tmp/log" >&2
fi

finish
