#!/usr/bin/env bash
# Starts the built program. Without a display it renders the demo song to a WAVE file instead.
set -euo pipefail
dir=${1:-build/release}
if [[ -z ${DISPLAY:-} ]] && "$dir/quorvel" render --help >/dev/null 2>&1 && [[ -f $dir/songs/ZavavuzEzava.qrvs ]]; then
    echo "No display: rendering the demo song to ZavavuzEzava.wav instead."
    exec "$dir/quorvel" render "$dir/songs/ZavavuzEzava.qrvs" -o ZavavuzEzava.wav
fi
exec "$dir/quorvel"
