#!/bin/sh
# Builds the Debian package from the build tree with CPack and checks its
# control fields, its contents, its copyright file, its dependencies and the
# packaged program.
# Usage: deb.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
build=$1
src=$2
HOME=$tmp
export HOME

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1; then
    fail "cpack failed"
    cat "$tmp/log" >&2
    finish
fi
arch=$(dpkg --print-architecture)
deb=$tmp/out/kalk_2.0.0_$arch.deb
if [ ! -f "$deb" ]; then
    fail "no package kalk_2.0.0_$arch.deb; cpack made: $(ls "$tmp/out")"
    finish
fi

field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" kalk "$(field Package)"
expect "Version" 2.0.0 "$(field Version)"
expect "Architecture" "$arch" "$(field Architecture)"
expect "Section" math "$(field Section)"
expect "Suggests" bash-completion "$(field Suggests)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Every shared library that the binary loads comes from a package that the
# package depends on, whatever is linked statically at the time; and only
# from packages, so that apt can install it. libc6 is always among them.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
printf '%s\n' "$depends" | grep -qx libc6 || fail "Depends lacks libc6: $depends"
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
-rw-r--r-- root/root ./usr/share/doc/kalk/copyright
-rw-r--r-- root/root ./usr/share/doc/kalk/examples/kalk.lua
-rw-r--r-- root/root ./usr/share/man/man1/kalk.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_kalk
-rwxr-xr-x root/root ./usr/bin/kalk" "$(cat "$tmp/contents")"

dpkg-deb -x "$deb" "$tmp/root"

# The copyright file in Debian's machine-readable format: every licence that
# a Files paragraph names has its text in a paragraph of its own, and the
# program's licence there is LICENSE, word for word, holder and year included.
copyright=$tmp/root/usr/share/doc/kalk/copyright
expect "copyright format line" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -n 1 "$copyright")"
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

# The packaged program is stripped and runs.
readelf -S "$tmp/root/usr/bin/kalk" | grep -q '\.debug_info' && fail "usr/bin/kalk is not stripped"
expect_run 5 "$tmp/root/usr/bin/kalk" 2 3 +
expect_run 24 "$tmp/root/usr/bin/kalk" -c "$tmp/root/usr/share/doc/kalk/examples/kalk.lua" 4 fact

finish
