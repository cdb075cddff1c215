#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds (default 60)
# on a copy of its committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debug information names the build folder; ccache may reuse objects of another clone all the same.
export CCACHE_NOHASHDIR=true
seconds=${1:-60}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_CORE_ONLY=ON -DQUORVEL_TESTS=OFF -DQUORVEL_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
shopt -s nullglob
for target in "$dir"/fuzz/fuzz_*; do
    [[ -x $target ]] || continue
    name=$(basename "$target")
    corpus=$dir/corpus/$name
    mkdir -p "$corpus"
    [[ -d fuzz/corpus/$name ]] && cp -r fuzz/corpus/"$name"/. "$corpus"/
    echo "== $name for $seconds s"
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
    [[ ${PIPESTATUS[0]} -eq 0 ]] || { echo "$name found a failure" >&2; exit 1; }
done
