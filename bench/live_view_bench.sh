#!/usr/bin/env bash
# The configurator's own CPU while a unit in its normal active mode streams records, in two
# runs at the same time, each against its own simulator and on its own Xvfb display (a window
# that another one covers is not painted, and would cost less than on a real desk):
#   table    the main window alone (target under 1 % of a core)
#   monitor  plus "Мониторинг линии связи" receiving, with its frame log, and "Тренд"
#            (target under 3 %)
# The simulator's active mode sends one record per channel a second, eight 141-byte frames
# a second, as the unit does. Unpaced (the default) each frame reaches the port in one piece;
# TL7R_BENCH_BAUD=19200 paces the bytes at that line speed, as a UART hands them over.
# The figure at the last minute should match the one of the first: a cost that grows with
# the length of the lists shows as a difference. CPU is utime + stime of the configurator
# from /proc/PID/stat over the wall time of each interval, so other load on the machine
# does not count against it (though a loaded machine slows everything a little: the load
# average is printed beside each figure).
# The windows are opened through the "Система" menu with xdotool. Builds nothing: give it
# the folder of a Release build.
#   bench/live_view_bench.sh [BUILD_DIR] [MINUTES]   (default build/release 10)
# TL7R_BENCH_DISPLAY (default :82) is the table run's display, the next number the monitor
# run's; TL7R_BENCH_SHOT=FILE.png saves both screens at the start and at the end.
set -euo pipefail

build=${1:-build/release}
minutes=${2:-10}
((minutes >= 1)) || { echo "MINUTES must be 1 or more" >&2; exit 1; }
first_display=${TL7R_BENCH_DISPLAY:-:82}
baud=${TL7R_BENCH_BAUD:-}
app="$build/src/app/tl7r-configurator"
sim="$build/sim/tl7r-unit-sim"
for tool in Xvfb xdotool bc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 1; }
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

ticks=$(getconf CLK_TCK)
cpu_ticks() { # pid: utime + stime
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
load() {
    cut -d' ' -f1-3 /proc/loadavg
}

# Starts a display, a simulator and a configurator for one run; sets app_pid.
start_run() { # name display
    local dir="$work/$1"
    mkdir -p "$dir/config" "$dir/data"
    Xvfb "$2" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do DISPLAY=$2 xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
    "$sim" --active ${baud:+--baud "$baud"} --link "$dir/unit" >"$dir/sim.out" &
    pids+=($!)
    for _ in $(seq 50); do [[ -e "$dir/unit" ]] && break; sleep 0.1; done
    printf '[General]\nCurrCOMM=%s\nBaudRate=%s\n' "$dir/unit" "${baud:-19200}" \
        >"$dir/config/ConfigTL7R_VL.ini"
    DISPLAY=$2 XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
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

display_number=${first_display#:}
table_display=":$display_number"
monitor_display=":$((display_number + 1))"
start_run table "$table_display"
table_pid=$app_pid
start_run monitor "$monitor_display"
monitor_pid=$app_pid
sleep 3
export DISPLAY=$monitor_display
monitor_window=$(main_window "$monitor_pid")
xdotool windowmove "$monitor_window" 0 0
sleep 0.5
open_system_item "$monitor_pid" "$monitor_window" 3 700 300 # "Мониторинг линии связи"
# "Начать прием": the byte and frame lists fill too, not only the frame log.
xdotool mousemove "$((700 + ${TL7R_BENCH_START_X:-1040}))" "$((300 + ${TL7R_BENCH_START_Y:-120}))" click 1
sleep 0.5
open_system_item "$monitor_pid" "$monitor_window" 4 100 560 # "Тренд"
names=$(for window in $(xdotool search --onlyvisible --pid "$monitor_pid" --name .); do
    printf '"%s" ' "$(xdotool getwindowname "$window")"
done)
shoot() { # suffix
    if [[ -n "${TL7R_BENCH_SHOT:-}" ]]; then
        DISPLAY=$table_display import -window root "${TL7R_BENCH_SHOT%.png}-table$1.png"
        DISPLAY=$monitor_display import -window root "${TL7R_BENCH_SHOT%.png}-monitor$1.png"
    fi
}
shoot -start

percent() { # ticks seconds
    LC_ALL=C printf '%.2f' "$(echo "scale=4; 100 * $1 / $ticks / $2" | bc)"
}

measure() { # label seconds
    local t0 m0 begin end t1 m1 wall
    t0=$(cpu_ticks "$table_pid")
    m0=$(cpu_ticks "$monitor_pid")
    begin=$(date +%s.%N)
    sleep "$2"
    end=$(date +%s.%N)
    t1=$(cpu_ticks "$table_pid")
    m1=$(cpu_ticks "$monitor_pid")
    wall=$(echo "$end - $begin" | bc)
    printf '%-12s %8s %%  %8s %%    load %s\n' "$1" \
        "$(percent $((t1 - t0)) "$wall")" "$(percent $((m1 - m0)) "$wall")" "$(load)"
}

echo "live view bench: $app, $minutes min, records $( [[ -n $baud ]] && echo "paced at $baud baud" || echo unpaced), $(date '+%F %T'), $(nproc) cores"
echo "monitor run shows: $names"
printf '%-12s %10s  %10s\n' "minutes" "table" "monitor"
# Half a minute to settle, then the first minute's figure, then the last minute of N.
sleep 30
measure "0.5-1" 30
if ((minutes > 1)); then
    if ((minutes > 2)); then
        sleep $(((minutes - 2) * 60))
    fi
    measure "$((minutes - 1))-$minutes" 60
fi
shoot ""
