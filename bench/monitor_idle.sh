#!/bin/bash
# The status monitor polling an idle simulated USB printer every 3 s: CPU share of one core
# and memory of the monitor process over a measuring period.
#   usage: bash bench/monitor_idle.sh [BUILD_DIR] [SECONDS]     (default build/release, 120 s)
# It runs in a fresh machine root under /tmp, starts the simulator and the monitor
# (offscreen), and stops both when done.
set -euo pipefail
build=${1:-build/release}
seconds=${2:-120}
root=$(mktemp -d /tmp/kvx520-monitor-bench.XXXXXX)
out="$root/out"
sim_pid=""
monitor_pid=""
cleanup() {
    [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

"$build/src/apps/kvx520/kvx520" printer-sim --root "$root" --tcp 0 --usb --out "$out" > "$root/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do grep -q "usb device" "$root/sim.log" && break; sleep 0.1; done
mkdir -p "$root/drive_c/Program Files (x86)/VARQ/KVX520DL"

QT_QPA_PLATFORM=offscreen "$build/src/apps/monitor/RAD520ER_PSM" --root "$root" --offscreen > "$root/monitor.log" 2>&1 &
monitor_pid=$!
sleep 5  # start-up, first lookup and first update are not the idle state

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$monitor_pid/stat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu)
end=$(date +%s.%N)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$monitor_pid/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$monitor_pid/status")
polls=$(grep -c . "$root/sim.log" || true)

awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$start" -v e="$end" -v r="$rss" -v h="$hwm" 'BEGIN {
    wall = e - s; cpu = (a - b) / t
    printf "idle monitor over %.1f s: CPU %.3f s = %.3f %% of one core; RSS %.1f MB, peak RSS %.1f MB\n",
           wall, cpu, 100 * cpu / wall, r / 1024, h / 1024
}'
