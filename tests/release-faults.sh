#!/usr/bin/env bash
# Shows that a release file is right or absent. From the source release of DIR (made by the
# package-source workflow), unpacked, it makes the Linux archive, the Debian package and the
# source release with their workflows, then packs each again with a fault planted and its good
# files there before; each packing must fail and leave none of its files, or pass with the
# same bytes:
# - tar, gzip or objdump first on the PATH that fails, or that writes half its output and exits 0;
# - the build's strip writing half the program and exiting 0;
# - the tests killed by SIGTERM before they end, after a change to the program that fails them.
# Usage: tests/release-faults.sh [DIR]   (DIR: build/packages; needs what the workflows need)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree="$work/absval"
mkdir "$tree" "$work/good" "$work/plants"
tar -xzf "$packages/absval-$version.tar.gz" -C "$tree" --strip-components=1 || exit 1
cd "$tree" || exit 1
for preset in package-linux package-deb package-source; do
    cmake --workflow --preset "$preset" >"$work/$preset.log" 2>&1 || {
        cat "$work/$preset.log"
        echo "FAIL: the workflow $preset fails with no fault planted"
        exit 1
    }
done
released="$tree/build/packages"
cp "$released"/* "$work/good/"

# plant NAME KIND: a NAME for the PATH that fails (KIND fail), or runs the real one and gives
# half of what it writes on standard output (half-output), or of the file it is given last
# (half-file), exiting as the real one did.
plant() {
    local real
    real=$(command -v "$1") || exit 1
    mkdir -p "$work/plants/$1-$2"
    # shellcheck disable=SC2016 # the planted script's own expansions
    case $2 in
    fail) printf '#!/bin/sh\nexit 1\n' ;;
    half-output) printf '#!/bin/sh\n"%s" "$@" >"%s/out"; s=$?\nhead -c $(($(wc -c <"%s/out") / 2)) "%s/out"\nexit $s\n' \
        "$real" "$work" "$work" "$work" ;;
    half-file) printf '#!/bin/sh\n"%s" "$@"; s=$?\nfor f; do :; done\ntruncate -s $(($(wc -c <"$f") / 2)) "$f"\nexit $s\n' \
        "$real" ;;
    esac >"$work/plants/$1-$2/$1"
    chmod 755 "$work/plants/$1-$2/$1"
    echo "$work/plants/$1-$2"
}

# expect CASE PRESET FILE COMMAND...: with the good files of PRESET, FILE and its .sha256 and
# .buildinfo, in the release folder, COMMAND fails and leaves none of them, or passes with
# FILE's bytes.
expect() {
    local case=$1 preset=$2 file=$3 status=0 suffix
    shift 3
    cp "$work/good/$file"* "$released/"
    "$@" >"$work/case.log" 2>&1 || status=$?
    if ((status == 0)); then
        cmp -s "$work/good/$file" "$released/$file" ||
            problem "$case: $preset passes with another $file: $(tail -n 5 "$work/case.log")"
        echo "release-faults: $case: $preset passes with the same $file"
        return
    fi
    echo "release-faults: $case: $preset fails ($status): $(grep -m 1 -E '^publish: |No release|[Ff]ailed' "$work/case.log")"
    for suffix in "" .sha256 .buildinfo; do
        [ ! -e "$released/$file$suffix" ] || problem "$case: $preset fails ($status) but leaves $file$suffix"
    done
}

linux=absval-$version-Linux-x86_64.tar.gz
deb=absval_${version}_amd64.deb
source=absval-$version.tar.gz
for fault in tar-fail tar-half-output gzip-fail gzip-half-output objdump-fail objdump-half-output; do
    path=$(plant "${fault%%-*}" "${fault#*-}")
    expect "$fault" package-linux "$linux" env PATH="$path:$PATH" cpack --preset package-linux
    expect "$fault" package-deb "$deb" env PATH="$path:$PATH" cpack --preset package-deb
    expect "$fault" package-source "$source" env PATH="$path:$PATH" cmake --build --preset package-source
done
strip=$(plant strip half-file)/strip
cmake --preset package-linux -DCMAKE_STRIP="$strip" >"$work/case.log" 2>&1 || exit 1
expect strip-half-file package-linux "$linux" cpack --preset package-linux
cmake --preset package-linux -UCMAKE_STRIP >"$work/case.log" 2>&1 || exit 1

# The prompt's first byte changed, so that every case of the dialogue fails; the tests are
# killed as soon as they run.
sed -i 's/\\xEC\\xA0\\x95/\\xEC\\xA0\\x96/' src/absval.cpp
cmake --build --preset package-linux >"$work/case.log" 2>&1 || exit 1
ctest --preset package-linux >/dev/null 2>&1 &
sleep 1
kill -TERM $!
wait $!
expect killed-tests package-linux "$linux" cpack --preset package-linux

if ((problems)); then
    echo "release-faults: $problems problems"
    exit 1
fi
echo "release-faults: no fault planted left a wrong release file"
