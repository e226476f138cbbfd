#!/bin/sh
# Builds the Debian package from the build tree with packaging/build-deb and
# runs lintian on it, pedantic tags included: it reports no error and no
# warning.
# Usage: lintian.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
need lintian dpkg-deb dpkg-shlibdeps dpkg-gencontrol
build=$1
src=$2
HOME=$tmp
export HOME

if ! deb=$(sh "$src/packaging/build-deb" "$build" "$tmp/out" 2>"$tmp/log"); then
    fail "packaging/build-deb failed"
    cat "$tmp/log" >&2
    finish
fi
lintian --pedantic "$deb" >"$tmp/lintian" 2>&1
grep -E '^[EW]: ' "$tmp/lintian" >"$tmp/tags" && fail "lintian: $(cat "$tmp/tags")"
# lintian ran and looked at the package: an override of its own is in use.
lintian --pedantic -I --show-overrides "$deb" 2>&1 | grep -q '^O: kalk: ' ||
    fail "lintian reported no override in use: $(cat "$tmp/lintian")"

finish
