#!/bin/sh
# The Makefile's targets keep their order under -j: `make -j run` and
# `make -j check` install the packages before anything is configured or
# built. Runs the Makefile against stand-ins for the package installer,
# cmake and ctest that log what they do; the installer is slow, so a
# build started beside it would run first.
# Usage: make-order.sh SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"
source_dir=$1
# Run from make check: the outer make's job server is not ours.
unset MAKEFLAGS MFLAGS MAKELEVEL

work=$tmp/work
mkdir -p "$work/scripts" "$tmp/bin"
cp "$source_dir/Makefile" "$work/"
log=$tmp/log
cat >"$work/scripts/install-deps" <<STUB
#!/bin/sh
[ "\${1-}" = --check ] && exit 0
sleep 1
echo deps >>"$log"
STUB
cat >"$tmp/bin/cmake" <<STUB
#!/bin/sh
echo cmake "\$1" >>"$log"
if [ "\$1" = -S ]; then
    mkdir -p "\$4" && touch "\$4/Makefile"
elif [ "\$1" = --build ]; then
    printf '#!/bin/sh\necho ran >>"$log"\n' >"\$2/kalk" && chmod +x "\$2/kalk"
fi
STUB
cat >"$tmp/bin/ctest" <<STUB
#!/bin/sh
echo ctest >>"$log"
STUB
chmod +x "$work/scripts/install-deps" "$tmp/bin/cmake" "$tmp/bin/ctest"

for target in run check; do
    rm -rf "$work/build" "$log"
    PATH=$tmp/bin:$PATH make -s -C "$work" -j 8 "$target" JOBS=2 >/dev/null 2>"$tmp/stderr" ||
        fail "make -j 8 $target failed: $(cat "$tmp/stderr")"
    last=ran
    [ "$target" = check ] && last=ctest
    expect "make -j 8 $target: the order of the steps" \
        "deps cmake -S cmake --build $last" "$(tr '\n' ' ' <"$log" | sed 's/ $//')"
done

finish
