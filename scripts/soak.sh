#!/usr/bin/env bash
# The long soak: random edits on every screen while the song plays, for SOAK_SECONDS (600 by
# default) in the ASan+UBSan build and in the TSan build of the whole program, each under its own
# X server. With "asan" or "tsan": only that build. The figures of each run (actions, late audio
# buffers, frame times by screen) go to build/soak-<build>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SOAK_SECONDS:-600}
jobs=${JOBS:-$(nproc)}
builds=("$@")
[[ ${#builds[@]} -eq 0 ]] && builds=(asan tsan)

source scripts/xserver.sh

for build in "${builds[@]}"; do
    case $build in
        # Optimised as the sanitizers advise, assertions kept: unoptimised, the ASan build renders
        # a busy passage slower than it plays, and the late buffers would measure the build.
        asan) dir=build/asan-soak
            options=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g"
                "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" -DQUORVEL_SANITIZE=address) ;;
        # The whole program, where `make check`'s TSan build stops below the user interface.
        tsan) dir=build/tsan-app; options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=thread) ;;
        *) echo "unknown build: $build" >&2; exit 2 ;;
    esac
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUORVEL_WERROR=ON "${options[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" --target e2e_soak quorvel_resources
    figures=$PWD/build/soak-$build.txt
    : >"$figures"
    # The software OpenGL driver's allocations outlive the leak check (see check.sh): leaks are
    # not looked for here. The system libraries built without TSan have their suppressions; every
    # other report fails the run.
    QUORVEL_SOAK_SECONDS=$seconds QUORVEL_SOAK_FIGURES=$figures ASAN_OPTIONS=detect_leaks=0 \
        TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
        "$dir/tests/e2e/e2e_soak" --gtest_filter='Soak.*'
    echo "== soak $build: $(head -1 "$figures")"
done
