# Sourced by the scripts that run programs needing an X server: starts Xvfb on a free display
# when DISPLAY is unset, and stops it when the script exits.
if [[ -z ${DISPLAY:-} ]] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 190); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { quorvel_display=:$n; break; }
    done
    # -noreset: by default the server starts over whenever its last client leaves, and a test that
    # connects in that moment is refused as if there were no display at all. -ardelay: a loaded
    # server that takes a synthetic key's release late repeats the key meanwhile (an arrow key
    # typed once moved the cursor three rows); the tests' keys never repeat.
    Xvfb "$quorvel_display" -screen 0 1920x1200x24 -nolisten tcp -noreset -ardelay 30000 \
        >/dev/null 2>&1 &
    quorvel_xvfb_pid=$!
    trap 'kill $quorvel_xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$quorvel_display
    for _ in $(seq 50); do
        xdotool getmouselocation >/dev/null 2>&1 && break
        sleep 0.1
    done
fi
