#!/usr/bin/env bash
# The configurator's own CPU while the unit streams records as fast as the simulator sends
# them (active mode, unpaced pty), at 1 minute and at N minutes, in two runs side by side on
# one Xvfb display:
#   table    the main window alone (target under 1 % of a core)
#   monitor  plus "Мониторинг линии связи" with its frame log, and "Тренд" (target under 3 %)
# The figure at N minutes should match the one at 1: a cost that grows with the length of
# the lists shows here. CPU is utime + stime from /proc/PID/stat over the wall time of each
# interval, so other load on the machine does not count against it.
# The windows are opened through the "Система" menu with xdotool (clicks and arrow keys, no
# hand on the mouse). Builds nothing: give it the folder of a Release build.
#   bench/live_view_bench.sh [BUILD_DIR] [MINUTES]   (default build/release 10)
set -euo pipefail

build=${1:-build/release}
minutes=${2:-10}
display=${TL7R_BENCH_DISPLAY:-:82}
app="$build/src/app/tl7r-configurator"
sim="$build/sim/tl7r-unit-sim"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[[ -x "$app" && -x "$sim" ]] || { echo "no Release binaries in $build" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

ticks=$(getconf CLK_TCK)
cpu_ticks() { # pid: utime + stime
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Starts a simulator and a configurator for one run; sets app_pid.
start_run() { # name
    local dir="$work/$1"
    mkdir -p "$dir/config" "$dir/data"
    "$sim" --active --link "$dir/unit" >"$dir/sim.out" &
    pids+=($!)
    for _ in $(seq 50); do [[ -e "$dir/unit" ]] && break; sleep 0.1; done
    printf '[General]\nCurrCOMM=%s\n' "$dir/unit" >"$dir/config/ConfigTL7R_VL.ini"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
        TL7R_SETTINGS_FILE="$dir/config/ConfigTL7R_VL.ini" "$app" >"$dir/app.out" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
}

main_window() { # pid
    xdotool search --sync --onlyvisible --pid "$1" --name . | head -n 1
}

# Opens the n-th item of "Система" (separators skipped) of the main window at the top left
# and moves the window it opens to x y, out of the way of the menu.
open_system_item() { # pid main-window downs x y
    local before after window
    before=$(xdotool search --onlyvisible --pid "$1" --name . | sort)
    xdotool mousemove --window "$2" 30 12 click 1
    sleep 0.5
    for _ in $(seq "$3"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    sleep 1.5
    after=$(xdotool search --onlyvisible --pid "$1" --name . | sort)
    for window in $(comm -13 <(echo "$before") <(echo "$after")); do
        xdotool windowmove "$window" "$4" "$5"
    done
    sleep 0.5
}

start_run table
table_pid=$app_pid
start_run monitor
monitor_pid=$app_pid
sleep 3
# The two main windows side by side, so a click meant for one never lands on the other.
xdotool windowmove "$(main_window "$table_pid")" 1000 600
monitor_window=$(main_window "$monitor_pid")
xdotool windowmove "$monitor_window" 0 0
sleep 0.5
open_system_item "$monitor_pid" "$monitor_window" 3 700 300 # "Мониторинг линии связи"
# "Начать прием": the byte and frame lists fill too, not only the frame log.
xdotool mousemove "$((700 + ${TL7R_BENCH_START_X:-1040}))" "$((300 + ${TL7R_BENCH_START_Y:-120}))" click 1
sleep 0.5
open_system_item "$monitor_pid" "$monitor_window" 4 100 560 # "Тренд"
windows=$(xdotool search --onlyvisible --pid "$monitor_pid" --name . | wc -l)
echo "monitor run: $windows windows of the configurator shown (main, line monitor, trend)"
if [[ -n "${TL7R_BENCH_SHOT:-}" ]]; then
    import -window root "${TL7R_BENCH_SHOT%.png}-start.png"
fi

percent() { # ticks seconds
    echo "scale=2; 100 * $1 / $ticks / $2" | bc
}

measure() { # label seconds
    local t0 m0 begin end t1 m1
    t0=$(cpu_ticks "$table_pid")
    m0=$(cpu_ticks "$monitor_pid")
    begin=$(date +%s.%N)
    sleep "$2"
    end=$(date +%s.%N)
    t1=$(cpu_ticks "$table_pid")
    m1=$(cpu_ticks "$monitor_pid")
    local wall
    wall=$(echo "$end - $begin" | bc)
    printf '%-10s main table alone %6s %%   monitor+log+trend %6s %%\n' "$1" \
        "$(percent $((t1 - t0)) "$wall")" "$(percent $((m1 - m0)) "$wall")"
}

# A minute to settle, then the first minute's figure, then the last minute before N.
sleep 30
measure "0.5-1 min" 30
if ((minutes > 2)); then
    sleep $(((minutes - 2) * 60))
fi
measure "$((minutes - 1))-$minutes min" 60
if [[ -n "${TL7R_BENCH_SHOT:-}" ]]; then
    import -window root "$TL7R_BENCH_SHOT"
fi
