#!/usr/bin/env bash
# Sets up the machine and builds the player in Release.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
echo "run-player: built build/release (the player executable is not part of the tree yet)"
