#!/bin/sh
# Checks with hardening-check that a binary built with Debian's build flags
# has each of their protections.
# Usage: hardening.sh KALK
set -u
. "$(dirname "$0")/lib.sh"
need hardening-check
kalk=$1

hardening-check "$kalk" >"$tmp/hardening" 2>&1
for check in 'Stack protected' 'Fortify Source functions' 'Read-only relocations' \
    'Immediate binding' 'Position Independent Executable'; do
    grep -q "^ $check: yes" "$tmp/hardening" ||
        fail "hardening-check: $(grep "^ $check:" "$tmp/hardening" || cat "$tmp/hardening")"
done

finish
