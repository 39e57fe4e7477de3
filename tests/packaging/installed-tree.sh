#!/usr/bin/env bash
# Installs into a temporary prefix, moves the tree elsewhere, and runs the
# installed programs from an unrelated directory: they find their own files.
# Usage: installed-tree.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
# A tree that still works after a move has no path of the build compiled in.
mv "$work/first" "$work/prefix"
prefix=$work/prefix

for f in bin/vantor-batch bin/vantor-sim share/vantor/demo/NIMBO1.DAT \
         share/doc/vantor/copyright share/doc/vantor/examples/60-vantor-programmers.rules \
         share/doc/vantor/examples/vantor-batch@.service; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ -d "$prefix/share/vantor/data" ] || fail "the data directory is not installed"
[ -z "$(ls -A "$prefix/share/vantor/data")" ] || fail "the data directory is not empty"
[ ! -L "$prefix/share/vantor/demo" ] || fail "the demo directory is a link into the sources"

programs=(vantor-batch vantor-sim)
[ -e "$prefix/bin/vantor" ] && programs+=(vantor)
for p in "${programs[@]}"; do
  out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$p" --version | head -1)
  [ "$out" = "$p (Vantor 95 for Linux) $version" ] || fail "$p --version says '$out'"
done

# The completions, where each shell looks for a package's own; bash completes a
# few words with the installed script as a person's Tab would.
for p in vantor-batch $([ -e "$prefix/bin/vantor" ] && echo vantor); do
  for f in "share/bash-completion/completions/$p" "share/zsh/vendor-completions/_$p" \
           "share/fish/vendor_completions.d/$p.fish"; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
  done
done
complete_words() {  # WORD... : what Tab offers for the last word, one a line
  bash --norc --noprofile -c '
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vantor_batch 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"' \
    "$prefix/share/bash-completion/completions/vantor-batch" vantor-batch "$@"
}
[ "$(complete_words --sel)" = "--select" ] || fail "--sel completes to '$(complete_words --sel)'"
[ "$(complete_words --answer i)" = "ignore" ] || fail "--answer i completes to '$(complete_words --answer i)'"
[ "$(complete_words --events = j)" = "json" ] || fail "--events=j completes to '$(complete_words --events = j)'"
[ "$(complete_words --serial-storage ascii | tr '\n' ' ')" = "ascii-dec ascii-hex " ] \
  || fail "--serial-storage ascii completes to '$(complete_words --serial-storage ascii)'"
[ "$(complete_words --pro | tr '\n' ' ')" = "--profile --program " ] \
  || fail "--pro completes to '$(complete_words --pro)'"
mkdir "$work/dirs" "$work/dirs/updates" && : >"$work/dirs/update.txt"
[ "$(complete_words --update "$work/dirs/up")" = "$work/dirs/updates" ] \
  || fail "--update completes to '$(complete_words --update "$work/dirs/up")'"

mkdir "$work/elsewhere" "$work/config"
cd "$work/elsewhere"
set +e
out=$(XDG_CONFIG_HOME="$work/config" "$prefix/bin/vantor-batch" --simulate NIMBO --answer cancel 2>"$work/err")
status=$?
set -e
[ $status -eq 0 ] || { cat "$work/err" >&2; fail "vantor-batch --simulate NIMBO ended with $status"; }
grep -q "Selected" <<<"$out" || fail "no device was selected: $out"
# A simulated run's data directory is for that run only: nothing is stored.
! grep -rqs "DataPath" "$work/config" || fail "the demo directory was stored in the settings"

# The simulator alone serves the demo profiles of its model from the same tree.
"$prefix/bin/vantor-sim" --model NIMBO --log "$work/sim.log" >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
kill $sim
wait $sim || true
grep -q "^/dev/pts/" "$work/sim.out" || fail "vantor-sim printed no pseudo-terminal"
echo "installed tree at a moved prefix: programs, demo files and empty data directory found"
