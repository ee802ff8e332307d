#!/usr/bin/env bash
# Whole-process comparison of `kvx520 print` with foo2zjs on the bench pages, both pinned to
# one CPU, in paired runs (ours, theirs, ours, theirs, …), reporting medians of processor time
# (and of wall time) and our peak memory.
#
#   bash bench/print_vs_foo2zjs.sh BUILD-DIR [RUNS]      (a release build: make build-release)
#
# Needs ghostscript, GNU time, foo2zjs (Debian package printer-driver-foo2zjs) and, for the last
# lines (JBIG-KIT alone on the plane kvx520 sent: the floor under its figures), pbmtojbg. Never run by
# `make test`. Targets: monochrome text and mixed pages at most 0.85 x `foo2zjs -z1`; the colour
# page at most 0.35 x `foo2zjs -z3 -c` with a peak memory of at most 48 MB. KVX520_CODER=jbigkit
# in the environment measures kvx520 with JBIG-KIT's encoder instead of the fast coder.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: print_vs_foo2zjs.sh BUILD-DIR [RUNS]}
runs=${2:-7}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
kvx="$build/src/apps/kvx520/kvx520"
pages=${KVX520_BENCH_PAGES:-$here/../shared/bench-pages}
for tool in gs foo2zjs taskset /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
[ -x "$kvx" ] || { echo "bench: $kvx is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KVX520_ROOT="$work/root"
cpu=${KVX520_BENCH_CPU:-0}

gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -g4960x7016 -sDEVICE=pbmraw -sOutputFile="$work/text.pbm" "$pages/common.ps" "$pages/text.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -g4960x7016 -sDEVICE=pbmraw -sOutputFile="$work/mixed.pbm" "$pages/common.ps" "$pages/mixed.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -g4960x7016 -sDEVICE=ppmraw -sOutputFile="$work/color.ppm" "$pages/common.ps" "$pages/color.ps"
# foo2zjs codes two planes of the colour page: give it the page as a two-component bitmap.
gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -g4960x7016 -sDEVICE=bitcmyk -sOutputFile="$work/color.cmyk" "$pages/common.ps" "$pages/color.ps"

# Runs a command pinned to one CPU; prints "wall-seconds cpu-seconds peak-kB". The wall clock is
# read around the run in nanoseconds (GNU time's own figure has 10 ms steps); the processor time
# (user + system, of every process of the run) comes from the shell's `times`, in milliseconds.
# The ratios are taken on processor time: on a machine with other load the wall clock of a
# process pinned to one CPU also counts the time others held that CPU.
measure() {
  local t0 t1 used
  t0=$(date +%s%N)
  used=$( { /usr/bin/time -f '%M' -o "$work/time" taskset -c "$cpu" "$@" > /dev/null 2>&1; times; } | tail -n 1)
  t1=$(date +%s%N)
  awk -v ns=$((t1 - t0)) -v used="$used" -v kb="$(cat "$work/time")" 'BEGIN {
    n = split(used, f, " "); s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
    printf "%.4f %.4f %s\n", ns / 1e9, s, kb }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

compare() {
  local name=$1 limit=$2 label=${5:-kvx520}
  shift 2
  local -a mine peer
  IFS='|' read -r -a mine <<< "$1"
  IFS='|' read -r -a peer <<< "$2"
  : > "$work/ours" ; : > "$work/theirs"; : > "$work/ours-wall"; : > "$work/theirs-wall"; : > "$work/mem"
  local w c m
  for _ in $(seq 1 "$runs"); do
    read -r w c m < <(measure bash -c "${mine[*]}")
    echo "$c" >> "$work/ours"; echo "$w" >> "$work/ours-wall"; echo "$m" >> "$work/mem"
    read -r w c _ < <(measure bash -c "${peer[*]}")
    echo "$c" >> "$work/theirs"; echo "$w" >> "$work/theirs-wall"
  done
  local a b aw bw mem
  a=$(median < "$work/ours"); b=$(median < "$work/theirs")
  aw=$(median < "$work/ours-wall"); bw=$(median < "$work/theirs-wall")
  mem=$(sort -n "$work/mem" | tail -n 1)
  awk -v n="$name" -v a="$a" -v b="$b" -v aw="$aw" -v bw="$bw" -v l="$limit" -v m="$mem" -v who="$label" 'BEGIN {
    r = (b > 0) ? a / b : 0
    printf "%-6s %s %.3f s   foo2zjs %.3f s   ratio %.2f (target <= %.2f)   wall %.3f s / %.3f s   %s peak %.1f MB\n",
           n, who, a, b, r, l, aw, bw, who, m / 1024 }'
}

echo "paired runs: $runs, pinned to CPU $cpu"
for page in text mixed; do
  compare "$page" 0.85 \
    "$kvx print --mono -o $work/out.prn $work/$page.pbm" \
    "foo2zjs -r600x600 -g4960x7016 -p9 -m1 -n1 -d1 -s7 -z1 -T3 < $work/$page.pbm"
done
compare color 0.35 \
  "$kvx print --color -o $work/out.prn $work/color.ppm" \
  "foo2zjs -r600x600 -g4960x7016 -p9 -m1 -n1 -d1 -s7 -z3 -c -T3 < $work/color.cmyk"

# The floor under the monochrome figures: JBIG-KIT's own tool coding, with the default parameters
# the driver must use, the very plane kvx520 sent (as the printer decodes it). foo2zjs codes with
# options of its own (a two-line template, 128-line stripes), which cost less per page.
if command -v pbmtojbg > /dev/null; then
  for page in text mixed; do
    "$kvx" print --mono -o "$work/$page.prn" "$work/$page.pbm" > /dev/null 2>&1
    "$kvx" decode "$work/$page.prn" --out "$work/$page-planes" > /dev/null
    compare "$page" 1.00 \
      "pbmtojbg -q $work/$page-planes/$page-p001-black.pbm /dev/null" \
      "foo2zjs -r600x600 -g4960x7016 -p9 -m1 -n1 -d1 -s7 -z1 -T3 < $work/$page.pbm" "pbmtojbg"
  done
fi
