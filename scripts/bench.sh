#!/usr/bin/env bash
# Runs every benchmark of a Release build. The toolkit benchmark measures text through OpenGL, so
# an X server is started when there is none.
set -euo pipefail
dir=${1:-build/release}
if [[ -z ${DISPLAY:-} ]] && command -v Xvfb >/dev/null; then
    display=:$((190 + RANDOM % 100))
    Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$display
    sleep 1
fi
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
    [[ -x $b ]] && "$b" --benchmark_counters_tabular=true
done
