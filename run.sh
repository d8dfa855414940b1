#!/usr/bin/env bash
# Installs what is missing, builds Release and runs the configurator against the simulated unit.
# Without a display it runs under xvfb, saves a screenshot of the main window and exits.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"

demo=$PWD/.demo
mkdir -p "$demo/config" "$demo/data"
port_link=$demo/unit-port

"$build/sim/tl7r-unit-sim" --active --record-mix --link "$port_link" >"$demo/simulator.log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$port_link" ] && break
    sleep 0.1
done
[ -e "$port_link" ] || { echo "the simulator did not start; see $demo/simulator.log" >&2; exit 1; }

# The demo keeps its own settings; the port always points at this run's simulator.
settings=$demo/config/ConfigTL7R_VL.ini
if [ ! -f "$settings" ]; then
    cat >"$settings" <<INI
[General]
MainTableClearTimeOut=60
WaitAnsewer=60
BaudRate=19200
AdrBO=1
SettingsPath=$demo/data/Settings
DataPath=$demo/data/Data
INI
fi
grep -v '^CurrCOMM=' "$settings" >"$settings.new" || true
sed -i "/^\[General\]/a CurrCOMM=$port_link" "$settings.new"
mv "$settings.new" "$settings"

export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data
configurator=$build/src/app/tl7r-configurator
if [ -z "${DISPLAY:-}" ]; then
    export TL7R_SCREENSHOT=$demo/main-window.png
    xvfb-run -a -s "-screen 0 1280x800x24" "$configurator"
    echo "Screenshot of the main window: $TL7R_SCREENSHOT"
else
    "$configurator"
fi
