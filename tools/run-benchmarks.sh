#!/usr/bin/env bash
# Runs every benchmark program of a build tree; each prints its ratio against its reference.
set -euo pipefail
build=${1:?usage: run-benchmarks.sh BUILD_DIR}
for program in "$build"/benchmarks/*_benchmark; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
done
