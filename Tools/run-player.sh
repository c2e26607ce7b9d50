#!/usr/bin/env bash
# Sets up the machine, builds the player in Release and runs it in batch mode
# on the demo data folder that the build writes next to it, then shows its log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"
# Paths below the checkout hash alike, so another clone reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF -DVELKA_BUILD_BENCHMARKS=OFF
cmake --build build/release -j "$(nproc)" --target VelkaPlayer

player=build/release/VelkaPlayer
log=build/release/VelkaPlayer_Data/output_log.txt
# The demo quits itself after its last frame; the limit only guards
# against a run that never ends (SIGINT takes the player's normal quit path).
seconds="${VELKA_RUN_TIMEOUT:-60}"
# The demo's script saves its last frame here; a picture of an earlier run
# must not pass for this one's.
frame=build/release/VelkaPlayer_Data/LastFrame.png
rm -f "$frame"
echo "run-player: starting $player -batchmode on build/release/VelkaPlayer_Data"
status=0
timeout --signal=INT --kill-after=10 "$seconds" "$player" -batchmode || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "run-player: the game did not quit within $seconds seconds and was ended"
fi
echo "run-player: the player exited with code $status; its log ($log):"
cat "$log"
if [ -f "$frame" ]; then
  echo "run-player: the demo's last frame is $frame"
fi
exit "$status"
