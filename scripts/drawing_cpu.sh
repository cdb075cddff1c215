#!/usr/bin/env bash
# The whole program's processor time while the demo song plays, screen by screen, under an X
# server of its own with the software OpenGL driver: every thread of the process counts (the
# renderer's drawing threads too), read from /proc over SECONDS (20 by default) per screen, then
# stopped (idle) and with the window unmapped (as minimised). Usage:
#   scripts/drawing_cpu.sh [build-dir] [WIDTHxHEIGHT ...]   (default build/release, 1366x768 1920x1080)
# Prints one line per screen and size: the share of one core, the frames drawn a second (from the
# program's own report at exit: frames over the screen's time) and the late audio buffers.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(1366x768 1920x1080)
seconds=${SECONDS_PER_SCREEN:-20}
program=$(realpath "$dir/quorvel")
pcm=$(realpath "$dir/tests/e2e/libasound_module_pcm_quorvel_paced.so")
ticks=$(getconf CLK_TCK)

# Tabs by their centre in logical units on the top bar, as the program lays them out.
tabs=(pattern-editor:590 instrument-editor:750 song-settings:462 piano-roll:670 settings:1086)

cpu_ticks() { # utime + stime of the whole process (every thread)
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() { # pid -> share of one core in percent over $seconds
    local before after
    before=$(cpu_ticks "$1")
    sleep "$seconds"
    after=$(cpu_ticks "$1")
    awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" \
        'BEGIN { printf "%.1f", (a - b) * 100 / t / s }'
}

for size in "${sizes[@]}"; do
    width=${size%x*}
    height=${size#*x}
    home=$(mktemp -d /tmp/quorvel-cpu.XXXXXX)
    printf 'pcm_type.quorvel_paced { lib "%s" }\npcm.!default { type quorvel_paced }\n' "$pcm" \
        >"$home/.asoundrc"
    display=
    for n in $(seq 200 260); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { display=:$n; break; }
    done
    Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

    HOME=$home XDG_CONFIG_HOME=$home/config "$program" >"$home/out.txt" 2>/dev/null &
    pid=$!
    window=
    for _ in $(seq 200); do
        window=$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -1 || true)
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || { echo "$size: no window" >&2; kill "$pid" "$xvfb"; exit 1; }
    sleep 1.5
    xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
    sleep 1
    dpi=$(awk '/^dpi/ { print $2; exit }' "$home/out.txt")
    read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
    logical_w=$(awk -v w="$ww" -v d="${dpi:-96}" 'BEGIN { l = int(w * 96 / d + 0.5); print l < 1300 ? 1300 : l }')
    logical_h=$(awk -v h="$wh" -v d="${dpi:-96}" 'BEGIN { l = int(h * 96 / d + 0.5); print l < 700 ? 700 : l }')
    tab_y=$((16 * wh / logical_h))
    click_tab() { # logical x of the tab
        xdotool mousemove --window "$window" $(($1 * ww / logical_w)) "$tab_y" click 1
    }
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" Escape # the first start's welcome
    sleep 0.5
    click_tab 590
    sleep 0.5
    xdotool key --window "$window" space
    # The pointer rests away from every control, so no hover keeps anything awake.
    for tab in "${tabs[@]}"; do
        name=${tab%%:*}
        click_tab "${tab#*:}"
        xdotool mousemove --window "$window" $((ww - 60)) $((wh - 20))
        sleep 2
        echo "$size $name playing: $(measure "$pid") % of a core"
        [[ -n ${SHOTS:-} ]] && import -window root "$SHOTS/$size-$name.png"
    done
    click_tab 590
    xdotool key --window "$window" space # stops
    xdotool mousemove --window "$window" $((ww - 60)) $((wh - 20))
    # The meters fall and the reverb's tail fades for a few seconds before the loop rests.
    sleep 10
    echo "$size idle (pattern editor, stopped): $(measure "$pid") % of a core"
    [[ -n ${SHOTS:-} ]] && import -window root "$SHOTS/$size-idle.png"
    xdotool windowunmap "$window"
    sleep 2
    echo "$size unmapped (as minimised): $(measure "$pid") % of a core"
    xdotool windowmap "$window"
    sleep 1
    "$dir/tests/e2e/wm_delete_window" "$window" || kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -E '^(frame cpu|audio underflows)' "$home/out.txt" | sed "s/^/$size /" || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$home"
done
