#!/usr/bin/env bash
# Times, with tl7r-cli against the simulated unit:
# - a scan of all 256 addresses of a bus of three units (1, 5, 17) at 19200 and at 115200
#   with the default wait (targets 16 s and 6 s, all three found);
# - a whole settings image read at 115200 on the pty and through ser2net on 127.0.0.1, raw TCP
#   with its default options and RFC 2217 (target: through the gateway at most 1.2 x the pty);
# - the same read from the simulator serving its line on TCP itself (--listen), for the demo.
#   bench/network_bench.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

build=${1:-build/release}
cli="$build/src/cli/tl7r-cli"
sim="$build/sim/tl7r-unit-sim"
work=$(mktemp -d)
sim_pid=""
gateway_pid=""
cleanup() {
    for pid in "$gateway_pid" "$sim_pid"; do
        if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the simulator and sets $port to what it prints first (a pty, or a tcp:// address).
start_sim() {
    : >"$work/sim.out"
    "$sim" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    local deadline=$((SECONDS + 5))
    until grep -qE '^(PTY|LISTEN) ' "$work/sim.out"; do
        if ((SECONDS > deadline)); then echo "simulator did not start" >&2; exit 1; fi
        sleep 0.01
    done
    port=$(sed -nE 's/^(PTY|LISTEN) //p' "$work/sim.out" | head -1)
}

stop_sim() {
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# ser2net in the foreground in front of $port; sets $gateway to the URL to open.
start_gateway() { # raw|rfc2217
    local tcp_port accepter scheme
    tcp_port=$(free_port)
    if [[ $1 == rfc2217 ]]; then
        accepter="telnet(rfc2217),tcp,127.0.0.1,$tcp_port"
        scheme=rfc2217
    else
        accepter="tcp,127.0.0.1,$tcp_port"
        scheme=tcp
    fi
    printf 'connection: &line\n  accepter: %s\n  connector: serialdev,%s,115200n81,local\n' \
        "$accepter" "$port" >"$work/ser2net.yaml"
    ser2net -n -d -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.out" 2>&1 &
    gateway_pid=$!
    local deadline=$((SECONDS + 5))
    until (exec 3<>"/dev/tcp/127.0.0.1/$tcp_port") 2>/dev/null; do
        if ((SECONDS > deadline)); then echo "ser2net did not listen" >&2; cat "$work/ser2net.out" >&2; exit 1; fi
        sleep 0.05
    done
    gateway="$scheme://127.0.0.1:$tcp_port"
}

stop_gateway() {
    kill "$gateway_pid"
    wait "$gateway_pid" 2>/dev/null || true
    gateway_pid=""
}

# Prints the seconds one CLI run took; its output goes to $work/out.
timed() { # port baud args...
    local target=$1 baud=$2 begin end status=0
    shift 2
    begin=$(date +%s%N)
    "$cli" --port "$target" --baud "$baud" --address 1 "$@" >"$work/out" 2>"$work/err" || status=$?
    end=$(date +%s%N)
    if ((status != 0)); then
        echo "tl7r-cli $* failed with status $status: $(cat "$work/err")" >&2
        exit 1
    fi
    echo "scale=3; ($end - $begin) / 1000000000" | bc
}

report() { # name seconds target_seconds [extra]
    local verdict
    verdict=$(echo "$2 <= $3" | bc)
    printf '%-34s %7.3f s  (target %.3f s) %s %s\n' "$1" "$2" "$3" \
        "$([[ $verdict == 1 ]] && echo ok || echo SLOW)" "${4:-}"
}

for baud_target in 19200:16 115200:6; do
    baud=${baud_target%:*}
    start_sim --units 1,5,17 --baud "$baud"
    seconds=$(timed "$port" "$baud" scan)
    found=$(wc -l <"$work/out")
    report "scan 0-255 at $baud" "$seconds" "${baud_target#*:}" "($found of 3 found)"
    if ((found != 3)); then cat "$work/out" >&2; exit 1; fi
    stop_sim
done

start_sim --baud 115200
pty=$(timed "$port" 115200 read-image "$work/image.bin")
report "read-image on the pty" "$pty" "$pty"
limit=$(echo "scale=3; $pty * 1.2" | bc)
if command -v ser2net >/dev/null; then
    for mode in raw rfc2217; do
        start_gateway "$mode"
        report "read-image via ser2net $mode" "$(timed "$gateway" 115200 read-image "$work/image.bin")" \
            "$limit"
        stop_gateway
    done
else
    echo "ser2net is not installed (scripts/install-deps.sh installs it): gateway reads not timed"
fi
stop_sim

start_sim --listen tcp://127.0.0.1:0 --baud 115200
report "read-image via the sim's --listen" "$(timed "$port" 115200 read-image "$work/image.bin")" \
    "$limit"
stop_sim
