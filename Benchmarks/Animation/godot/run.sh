#!/usr/bin/env bash
# Runs the comparison scene headless and prints its ms per frame.
#   bash Benchmarks/Animation/godot/run.sh [player]
# CORES=<list> pins it with taskset (e.g. CORES=2 or CORES=2-9).
set -euo pipefail
cd "$(dirname "$0")"

pin=()
if [[ -n "${CORES:-}" ]]; then
  pin=(taskset -c "$CORES")
fi
"${pin[@]}" godot3-server --path . --script res://bench.gd -- "$@"
