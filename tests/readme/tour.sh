#!/usr/bin/env bash
# Runs the README's five-minute tour as a reader would, so that every
# command it shows keeps working: the commands between the tour's markers,
# each as written, one after the other in one shell, from a scratch copy of
# the source tree's layout (the sample pictures in build/default/examples/,
# the tools in build/default/bin/, examples/ beside them), with PATH set by
# the README's own export line. A command's comment "# -> FILE..." names
# what it writes; each of those must be there afterwards, not empty.
#
# Usage: tour.sh README BINDIR DRAWSAMPLE EXAMPLESDIR SCRATCH
# Exit status 77 (skipped) when the flow's tools are missing: the other
# commands have then run and passed, the board's has not.
set -euo pipefail
readme=$1 bindir=$2 drawsample=$3 examples=$4 scratch=$5

fail() {
  echo "FAIL: $*"
  exit 1
}

# Every command the tour shows: the code lines (four blanks in) between
# the markers.
grep -qx '<!-- tour: end -->' "$readme" || fail "$readme has no end of its tour"
tour=$(sed -n '/^<!-- tour: begin -->$/,/^<!-- tour: end -->$/p' "$readme")
[ -n "$tour" ] || fail "$readme has no tour between its markers"
mapfile -t commands < <(sed -n 's/^    \(.*[^ ]\)$/\1/p' <<<"$tour")
[ "${#commands[@]}" -gt 0 ] || fail "the tour shows no command"
# The tour's promise: one example a tool and one board run.
for tool in pixraw pixmono pixeltriad pixmem flow.sh; do
  printf '%s\n' "${commands[@]}" | grep -q -- "$tool" ||
    fail "the tour has no command that runs $tool"
done
setup=$(grep -m1 '^    export PATH=' "$readme" | sed 's/^    //') ||
  fail "$readme has no export line for PATH"

# The layout the README's commands expect, built from links to the real
# tools and sources; the pictures drawn as the examples target draws them,
# their raw files removed so that each command must make its own.
rm -rf "$scratch"
mkdir -p "$scratch/build/default/examples"
ln -s "$bindir" "$scratch/build/default/bin"
ln -s "$examples" "$scratch/examples"
"$drawsample" "$scratch/build/default/examples" 64 48 >/dev/null
rm -f "$scratch"/build/default/examples/*.raw

# The board run needs the flow's tools; without them it is left out and the
# test reported as skipped.
board=yes
for t in ghdl yosys nextpnr-ice40 icepack; do
  command -v "$t" >/dev/null || board=""
done

script=$scratch/tour-run.sh
{
  cat <<'PREAMBLE'
set -euo pipefail
unset PIXROM_BIN
written() {
  local f
  for f in "$@"; do
    [ -s "$f" ] || { echo "FAIL: $f was not written"; exit 1; }
  done
}
PREAMBLE
  echo "$setup"
  for c in "${commands[@]}"; do
    if [ -z "$board" ] && [[ "$c" == *flow.sh* ]]; then
      echo "echo 'SKIP: the board run, $c, needs ghdl, yosys, nextpnr-ice40 and icepack'"
      continue
    fi
    printf 'echo %q\n' "+ $c"
    printf '%s\n' "$c"
    files=$(sed -n 's/.*# -> //p' <<<"$c")
    [ -z "$files" ] || echo "written $files"
  done
} >"$script"

# Every run has a deadline and a cap on what it may write (a runaway tool
# would fill the disk); the flow's work is a few megabytes.
cd "$scratch"
ulimit -f $((256 * 1024))
timeout -k 5 240 bash "$script" || fail "the tour stopped (status $?)"
[ -n "$board" ] || exit 77
echo "The tour ran: ${#commands[@]} commands"
