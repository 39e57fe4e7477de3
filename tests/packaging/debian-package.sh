#!/usr/bin/env bash
# Builds the .deb with CPack, lints it and lists what it holds.
# Usage: debian-package.sh BUILD_DIR BUILD_TYPE
set -euo pipefail
build=$1 type=${2:-Release}
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libc6" <<<"$depends" || fail "no computed dependencies: '$depends'"
grep -q "libqt6core6" <<<"$depends" || fail "Qt is not among the dependencies: '$depends'"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/bin/vantor-batch ./usr/bin/vantor-sim
          ./usr/share/vantor/data/ ./usr/share/vantor/demo/NIMBO1.DAT
          ./usr/share/man/man1/vantor-batch.1.gz ./usr/share/man/man1/vantor-sim.1.gz
          ./usr/share/doc/vantor/copyright ./usr/share/doc/vantor/changelog.gz
          ./usr/share/doc/vantor/examples/60-vantor-programmers.rules
          ./usr/share/doc/vantor/examples/vantor-batch@.service
          ./usr/share/man/man5/vantor-batch.5.gz
          ./usr/share/bash-completion/completions/vantor-batch
          ./usr/share/zsh/vendor-completions/_vantor-batch
          ./usr/share/fish/vendor_completions.d/vantor-batch.fish)
if [ -e "$build/src/ui/vantor" ]; then
  expected+=(./usr/bin/vantor ./usr/share/man/man1/vantor.1.gz
             ./usr/share/applications/com.tolm.Vantor.desktop
             ./usr/share/metainfo/com.tolm.Vantor.metainfo.xml
             ./usr/share/icons/hicolor/scalable/apps/vantor.svg
             ./usr/share/icons/hicolor/48x48/apps/vantor.png)
fi
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$listing" || fail "the package does not hold $f"
done
# The examples must not be active: nothing goes to /etc or /lib.
! grep -qE '^\./(etc|lib|usr/lib)/' <<<"$listing" || fail "the package installs outside /usr/bin and /usr/share"

lintian --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q "^E:" "$work/lintian.log" || fail "lintian reports errors"
# Only the optimised builds a package is made from carry the hardening flags.
case $type in
  Release|RelWithDebInfo)
    ! grep -q " hardening-" "$work/lintian.log" || fail "lintian finds the programs not hardened" ;;
esac
echo "package $(basename "$deb") built, lintian without errors"
