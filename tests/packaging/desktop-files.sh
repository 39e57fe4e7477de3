#!/usr/bin/env bash
# The desktop entry, the AppStream file and the man pages, as the distribution
# tools read them. Usage: desktop-files.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1 build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli man; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

desktop-file-validate "$source/packaging/com.tolm.Vantor.desktop" || fail "desktop entry"
appstreamcli validate --no-net --explain "$source/packaging/com.tolm.Vantor.metainfo.xml" \
  || fail "AppStream metainfo"

pages=("$build"/man/*.1.gz)
[ -e "${pages[0]}" ] || { echo "SKIP: no man pages were made (help2man missing)"; exit 77; }
for program in vantor-batch vantor-sim $([ -e "$build/src/ui/vantor" ] && echo vantor); do
  page=$build/man/$program.1.gz
  [ -e "$page" ] || fail "no man page for $program"
  text=$(MANWIDTH=100 man --warnings -l "$page" 2>"$build/man/$program.warnings")
  [ ! -s "$build/man/$program.warnings" ] || { cat "$build/man/$program.warnings"; fail "$program.1 warnings"; }
  grep -q "^NAME" <<<"$text" || fail "$program.1 has no NAME section"
  grep -q -- "--version" <<<"$text" || fail "$program.1 does not list --version"
done
echo "desktop entry, metainfo and man pages valid"
