#!/usr/bin/env bash
# Sets up the machine, builds the player in Release and runs it in batch mode
# on the demo data folder that the build writes next to it, then shows its log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF -DVELKA_BUILD_BENCHMARKS=OFF
cmake --build build/release -j "$(nproc)" --target VelkaPlayer

player=build/release/VelkaPlayer
log=build/release/VelkaPlayer_Data/output_log.txt
seconds="${VELKA_RUN_SECONDS:-3}"
echo "run-player: starting $player -batchmode on build/release/VelkaPlayer_Data"
"$player" -batchmode &
pid=$!
# The demo has no script yet that quits the game, so the run is ended from
# here: SIGINT takes the player's normal quit path, like a close request.
sleep "$seconds"
echo "run-player: ending the run with SIGINT after $seconds seconds (the demo cannot quit by itself yet)"
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
echo "run-player: the player exited with code $status; its log ($log):"
cat "$log"
exit "$status"
