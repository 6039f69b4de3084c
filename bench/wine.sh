#!/usr/bin/env bash
# The Windows build under wine against the same read-plus-write floor built
# for Windows. Each time is taken net of the same program's start-up on a
# 1 x 1 image, since starting wine dwarfs a conversion; medians of RUNS
# alternating runs, outputs deleted and a sync before each.
#
#   bench/wine.sh [RUNS]     (from the source folder, after
#                             cmake --preset windows && cmake --build --preset windows)
set -euo pipefail
runs=${1:-7}
src=$(cd "$(dirname "$0")/.." && pwd)
win=$src/build/windows
wine=$(command -v wine || command -v wine64)
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$src/build/wineprefix}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
x86_64-w64-mingw32-g++ -O2 -static -o "$scratch/floor.exe" "$src/bench/floor.cpp"
cd "$scratch"

# Milliseconds one command takes, the folder cleared of outputs and synced.
timed() {
  rm -f ./*.vhd out*
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '| run | tool net ms | floor net ms | tool / floor |\n|---|---:|---:|---:|\n'
while read -r label exe mode cols rows planes; do
  head -c $((planes * cols * rows)) /dev/urandom >img.raw
  head -c "$planes" /dev/urandom >one.raw
  tool="$win/$exe"
  "$wine" "$tool" "$mode" "$cols" "$rows" img >/dev/null
  sizes=()
  for f in ./*.vhd; do sizes+=(out$((${#sizes[@]} / 2)) "$(stat -c %s "$f")"); done
  ones=()
  for ((k = 0; k < ${#sizes[@]}; k += 2)); do ones+=("${sizes[k]}" 1); done
  t=() f=() t1=() f1=()
  for ((i = 0; i < runs; i++)); do
    t+=("$(timed "$wine" "$tool" "$mode" "$cols" "$rows" img)")
    f+=("$(timed "$wine" floor.exe img.raw "${sizes[@]}")")
    f1+=("$(timed "$wine" floor.exe one.raw "${ones[@]}")")
    t1+=("$(timed "$wine" "$tool" "$mode" 1 1 one)")
  done
  mt=$(printf '%s\n' "${t[@]}" | median) mf=$(printf '%s\n' "${f[@]}" | median)
  mt1=$(printf '%s\n' "${t1[@]}" | median) mf1=$(printf '%s\n' "${f1[@]}" | median)
  nt=$((mt - mt1)) nf=$((mf - mf1))
  printf '| %s | %.1f | %.1f | %.2f |\n' "${label//_/ }" "$(echo "$nt/1000" | bc -l)" \
    "$(echo "$nf/1000" | bc -l)" "$(echo "$nt/$nf" | bc -l)"
done <<'RUNS'
pixmono_8,_1920_x_1080 pixmono/pixmono.exe 8 1920 1080 1
pixmono_1,_3840_x_2160 pixmono/pixmono.exe 1 3840 2160 1
pixeltriad_8,_1920_x_1080 pixeltriad/pixeltriad.exe 8 1920 1080 3
pixeltriad_1,_3840_x_2160 pixeltriad/pixeltriad.exe 1 3840 2160 3
RUNS
