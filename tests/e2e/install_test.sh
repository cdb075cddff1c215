#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop and a user find there: the
# program running from the prefix with its data, the desktop entry, the icons, the file types the
# file manager maps songs to, and the man page. Argument: the build folder.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

env -u DESTDIR cmake --install "$build" --prefix "$prefix" >/dev/null

share=$prefix/share
for f in bin/quorvel share/quorvel/gmlist.ini share/quorvel/defaultkeyboards.ini \
         share/quorvel/themes/roboto.ttf share/applications/quorvel.desktop \
         share/icons/hicolor/scalable/apps/quorvel.svg share/mime/packages/quorvel.xml \
         share/man/man1/quorvel.1; do
    [[ -s $prefix/$f ]] || fail "missing $f"
done
for size in 16 32 48 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/quorvel.png
    [[ -s $icon ]] || fail "missing the $size-pixel icon"
    # The PNG header holds the width and height as big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4, $7*256+$8}')
    [[ $width == "$size" && $height == "$size" ]] || fail "icon $size is ${width}x$height"
done

desktop-file-validate "$share/applications/quorvel.desktop" || fail "invalid desktop entry"
grep -q '^Exec=quorvel %f$' "$share/applications/quorvel.desktop" || fail "Exec line"
grep -q 'application/x-quorvel-song' "$share/applications/quorvel.desktop" || fail "MimeType line"

# The install refreshed the prefix's MIME database: songs and instruments are known by name.
grep -q '^50:application/x-quorvel-song:\*\.qrvs$' "$share/mime/globs2" || fail "no .qrvs glob"
grep -q '^50:application/x-quorvel-instrument:\*\.qrvi$' "$share/mime/globs2" || fail "no .qrvi glob"

head -n1 "$share/man/man1/quorvel.1" | grep -q '^\.TH QUORVEL 1' || fail "man page header"
# The man page names the version the program reports.
version=$("$prefix/bin/quorvel" --version | grep -o '[0-9][0-9.]*' | head -n1)
head -n1 "$share/man/man1/quorvel.1" | grep -qF "Quorvel $version\"" ||
    fail "man page version is not $version"

# The installed program finds its instrument library under the prefix: a MIDI file made from a
# demo song converts back into a song with instruments from that library.
work=$prefix/work
mkdir "$work"
song=$(find "$share/quorvel/songs" -name '*.qrvs' | head -n1)
[[ -n $song ]] || fail "no demo song installed"
(cd "$work" && "$prefix/bin/quorvel" convert "$song" -o tune.mid >/dev/null) || fail "song to MIDI"
# Without its library the import says so on standard error and uses the default instrument.
(cd "$work" && "$prefix/bin/quorvel" convert tune.mid -o back.qrvs >/dev/null 2>import.err) ||
    fail "MIDI to song"
[[ ! -s $work/import.err ]] || fail "the import did not find the library: $(cat "$work/import.err")"
[[ -s $work/back.qrvs ]] || fail "no song written"
echo "install test passed"
