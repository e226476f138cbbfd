#!/bin/sh
# Builds the Debian package from the build tree with packaging/build-deb,
# twice, and checks that both are the same bytes; then its control fields,
# its linking, its contents, its copyright file and changelog, its
# dependencies and the packaged program.
# Usage: deb.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-shlibdeps dpkg-gencontrol
build=$1
src=$2
HOME=$tmp
export HOME
# shellcheck source=../../packaging/deb.env.in
. "$build/deb.env"
arch=$kalk_arch

# Twice, into two directories: the same build tree gives the same bytes.
for out in out out2; do
    if ! sh "$src/packaging/build-deb" "$build" "$tmp/$out" >"$tmp/log" 2>&1; then
        fail "packaging/build-deb failed"
        cat "$tmp/log" >&2
        finish
    fi
done
deb=$tmp/out/kalk_2.0.0_$arch.deb
if [ ! -f "$deb" ]; then
    fail "no package kalk_2.0.0_$arch.deb; build-deb made: $(ls "$tmp/out")"
    finish
fi
cmp -s "$deb" "$tmp/out2/kalk_2.0.0_$arch.deb" || fail "two package builds differ"

field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" kalk "$(field Package)"
expect "Version" 2.0.0 "$(field Version)"
expect "Architecture" "$arch" "$(field Architecture)"
expect "Section" math "$(field Section)"
expect "Suggests" bash-completion "$(field Suggests)"
expect "Multi-Arch" foreign "$(field Multi-Arch)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The summary and the long description, which lintian wants, below it.
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description: $(field Description)"

# The C library is shared, as Debian requires. Lua, libstdc++ and libgcc
# are loaded too, unless the build links them in: then their source
# versions are in Static-Built-Using and their licences in the copyright
# file; without them neither names them.
readelf -d "$build/kalk" >"$tmp/dynamic"
grep -q 'NEEDED.*\[libc\.so\.6\]' "$tmp/dynamic" || fail "kalk does not load libc.so.6"
copyright=$tmp/copyright
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/kalk/copyright >"$copyright"
# linked_in LIBRARY ARCHIVE HOLDER: ARCHIVE's source package is named when
# kalk does not load LIBRARY, and the copyright file names HOLDER.
linked_in() {
    grep -q "NEEDED.*\[$1" "$tmp/dynamic" && return
    archive=$(realpath "$2")
    owner=
    for path in "$archive" "/usr${archive#/usr}" "${archive#/usr}"; do
        owner=$(dpkg -S "$path" 2>/dev/null) && break
    done
    source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "${owner%%: *}")
    field Static-Built-Using | tr ',' '\n' | sed 's/^ *//' | grep -qxF "$source" ||
        fail "Static-Built-Using lacks $source: $(field Static-Built-Using)"
    grep -qF "$3" "$copyright" || fail "the copyright file does not name $3"
}
if [ -n "$kalk_static_archives" ]; then
    linked_in liblua "$(pkg-config --variable=libdir lua5.1)/liblua5.1.a" "Lua.org, PUC-Rio"
    linked_in libstdc++ "$(g++ -print-file-name=libstdc++.a)" "GCC Runtime Library Exception"
    # A Lua linked in offers its C API to the C modules that require loads.
    if ! grep -q 'NEEDED.*\[liblua' "$tmp/dynamic"; then
        nm -D --defined-only "$build/kalk" | grep -q ' lua_pushcclosure$' ||
            fail "kalk does not export the Lua API"
    fi
else
    for library in liblua5.1.so.0 libstdc++.so.6; do
        grep -qF "[$library]" "$tmp/dynamic" || fail "kalk does not load $library"
    done
    expect "Static-Built-Using of a shared build" "" "$(field Static-Built-Using)"
    grep -q 'Lua.org\|GCC Runtime' "$copyright" &&
        fail "the copyright file of a shared build names what it does not hold"
fi

# Every shared library that the binary loads comes from a package that the
# package depends on, whatever is linked statically at the time; and only
# from packages, so that apt can install it. libc6 is always among them.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
printf '%s\n' "$depends" | grep -qx libc6 || fail "Depends lacks libc6: $depends"
# Worked out by dpkg-shlibdeps, which puts the lowest version in.
field Depends | grep -q 'libc6 (>= ' || fail "Depends names no version of libc6: $(field Depends)"
# ...and at least the newest version of the C library that the binary
# names, the loader's GLIBC_ABI_DT_RELR (packed relative relocations)
# being 2.36.
newest=$(objdump -p "$build/kalk" | grep -o 'GLIBC_[0-9A-Z_.]*' |
    sed 's/^GLIBC_ABI_DT_RELR$/GLIBC_2.36/' | sed -n 's/^GLIBC_//p' | grep '^[0-9]' | sort -V | tail -n 1)
libc=$(field Depends | tr ',' '\n' | sed -n 's/^ *libc6 (>= \(.*\))$/\1/p')
dpkg --compare-versions "$libc" ge "$newest" ||
    fail "Depends names libc6 (>= $libc), but kalk needs $newest: $(field Depends)"
ldd "$build/kalk" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' >"$tmp/libs"
while read -r lib; do
    # With /lib a link to /usr/lib, dpkg knows a library under either name.
    owner=
    for path in "$lib" "/usr${lib#/usr}" "${lib#/usr}"; do
        owner=$(dpkg -S "$path" 2>/dev/null) && break
    done
    package=${owner%%:*}
    if [ -z "$package" ]; then
        fail "no Debian package holds $lib"
    else
        printf '%s\n' "$depends" | grep -qx "$package" ||
            fail "kalk loads $lib from $package, which Depends lacks: $depends"
    fi
done <"$tmp/libs"

# The files, with their owners and modes.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort >"$tmp/contents"
expect "package contents" \
"-rw-r--r-- root/root ./usr/share/bash-completion/completions/kalk
-rw-r--r-- root/root ./usr/share/doc/kalk/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kalk/copyright
-rw-r--r-- root/root ./usr/share/doc/kalk/examples/kalk.lua
-rw-r--r-- root/root ./usr/share/lintian/overrides/kalk
-rw-r--r-- root/root ./usr/share/man/man1/kalk.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_kalk
-rwxr-xr-x root/root ./usr/bin/kalk" "$(cat "$tmp/contents")"

dpkg-deb -x "$deb" "$tmp/root"

# The copyright file in Debian's machine-readable format: every licence that
# a Files paragraph names has its text in a paragraph of its own, and the
# program's licence there is LICENSE, word for word, holder and year included.
expect "copyright format line" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -n 1 "$copyright")"
# The header says where the source comes from and whom to reach.
for header in Source Upstream-Contact; do
    awk -v RS= 'NR == 1' "$copyright" | grep -q "^$header: ." || fail "the copyright file has no $header"
done
# One line per paragraph: "named X" for a Files paragraph under licence X,
# "text X" for a paragraph that holds the text of X.
awk -v RS= '{
    n = split($0, line, "\n")
    for (i = 1; i <= n; i++) if (line[i] ~ /^Files: /) files = 1
    for (i = 1; i <= n; i++) if (sub(/^License: /, "", line[i])) {
        if (files) print "named", line[i]; else if (n > 1) print "text", line[i]
    }
    files = 0
}' "$copyright" | LC_ALL=C sort -u >"$tmp/licences"
for licence in $(sed -n 's/^named //p' "$tmp/licences"); do
    grep -qx "text $licence" "$tmp/licences" || fail "the copyright file has no text for $licence"
done
grep -qx 'named Expat' "$tmp/licences" || fail "the copyright file names no Expat licence: $(cat "$tmp/licences")"
expect "copyright holder of Files: *" "$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" \
    "$(awk -v RS= '/^Files: \*\n/' "$copyright" | sed -n 's/^Copyright: //p')"
expect "Expat text of the copyright file" "$(sed -n '/^Permission/,$p' "$src/LICENSE")" \
    "$(awk -v RS= '/^License: Expat\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//')"

# The changelog is CHANGELOG.md in Debian's format, its newest entry the
# package's version.
gzip -dc "$tmp/root/usr/share/doc/kalk/changelog.gz" >"$tmp/changelog"
expect "version of the changelog" 2.0.0 "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)"
expect "version that kalk -v prints" "This is kalk version 2.0.0" "$("$tmp/root/usr/bin/kalk" -v)"

# The packaged program is stripped, without the compiler's notes, and runs.
readelf -S "$tmp/root/usr/bin/kalk" >"$tmp/sections"
grep -q '\.debug_info' "$tmp/sections" && fail "usr/bin/kalk is not stripped"
grep -qE ' \.(comment|note) ' "$tmp/sections" && fail "usr/bin/kalk keeps .comment or .note"
expect_run 5 "$tmp/root/usr/bin/kalk" 2 3 +
expect_run 24 "$tmp/root/usr/bin/kalk" -c "$tmp/root/usr/share/doc/kalk/examples/kalk.lua" 4 fact

finish
