#!/usr/bin/env bash
# Builds and runs the tests. With no argument: the format check, the Release build with every
# test, the ASan+UBSan build of the whole program with clang (which also holds the tree to clang's
# warnings) and its tests, the TSan build of the layers below the user interface with their tests,
# the Debian package built from a clean clone and tried in a scratch root, and each fuzzer for a
# short while. With "format", "release", "package", "asan", "tsan" or "fuzz": only that step.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debug information names the build folder; ccache may reuse objects of another clone all the same.
export CCACHE_NOHASHDIR=true
jobs=$(nproc)
steps=("$@")
[[ ${#steps[@]} -eq 0 ]] && steps=(format release package asan tsan fuzz)

# Tests that open windows need an X server.
source scripts/xserver.sh

configure_and_build() { # dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DQUORVEL_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

# A failed test runs once more before it counts: the desktop tests share one X server and one
# machine with the builds, and a test that fails twice is a fault. One that passed only on its
# second try is a fault too, only a quieter one: each is listed at the end of the run.
retried=$(mktemp)
run_tests() { # dir, ctest options...
    local dir=$1; shift
    local log=$dir/ctest-output.txt status=0
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2 "$@") |
        tee "$log" || status=$?
    # ctest prints a line per try ("12/80 Test #7: Name ....***Failed  1.00 sec"): a test with a
    # failed try and a passed one needed its retry.
    sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#([0-9]+): (.*[^ ]) +\.+ *(\*\*\*)?([A-Za-z]+).*/\2\t\5\t\3/p' \
        "$log" |
        awk -F'\t' -v dir="$dir" '{ name[$1] = $3 } $2 == "Passed" { passed[$1] = 1; next }
            { failed[$1] = 1 } END { for (n in failed) if (n in passed) print dir ": " name[n] }' |
        sort >>"$retried"
    [[ $status -eq 0 ]] || report_retries
    return "$status"
}
report_retries() {
    if [[ -s $retried ]]; then
        echo "== passed only on their retry:"
        sed 's/^/   /' "$retried"
    else
        echo "== no test needed its retry"
    fi
}

# Every C++ file of ours, formatted as .clang-format says.
check_format() {
    local files
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
    clang-format --dry-run -Werror "${files[@]}"
}

# The tests that draw with OpenGL run with leak detection off: the software renderer unloads its
# driver before the leak check, so its allocations are reported from an unknown module that no
# suppression can name. Every other test checks for leaks, less the system libraries' own; the
# window-free tests of the interface layers (label "windowless") also run without an X server.
# Of the end-to-end tests, only the soak runs here: it drives every screen of the real program,
# which is what this build is for; the others run in the release step, at a fraction of the cost.
asan_tests() {
    local ui='gui|editors|app'
    export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp
    run_tests build/asan -LE "$ui|e2e|windowless"
    (unset DISPLAY; run_tests build/asan -L windowless)
    ASAN_OPTIONS=detect_leaks=0 run_tests build/asan -L "$ui"
    ASAN_OPTIONS=detect_leaks=0 run_tests build/asan -R '^Soak\.'
}

for step in "${steps[@]}"; do
    start=$SECONDS
    case $step in
        format) check_format ;;
        release)
            configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON
            run_tests build/release ;;
        package) scripts/package-check.sh ;;
        asan)
            CC=clang CXX=clang++ configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug \
                -DQUORVEL_SANITIZE=address
            asan_tests ;;
        tsan)
            configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_CORE_ONLY=ON \
                -DQUORVEL_SANITIZE=thread
            # Races inside the system libraries built without TSan are theirs (see the file).
            TSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/tsan.supp run_tests build/tsan ;;
        fuzz) scripts/fuzz.sh "${FUZZ_SECONDS:-30}" ;;
        *) echo "unknown step: $step" >&2; exit 2 ;;
    esac
    echo "== $step passed in $((SECONDS - start)) s"
done
report_retries
rm -f "$retried"
