#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each: fuzz/run.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTL7R_FUZZ=ON -DTL7R_SANITIZE=ON -DTL7R_BUILD_GUI=OFF -DTL7R_BUILD_SIM=OFF >/dev/null
cmake --build "$build" --target tl7r_fuzz

# Seeds of the receive path: two frames after a stray byte, the loader's prompt, a
# status-only record and a full record of channel 1 with a plausible stamp, a status answer.
seed_receive_path() {
    printf '\x05:0133FFCD\r\n:0148B7\r\n' >"$1/two-frames"
    printf '\x41Y:0132CD\r\n' >"$1/loader"
    python3 - "$1" <<'PY'
import sys
def frame(data):
    lrc = (-sum(data)) & 0xFF
    return b":" + bytes(data + [lrc]).hex().upper().encode() + b"\r\n"
record = [1, 0x34, 1, 0, 0] + [0] * 57 + [3, 7, 14, 5, 3, 12]
record[2 + 12], record[2 + 13] = 0x04, 0xD2
open(sys.argv[1] + "/status-record", "wb").write(b"\x3f" + frame([1, 0x34, 1, 2, 0]))
open(sys.argv[1] + "/full-record", "wb").write(b"\x3f" + frame(record))
open(sys.argv[1] + "/status-answer", "wb").write(b"\x3f" + frame([1, 0x32, 0x05]))
PY
}

# Every target of fuzz/CMakeLists.txt, each with its seeds.
for name in receive_path; do
    corpus=$build/corpus/$name
    mkdir -p "$corpus"
    "seed_$name" "$corpus"
    echo "fuzzing $name for ${seconds}s"
    "$build/fuzz/tl7r_fuzz_$name" -max_total_time="$seconds" -max_len=4096 "$corpus"
done
