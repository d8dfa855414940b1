#!/usr/bin/env bash
# Times a whole settings image read and write with tl7r-cli against the simulated unit:
# unpaced (target under 0.5 s each), and paced at 115200 and 19200 baud (target within 3 %
# of the line time: a read moves 220 x (11 + 267) characters, a write 220 x (269 + 11),
# 10 bits each). Then diff-image (one whole read) and write-image --only-different with one
# byte of one channel's constants changed (the read plus one page of 267 + 11 characters).
#   bench/image_transfer_bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

build=${1:-build/release}
cli="$build/src/cli/tl7r-cli"
sim="$build/sim/tl7r-unit-sim"
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

start_sim() {
    : >"$work/sim.out"
    "$sim" "$@" >"$work/sim.out" &
    sim_pid=$!
    local deadline=$((SECONDS + 5))
    until grep -q '^PTY ' "$work/sim.out"; do
        if ((SECONDS > deadline)); then echo "simulator did not start" >&2; exit 1; fi
        sleep 0.01
    done
    port=$(sed -n 's/^PTY //p' "$work/sim.out")
}

stop_sim() {
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
}

# Prints the seconds one CLI run took. diff-image ends with 4 when it finds differences.
timed() {
    local begin end status=0
    begin=$(date +%s%N)
    "$cli" --port "$port" --baud "$cli_baud" --address 1 "$@" >/dev/null || status=$?
    end=$(date +%s%N)
    if ((status != 0 && status != 4)); then
        echo "tl7r-cli $* failed with status $status" >&2
        exit 1
    fi
    echo "scale=3; ($end - $begin) / 1000000000" | bc
}

report() { # name seconds target_seconds
    local verdict
    verdict=$(echo "$2 <= $3" | bc)
    printf '%-28s %7.3f s  (target %.3f s) %s\n' "$1" "$2" "$3" \
        "$([[ $verdict == 1 ]] && echo ok || echo SLOW)"
}

read_chars=$((220 * (11 + 267)))
write_chars=$((220 * (269 + 11)))

for baud in none 115200 19200; do
    if [[ $baud == none ]]; then
        start_sim
        cli_baud=115200
        read_target=0.5
        write_target=0.5
    else
        start_sim --baud "$baud"
        cli_baud=$baud
        read_line=$(echo "scale=3; $read_chars * 10 / $baud" | bc)
        write_line=$(echo "scale=3; $write_chars * 10 / $baud" | bc)
        read_target=$(echo "scale=3; $read_line * 1.03" | bc)
        write_target=$(echo "scale=3; $write_line * 1.03" | bc)
        echo "line time at $baud baud: read $read_line s, write $write_line s"
    fi
    report "read-image ($baud)" "$(timed read-image "$work/image.bin")" "$read_target"
    report "write-image ($baud)" "$(timed write-image "$work/image.bin")" "$write_target"
    stop_sim
done

# One byte of channel 3's constants differs between the file and the unit.
one_page_chars=$((267 + 11))
for baud in none 19200; do
    if [[ $baud == none ]]; then
        start_sim
        cli_baud=115200
        diff_target=0.5
        only_target=0.5
    else
        start_sim --baud "$baud"
        cli_baud=$baud
        diff_line=$(echo "scale=3; $read_chars * 10 / $baud" | bc)
        only_line=$(echo "scale=3; ($read_chars + $one_page_chars) * 10 / $baud" | bc)
        diff_target=$(echo "scale=3; $diff_line * 1.03" | bc)
        only_target=$(echo "scale=3; $only_line * 1.03" | bc)
        echo "line time at $baud baud: diff-image $diff_line s, write-image --only-different $only_line s"
    fi
    "$cli" --port "$port" --baud "$cli_baud" --address 1 read-image "$work/diff.bin" >/dev/null
    printf '\x5a' | dd of="$work/diff.bin" bs=1 seek=$((11520 + 2 * 128 + 5)) conv=notrunc status=none
    report "diff-image ($baud)" "$(timed diff-image "$work/diff.bin")" "$diff_target"
    report "write-image --only-diff ($baud)" \
        "$(timed write-image --only-different "$work/diff.bin")" "$only_target"
    stop_sim
done
