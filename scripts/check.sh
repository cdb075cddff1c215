#!/usr/bin/env bash
# Builds and runs the tests. With no argument: the Release build with every test, the ASan+UBSan
# and TSan builds of the layers below the user interface with their tests, and each fuzzer for a
# short while. With "release", "asan", "tsan" or "fuzz": only that step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
steps=("$@")
[[ ${#steps[@]} -eq 0 ]] && steps=(release asan tsan fuzz)

# Tests that open windows need an X server.
source scripts/xserver.sh

build_and_test() { # dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DQUORVEL_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

for step in "${steps[@]}"; do
    start=$SECONDS
    case $step in
        release) build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON ;;
        asan) build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_CORE_ONLY=ON -DQUORVEL_SANITIZE=address ;;
        tsan) build_and_test build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_CORE_ONLY=ON -DQUORVEL_SANITIZE=thread ;;
        fuzz) scripts/fuzz.sh "${FUZZ_SECONDS:-30}" ;;
        *) echo "unknown step: $step" >&2; exit 2 ;;
    esac
    echo "== $step passed in $((SECONDS - start)) s"
done
