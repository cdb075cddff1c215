#!/usr/bin/env bash
# Builds the Debian package the way Debian builds packages, from a clean clone of the commit
# checked out here, and checks it: lintian finds no error, the package installs into an empty
# root, the installed program answers and renders a demo song with its data found under
# /usr/share/quorvel, the package holds our files and no desktop database, the font links lead to
# the font packages it depends on, and a purge leaves nothing of ours behind.
# Skipped, with a message, where the packaging tools are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ $(id -u) -ne 0 ]] && ! command -v fakeroot >/dev/null; then missing+=(fakeroot); fi
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "package check skipped: ${missing[*]} not installed (scripts/install-deps.sh installs them)"
    exit 0
fi

fail() { echo "package check: $*" >&2; exit 1; }

version=$(sed -n 's/.*kProgramVersion = "\([0-9.]*\)".*/\1/p' src/config/version.h)
arch=$(dpkg --print-architecture)
work=$PWD/build/package-check
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

git clone -q --no-hardlinks . "$work/quorvel"
echo "package check: building quorvel $version from $(git -C "$work/quorvel" log -1 --format=%h)"
# The source package too: lintian reads debian/copyright and debian/control there.
(cd "$work" && dpkg-source -b quorvel >"$work/source.log" 2>&1) ||
    { cat "$work/source.log"; fail "dpkg-source failed"; }
(cd "$work/quorvel" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc \
    >"$work/build.log" 2>&1) || { tail -n 40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
deb=$work/quorvel_${version}_$arch.deb
dbgsym=$work/quorvel-dbgsym_${version}_$arch.deb
[[ -f $deb ]] || fail "no $(basename "$deb") (built: $(cd "$work" && ls ./*.deb))"
[[ -f $dbgsym ]] || fail "no $(basename "$dbgsym")"

# Every tag is shown; an error fails the check.
lintian --pedantic -I "$work/quorvel_${version}.dsc" "$work/quorvel_${version}_$arch.changes" \
    2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log" || true
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"

# Only our own files: the databases of the desktop are the system's, built by its triggers.
while read -r path; do
    case $path in
        ./usr/bin/quorvel | ./usr/share/quorvel/* | ./usr/share/doc/quorvel/* | \
        ./usr/share/applications/quorvel.desktop | ./usr/share/icons/hicolor/*/apps/quorvel.png | \
        ./usr/share/icons/hicolor/scalable/apps/quorvel.svg | ./usr/share/mime/packages/quorvel.xml | \
        ./usr/share/man/man1/quorvel.1.gz) ;;
        *) fail "the package holds a file that is not ours: $path" ;;
    esac
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')

# An empty root with only a package database; the libraries are this machine's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
if [[ $(id -u) -eq 0 ]]; then
    in_root() { dpkg --root="$root" "$@"; }
else
    in_root() { fakeroot -i "$work/fakeroot.state" -s "$work/fakeroot.state" \
        dpkg --force-not-root --root="$root" "$@"; }
    : >"$work/fakeroot.state"
fi
in_root --force-depends -i "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "dpkg -i into the scratch root failed"; }

program=$root/usr/bin/quorvel
[[ $("$program" --version) == "quorvel $version" ]] || fail "quorvel --version: $("$program" --version)"
data=$root/usr/share/quorvel
song=$data/songs/ZavavuzEzava.qrvs
[[ -s $song ]] || fail "no demo song in /usr/share/quorvel/songs"
"$program" render "$song" -o "$work/song.wav" --quiet 2>"$work/render.err" || fail "render of the demo song"
[[ ! -s $work/render.err ]] || fail "render: $(cat "$work/render.err")"
[[ $(head -c 4 "$work/song.wav") == RIFF && $(stat -c %s "$work/song.wav") -gt 100000 ]] ||
    fail "the demo song's render is not a WAVE file of sound"
# A MIDI file takes its instruments from gmlist.ini and the library under /usr/share/quorvel;
# not finding them, the program says so on standard error.
"$program" convert "$song" -o "$work/song.mid" >/dev/null || fail "song to MIDI"
"$program" render "$work/song.mid" -o "$work/midi.wav" --quiet 2>"$work/midi.err" ||
    fail "render of a MIDI file"
[[ ! -s $work/midi.err ]] || fail "the installed program did not find its data: $(cat "$work/midi.err")"

listed=$(in_root -L quorvel)
for f in /usr/share/applications/quorvel.desktop /usr/share/icons/hicolor/48x48/apps/quorvel.png \
         /usr/share/icons/hicolor/scalable/apps/quorvel.svg /usr/share/mime/packages/quorvel.xml \
         /usr/share/man/man1/quorvel.1.gz; do
    grep -qxF "$f" <<<"$listed" || fail "dpkg -L does not list $f"
    [[ -s $root$f ]] || fail "$f is not installed"
done

# The fonts are links into the font packages, which the package depends on.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//')
links=0
while read -r link; do
    target=$(realpath -m "$(dirname "${link#"$root"}")/$(readlink "$link")")
    [[ -f $target ]] || fail "${link#"$root"} leads to $target, which is not on this machine"
    owner=$(dpkg -S "$target" 2>/dev/null | cut -d: -f1)
    [[ -n $owner ]] && grep -qxF -- "$owner" <<<"$depends" ||
        fail "${link#"$root"} leads into ${owner:-no package}, which the package does not depend on"
    links=$((links + 1))
done < <(find "$data" -type l)
[[ $links -eq 3 ]] || fail "$links font links, not 3"

# The debug symbols are those of the installed program.
build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$(dpkg-deb -c "$dbgsym")" ||
    fail "the debug package has no symbols for build id $build_id"

in_root --purge quorvel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge failed"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" \
    -not -path "$root/var/lib/dpkg" -not -path "$root/var/lib/dpkg/*" -print -o -name 'quorvel*' -print)
[[ -z $left ]] || fail "left behind after the purge: ${left//$root/}"
! in_root -s quorvel >/dev/null 2>&1 || fail "the package database still knows quorvel"

echo "package check passed: $(basename "$deb") and $(basename "$dbgsym")"
