#!/usr/bin/env bash
# Shows that the release files are the same byte for byte whoever rebuilds them, wherever and
# however: it unpacks the source release of DIR (the release files, made by the package-*
# workflows) outside any Git repository, into a folder whose path holds a blank and Hangul,
# reached through a symbolic link, with an untracked file and a folder out/ added, and there
# configures, builds and packs every package-* preset again, in build folders outside the
# source folder, without the tests (the workflows ran them):
# - as another user than root (nobody, when the check runs as root),
# - under the locale fr_FR.UTF-8, the time zone GMT-14 and the umask UMASK, with HOME unset,
# - with the packers' options set in the environment (TAR_OPTIONS, GZIP, ZIPOPT), which no
#   packing may take,
# - with a `git` first on PATH that fails and records each call, since no build may need Git.
# Then it compares every file the two sets hold (a package's record but for its build's date and
# environment, tests/problems.sh), and names each one that differs or that only
# one set holds, and for a file that differs the versions of the packages that made it, where
# the two records differ. A file rebuilt untested gets no checksum file: the published checksum
# must verify it; and its record is the published one but for the packages of the tools that
# tested that (qemu, Wine, mandoc, tmux). Any fails the check.
# Usage: tests/release/rebuild.sh [DIR [UMASK]]   (DIR: build/packages; UMASK: 077; needs what the
# workflows need, the locale fr_FR.UTF-8, and as root setpriv)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
umask=${2:-077}
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/../problems.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

if [[ $(locale -a) != *fr_FR.utf8* ]]; then
    echo "FAIL: no fr_FR.UTF-8 locale to rebuild under (Debian: apt-get install locales;" \
        "localedef -i fr_FR -f UTF-8 fr_FR.UTF-8)"
    exit 1
fi

tree="$work/작업 폴더 (사본)"
mkdir "$tree" "$work/no-git" "$work/빌드 폴더"
tar -xzf "$packages/absval-$version.tar.gz" -C "$tree" --strip-components=1 || exit 1
echo "notes that are not part of the project" >"$tree/notes.txt"
mkdir "$tree/out" && echo "a build tree of the user's own" >"$tree/out/CMakeCache.txt"
ln -s "작업 폴더 (사본)" "$work/사본 link"
printf '#!/bin/sh\necho "git $*" >>"%s/git-calls"\nexit 127\n' "$work" >"$work/no-git/git"
chmod 755 "$work/no-git/git"
cat >"$work/build.sh" <<'EOF'
set -uo pipefail
umask "$1"
for preset in $(bash release/release-files.sh | cut -d ' ' -f 1); do
    build="../빌드 폴더/$preset"
    {
        cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF -DABSVAL_PACK_UNTESTED=ON &&
            cmake --build "$build" --target release
    } >"../$preset.log" 2>&1 || {
        cat "../$preset.log"
        echo "rebuild: $preset failed"
        exit 1
    }
    echo "rebuild: $preset rebuilt"
done
EOF

user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody "$work"
    user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
(cd "$work/사본 link" && "${user[@]}" env -u HOME LC_ALL=fr_FR.UTF-8 TZ=GMT-14 PATH="$work/no-git:$PATH" \
    TAR_OPTIONS=--exclude-vcs GZIP=--rsyncable ZIPOPT=-0 bash "$work/build.sh" "$umask") || exit 1

compared=0 verified=0 untested_records=0
# The packages and versions a record names.
versions() { sed -n '/^Installed-Build-Depends:/,/^[^ ]/s/^ \(.*[^,]\),*$/\1/p' "$1"; }
# The packages of the programs that test a release file (its machines' and the page check's),
# which the record of one rebuilt untested does not name, as a pattern.
for tester in mandoc tmux $(bash "$root/release/release-files.sh" | cut -d ' ' -f 4- | tr ';' '\n' | cut -d ' ' -f 1); do
    path=$(readlink -f "$(command -v "$tester")") && dpkg-query -S "$path" || echo "no package holds $tester" >&2
done >"$work/testers"
testers=$(sed 's/: .*//; s/, /|/g' "$work/testers" | sort -u | paste -s -d '|')
# RECORD [TESTED]: the lines of RECORD with no comma at their end, less those of the testers'
# packages where TESTED is given.
record_lines() {
    sed 's/,$//' "$1" | if [ -n "${2:-}" ]; then grep -v -E "^ ($testers)(:[a-z0-9]+)? \(= "; else cat; fi
}
rebuilt="$tree/build/packages"
for name in $( (ls "$packages"; ls "$rebuilt") | sort -u); do
    compared=$((compared + 1))
    if [[ $name == *.sha256 && -e $packages/$name && ! -e $rebuilt/$name ]]; then
        verified=$((verified + 1))
        (cd "$rebuilt" && sha256sum --status -c "$packages/$name") ||
            problem "${name%.sha256}, rebuilt, does not verify against the published $name"
    elif [ ! -e "$rebuilt/$name" ] || [ ! -e "$packages/$name" ]; then
        problem "$name is only in $([ -e "$packages/$name" ] && echo "$packages" || echo "the rebuilt files")"
    elif same_release_file "$packages/$name" "$rebuilt/$name"; then
        :
    elif [[ $name == *.buildinfo && ! -e $rebuilt/${name%.buildinfo}.sha256 ]] &&
        [ "$(record_lines "$packages/$name" tested)" = "$(record_lines "$rebuilt/$name")" ]; then
        untested_records=$((untested_records + 1))
    else
        problem "$name differs: $(sha256sum <"$packages/$name" | cut -c1-16)…," \
            "rebuilt $(sha256sum <"$rebuilt/$name" | cut -c1-16)…"
        if [[ $name == *.buildinfo ]]; then # the versions that differ
            comm -3 <(versions "$packages/$name") <(versions "$rebuilt/$name") |
                awk -F '\t' '{ print "  " ($1 == "" ? "rebuilt with " $2 : "released with " $1) }'
        fi
    fi
done
if [ -s "$work/git-calls" ]; then
    problem "the rebuild ran git: $(paste -s -d ';' "$work/git-calls")"
fi
if ((problems)); then
    echo "rebuild: $problems differences"
    exit 1
fi
echo "rebuild: all $compared files of $packages rebuilt from absval-$version.tar.gz, $((compared - verified - untested_records))" \
    "byte for byte, $verified checksums verifying the files rebuilt untested and $untested_records of their records" \
    "the published ones but for the tools that tested those," \
    "by $("${user[@]}" id -un) in \"$tree\", under fr_FR.UTF-8, GMT-14 and umask $umask," \
    "with the packers' options set, no git and no HOME"
