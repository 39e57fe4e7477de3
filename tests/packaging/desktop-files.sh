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
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
                 "REPORTING BUGS" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$program.1 has no $section section"
  done
  grep -q -- "--version" <<<"$text" || fail "$program.1 does not list --version"
  # The exit-status table is the page's own section, not a part of DESCRIPTION.
  sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text" | grep -q "^ *64 " \
    || fail "$program.1 EXIT STATUS holds no table"
  grep -q "vantor-batch(5)" <<<"$(sed -n '/^SEE ALSO$/,$p' <<<"$text")" \
    || [ "$program" = vantor-sim ] || fail "$program.1 does not point to vantor-batch(5)"
done
# The batch language keeps its own page.
reference=$build/man/vantor-batch.5.gz
[ -e "$reference" ] || fail "no vantor-batch.5"
MANWIDTH=100 man --warnings -l "$reference" >/dev/null 2>"$build/man/vantor-batch.5.warnings"
[ ! -s "$build/man/vantor-batch.5.warnings" ] || { cat "$build/man/vantor-batch.5.warnings"; fail "vantor-batch.5 warnings"; }
echo "desktop entry, metainfo and man pages valid"
