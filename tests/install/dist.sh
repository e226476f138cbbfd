#!/bin/sh
# Writes the release tarball with scripts/dist twice and checks that both
# are the same bytes, and what it holds: the committed tree below
# kalk-VERSION, owned by root, dated at the last commit, without .git.
# Usage: dist.sh SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
need git gzip tar
src=$1
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $src is not a git checkout (an unpacked tarball has no history)"
    exit 77
fi

for out in out out2; do
    sh "$src/scripts/dist" "$tmp/$out" >"$tmp/$out.log" 2>&1 ||
        { fail "scripts/dist failed: $(cat "$tmp/$out.log")"; finish; }
done
version=$(git -C "$src" show HEAD:CMakeLists.txt | sed -n 's/^project(kalk VERSION \([0-9.]*\) .*/\1/p')
tarball=$tmp/out/kalk-$version.tar.gz
expect "what scripts/dist prints" "$tarball" "$(cat "$tmp/out.log")"
cmp -s "$tarball" "$tmp/out2/kalk-$version.tar.gz" || fail "two tarballs of one commit differ"

tar -tzf "$tarball" >"$tmp/names"
expect "the top folder" "kalk-$version/" "$(sed 's|/.*|/|' "$tmp/names" | sort -u)"
expect "the files: those of the commit" \
    "$(git -C "$src" ls-tree -r --name-only HEAD | LC_ALL=C sort)" \
    "$(grep -v '/$' "$tmp/names" | sed "s|^kalk-$version/||" | LC_ALL=C sort)"
grep -qx "kalk-$version/CMakeLists.txt" "$tmp/names" || fail "no CMakeLists.txt"
grep -q '/\.git/' "$tmp/names" && fail "the tarball holds .git"
# Owner and time of every entry.
tar -tvzf "$tarball" --numeric-owner | awk '{ print $2 }' | sort -u >"$tmp/owners"
expect "the owner of every entry" "0/0" "$(cat "$tmp/owners")"
stamp=$(git -C "$src" log -1 --format=%ct HEAD)
tar -tvzf "$tarball" --full-time --utc | awk '{ print $4 "T" $5 }' | sort -u >"$tmp/times"
expect "the time of every entry" "$(date -u -d "@$stamp" +%Y-%m-%dT%H:%M:%S)" "$(cat "$tmp/times")"

finish
