#!/usr/bin/env bash
# The programs carry Debian's hardening: PIE, read-only relocations bound at start,
# the stack protector and fortified libc calls. Checked on the ELF files as
# hardening-check does, with readelf.
# Usage: hardening.sh BUILD_DIR BUILD_TYPE
set -euo pipefail
build=$1 type=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
case $type in
  Release|RelWithDebInfo) ;;
  *) echo "SKIP: the $type build is not hardened (only the optimised ones are)"; exit 77 ;;
esac
command -v readelf >/dev/null || { echo "SKIP: readelf is not installed"; exit 77; }
programs=("$build/src/cli/vantor-batch" "$build/sim/vantor-sim")
[ -e "$build/src/ui/vantor" ] && programs+=("$build/src/ui/vantor")
for program in "${programs[@]}"; do
  name=$(basename "$program")
  [ -x "$program" ] || fail "$program was not built"
  readelf -h "$program" | grep -q 'Type:[[:space:]]*DYN' || fail "$name is not a position-independent executable"
  readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$name has no read-only relocations"
  readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$name does not bind its symbols at start"
  symbols=$(readelf -sW --dyn-syms "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$name calls no fortified libc function"
  echo "$name: PIE, RELRO, BIND_NOW, stack protector, fortified"
done
