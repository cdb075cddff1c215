#!/usr/bin/env bash
# Runs every benchmark of a Release build. The toolkit benchmark measures text through OpenGL, so
# an X server is started when there is none.
set -euo pipefail
dir=${1:-build/release}
source "$(dirname "$0")/xserver.sh"
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
    [[ -x $b ]] && "$b" --benchmark_counters_tabular=true
done
