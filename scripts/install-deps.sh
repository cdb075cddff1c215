#!/usr/bin/env bash
# Installs, only when missing, the Debian packages that building, running and testing Quorvel need.
# This is the one list of them. Runs apt-get as root, else through sudo.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config ccache
    libsfml-dev portaudio19-dev libasound2-dev libjack-jackd2-dev libportmidi-dev libmp3lame-dev libflac-dev liblz4-dev
    libsimpleini-dev libgtk-3-dev libx11-dev libxkbfile-dev libxrandr-dev nlohmann-json3-dev libcli11-dev
    fonts-roboto-unhinted fonts-material-design-icons-iconfont
    # the resource generators in tools/ (text of the icon atlas, PNG writing)
    libfreetype-dev zlib1g-dev
    # the program icon at every size, drawn from its SVG; the desktop's file types and menus
    librsvg2-bin shared-mime-info desktop-file-utils
    # tests, benchmarks and fuzzing; the format check lists the tracked files with git; llvm brings
    # the symbolizer that names the functions in the sanitizers' reports
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool libasound2-plugins alsa-utils
    imagemagick
    clang libclang-rt-14-dev llvm clang-format git
    # the Debian package (make deb) and its check
    debhelper dpkg-dev lintian fakeroot
)

missing=()
for p in "${packages[@]}"; do
    [[ $p == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
