#!/usr/bin/env bash
# Runs every benchmark of a Release build.
set -euo pipefail
dir=${1:-build/release}
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
    [[ -x $b ]] && "$b" --benchmark_counters_tabular=true
done
