#!/usr/bin/env bash
# Sets up the machine, builds the player in Release and runs it in batch mode
# on the demo data folder that the build writes next to it, then shows its log.
#   bash Tools/run-player.sh [<game>] [<player option>...]
# Options (arguments that start with "-", such as -force-d3d12 or
# -force-gfx-st) go to the player after -batchmode.
# With a game's name (a row of Platform/Windows/Fixtures/DataFolderGames.cpp)
# it runs that game instead: the demo writer writes its data folder
# build/release/Velka<Game>_Data and the player is linked next to it as
# build/release/Velka<Game>, so that it finds the folder by its own name.
set -euo pipefail
cd "$(dirname "$0")/.."
game=""
options=()
for argument in "$@"; do
  case "$argument" in
  -*) options+=("$argument") ;;
  *)
    if [ -n "$game" ]; then
      echo "usage: bash Tools/run-player.sh [<game>] [<player option>...]" >&2
      exit 2
    fi
    game="$argument"
    ;;
  esac
done
# The demo is the player's own data folder, not a game beside it.
if [ "$game" = demo ]; then
  game=""
fi
bash Tools/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"
# Paths below the checkout hash alike, so another clone reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF -DVELKA_BUILD_BENCHMARKS=OFF
targets=(VelkaPlayer)
if [ -n "$game" ]; then
  targets+=(VelkaDemoWriter)
fi
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"

player=build/release/VelkaPlayer
data=build/release/VelkaPlayer_Data
if [ -n "$game" ]; then
  writer=build/release/Platform/Windows/VelkaDemoWriter
  # The writer names its games when it is given none (and exits 2).
  names=$("$writer" 2>&1 | sed -n 's/.*\[\(.*\)\].*/\1/p' | tr '|' ' ' || true)
  known=0
  for name in $names; do
    if [ "$name" = "$game" ]; then
      known=1
    fi
  done
  if [ "$known" -eq 0 ]; then
    echo "run-player: no game is called \"$game\"; the games are:" >&2
    for name in $names; do
      if [ "$name" != demo ]; then
        echo "  $name" >&2
      fi
    done
    echo "(without a name the demo runs)" >&2
    exit 2
  fi
  # "physics-tour" plays as VelkaPhysicsTour on VelkaPhysicsTour_Data.
  folder=$(echo "$game" | sed -E 's/(^|-)([a-z0-9])/\U\2/g')
  player=build/release/Velka$folder
  data=build/release/Velka${folder}_Data
  rm -rf "$data"
  "$writer" build/release "Velka${folder}_Data" "$game"
  # A link, not a copy, unless the file system has none.
  ln -f build/release/VelkaPlayer "$player" 2>/dev/null || cp -f build/release/VelkaPlayer "$player"
fi
log=$data/output_log.txt
# The demo quits itself after its last frame; the limit only guards
# against a run that never ends (SIGINT takes the player's normal quit path).
seconds="${VELKA_RUN_TIMEOUT:-60}"
# The demo's script saves its last frame here and the sound layer writes the
# game's mix here; a picture or sound of an earlier run must not pass for
# this one's.
frame=$data/LastFrame.png
audio=$data/LastAudio.wav
rm -f "$frame" "$audio"
export VELKA_AUDIO_CAPTURE="$PWD/$audio"
# Pictures a game saves elsewhere in its folder, told apart by their time.
started=$(mktemp)
trap 'rm -f "$started"' EXIT
echo "run-player: starting $player -batchmode ${options[*]} on $data"
status=0
timeout --signal=INT --kill-after=10 "$seconds" "$player" -batchmode "${options[@]}" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "run-player: the game did not quit within $seconds seconds and was ended"
fi
echo "run-player: the player exited with code $status; its log ($log):"
cat "$log"
if [ -z "$game" ] && [ -f "$frame" ]; then
  echo "run-player: the demo's last frame is $frame"
elif [ -n "$game" ]; then
  find "$data" -maxdepth 1 -name '*.png' -newer "$started" | sort | while read -r picture; do
    echo "run-player: the game saved the picture $picture"
  done
fi
if [ -f "$audio" ]; then
  echo "run-player: the game's sound is $audio"
fi
exit "$status"
