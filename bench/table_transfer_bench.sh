#!/usr/bin/env bash
# Times a whole calibration table read and write (11 pages) with tl7r-cli against the
# simulated unit paced at 19200 baud. Targets: the read within 5 % of its line time
# (11 x (13 + 269) characters of 10 bits); the write within its line time (11 x (269 + 13)
# characters, and the signature check after it, 11 + 15) plus 50 ms after each of the first
# ten acknowledgements. The start of tl7r-cli itself (opening the port, one status request)
# is timed first and taken off, so the figures are those of the transfer; each figure is the
# best of three runs, which keeps the machine's own hiccups out of it.
#   bench/table_transfer_bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

build=${1:-build/release}
cli="$build/src/cli/tl7r-cli"
sim="$build/sim/tl7r-unit-sim"
baud=19200
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

: >"$work/sim.out"
"$sim" --baud "$baud" >"$work/sim.out" &
sim_pid=$!
deadline=$((SECONDS + 5))
until grep -q '^PTY ' "$work/sim.out"; do
    if ((SECONDS > deadline)); then echo "simulator did not start" >&2; exit 1; fi
    sleep 0.01
done
port=$(sed -n 's/^PTY //p' "$work/sim.out")

# Prints the seconds the quickest of three CLI runs took.
timed() {
    local begin end best=""
    for _ in 1 2 3; do
        begin=$(date +%s%N)
        "$cli" --port "$port" --baud "$baud" --address 1 "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        if [[ -z "$best" || $((end - begin)) -lt $best ]]; then best=$((end - begin)); fi
    done
    echo "scale=3; $best / 1000000000" | bc
}

report() { # name seconds target_seconds
    local verdict
    verdict=$(echo "$2 <= $3" | bc)
    printf '%-28s %7.3f s  (target %.3f s) %s\n' "$1" "$2" "$3" \
        "$([[ $verdict == 1 ]] && echo ok || echo SLOW)"
}

read_chars=$((11 * (13 + 269)))
write_chars=$((11 * (269 + 13) + 11 + 15))
read_line=$(echo "scale=3; $read_chars * 10 / $baud" | bc)
write_line=$(echo "scale=3; $write_chars * 10 / $baud" | bc)
echo "line time at $baud baud: read $read_line s, write $write_line s (+ 0.5 s of pacing)"
start=$(timed status)
echo "start of tl7r-cli with one status request: $start s"
net() { echo "scale=3; $1 - $start" | bc; }
# The file the read makes is the one the write sends back.
report "read-block table 1" "$(net "$(timed read-block table 1 "$work/image.bin")")" \
    "$(echo "scale=3; $read_line * 1.05" | bc)"
report "write-block table 1" "$(net "$(timed write-block table 1 "$work/image.bin")")" \
    "$(echo "scale=3; $write_line + 10 * 0.05" | bc)"
