#!/bin/sh
# Installs the build tree into temporary directories, with cmake --install
# and with the Makefile's install and uninstall, and runs what was installed.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
build=$1
src=$2
HOME=$tmp
export HOME

# installed_files ROOT: every file below ROOT, as a sorted list of paths.
installed_files() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
}

# The package layout: below /usr zsh reads vendor-completions.
stage=$tmp/stage
if DESTDIR=$stage cmake --install "$build" --prefix /usr >"$tmp/log" 2>&1; then
    expect "files installed below /usr" \
        "usr/bin/kalk usr/share/bash-completion/completions/kalk usr/share/doc/kalk/CHANGELOG.md usr/share/doc/kalk/LICENSE usr/share/doc/kalk/examples/kalk.lua usr/share/man/man1/kalk.1.gz usr/share/zsh/vendor-completions/_kalk " \
        "$(installed_files "$stage")"
    [ -x "$stage/usr/bin/kalk" ] || fail "the installed kalk is not executable"
    gzip -dc "$stage/usr/share/man/man1/kalk.1.gz" | cmp -s - "$src/man/kalk.1" ||
        fail "the installed manual page is not man/kalk.1"
    cmp -s "$stage/usr/share/bash-completion/completions/kalk" "$src/completions/kalk.bash" ||
        fail "the installed bash completion is not completions/kalk.bash"
    # The upstream documents; Debian's changelog and copyright file are the
    # package's (packaging/build-deb).
    cmp -s "$stage/usr/share/doc/kalk/CHANGELOG.md" "$src/CHANGELOG.md" ||
        fail "the installed CHANGELOG.md is not the source's"
    expect_run 5 "$stage/usr/bin/kalk" 2 3 +
    expect_run 120 "$stage/usr/bin/kalk" -c "$stage/usr/share/doc/kalk/examples/kalk.lua" 5 fact
else
    fail "cmake --install failed"
    cat "$tmp/log" >&2
fi

# make install and make uninstall with another prefix, where zsh reads
# site-functions. A file of someone else's beside kalk stays.
root=$tmp/root
mkdir -p "$root/opt/calc/bin"
touch "$root/opt/calc/bin/other"
# -o build: the tree is built already, and ctest may be running its tests.
if make -s -C "$src" -o build install BUILD="$build" PREFIX=/opt/calc DESTDIR="$root" \
    >"$tmp/log" 2>&1; then
    expect "files installed by make install" \
        "opt/calc/bin/kalk opt/calc/bin/other opt/calc/share/bash-completion/completions/kalk opt/calc/share/doc/kalk/CHANGELOG.md opt/calc/share/doc/kalk/LICENSE opt/calc/share/doc/kalk/examples/kalk.lua opt/calc/share/man/man1/kalk.1.gz opt/calc/share/zsh/site-functions/_kalk " \
        "$(installed_files "$root")"
    expect_run 5 "$root/opt/calc/bin/kalk" 2 3 +
    expect_run '5
3' "$root/opt/calc/bin/kalk" -c "$root/opt/calc/share/doc/kalk/examples/kalk.lua" \
        -- -4 -3 hypot 2 -
else
    fail "make install failed"
    cat "$tmp/log" >&2
fi
if make -s -C "$src" -o build uninstall BUILD="$build" PREFIX=/opt/calc DESTDIR="$root" \
    >"$tmp/log" 2>&1; then
    expect "files left by make uninstall" "opt/calc/bin/other " "$(installed_files "$root")"
    [ -d "$root/opt/calc/share/doc/kalk" ] && fail "make uninstall left share/doc/kalk"
else
    fail "make uninstall failed"
    cat "$tmp/log" >&2
fi

finish
