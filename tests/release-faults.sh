#!/usr/bin/env bash
# Shows that a release file is right or absent. From the source release of DIR (made by the
# package-source workflow), unpacked, it makes the Linux archive, the Debian package and the
# source release with their workflows, then packs each again with a fault planted and its good
# files there before; each packing must fail and leave none of its files, or pass with the
# same bytes:
# - tar, gzip or objdump first on the PATH that fails, or that writes half its output and exits 0;
# - dpkg-query first on the PATH that fails, or sha256sum that writes nothing and exits 0: then
#   the record or the checksum cannot be right, and each packing must fail;
# - the build's strip writing half the program and exiting 0;
# - the tests killed by SIGTERM before they end, after a change to the program that fails them.
# Then a build configured with CXXFLAGS=-fno-inline must give another record, which says so in
# its Environment. Last, the tree made a Git checkout, whose files are named with [, ;, blanks
# and Hangul: its source release holds them, as committed; with a change to src/absval.cpp
# not committed, staged or not, the packing fails, naming it, and leaves no source release.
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

# plant NAME KIND: a NAME for the PATH that fails (KIND fail), or writes nothing and exits 0
# (silent), or runs the real one and gives
# half of what it writes on standard output (half-output), or of the file it is given last
# (half-file), exiting as the real one did.
plant() {
    local real
    real=$(command -v "$1") || exit 1
    mkdir -p "$work/plants/$1-$2"
    # shellcheck disable=SC2016 # the planted script's own expansions
    case $2 in
    fail) printf '#!/bin/sh\nexit 1\n' ;;
    silent) printf '#!/bin/sh\nexit 0\n' ;;
    half-output) printf '#!/bin/sh\n"%s" "$@" >"%s/out"; s=$?\nhead -c $(($(wc -c <"%s/out") / 2)) "%s/out"\nexit $s\n' \
        "$real" "$work" "$work" "$work" ;;
    half-file) printf '#!/bin/sh\n"%s" "$@"; s=$?\nfor f; do :; done\ntruncate -s $(($(wc -c <"$f") / 2)) "$f"\nexit $s\n' \
        "$real" ;;
    esac >"$work/plants/$1-$2/$1"
    chmod 755 "$work/plants/$1-$2/$1"
    echo "$work/plants/$1-$2"
}

# expect [--refused] CASE PRESET FILE COMMAND...: with the good files of PRESET, FILE and its
# .sha256 and .buildinfo, in the release folder, COMMAND fails and leaves none of them, or
# passes with FILE's bytes; with --refused, it must fail.
expect() {
    local refused=0 status=0 suffix
    [ "$1" != --refused ] || { refused=1 && shift; }
    local case=$1 preset=$2 file=$3
    shift 3
    cp "$work/good/$file"* "$released/"
    "$@" >"$work/case.log" 2>&1 || status=$?
    if ((status == 0 && refused)); then
        problem "$case: $preset passes: $(tail -n 5 "$work/case.log")"
        return
    elif ((status == 0)); then
        cmp -s "$work/good/$file" "$released/$file" ||
            problem "$case: $preset passes with another $file: $(tail -n 5 "$work/case.log")"
        echo "release-faults: $case: $preset passes with the same $file"
        return
    fi
    echo "release-faults: $case: $preset fails ($status): $(grep -m 1 -E '^(publish|buildinfo|source release): |No release|[Ff]ailed' "$work/case.log")"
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
for fault in dpkg-query-fail sha256sum-silent; do
    path=$(plant "${fault%-*}" "${fault##*-}")
    expect --refused "$fault" package-linux "$linux" env PATH="$path:$PATH" cpack --preset package-linux
    expect --refused "$fault" package-deb "$deb" env PATH="$path:$PATH" cpack --preset package-deb
    expect --refused "$fault" package-source "$source" env PATH="$path:$PATH" cmake --build --preset package-source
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

# The same sources built with other flags: the record says which.
flags="$work/flags"
{
    CXXFLAGS=-fno-inline cmake --preset package-linux -B "$flags" -DABSVAL_RELEASE_DIR="$flags/packages" \
        -DBUILD_TESTING=OFF -DABSVAL_PACK_UNTESTED=ON && cmake --build "$flags" && (cd "$flags" && cpack)
} >"$work/case.log" 2>&1 || problem "CXXFLAGS=-fno-inline: package-linux fails: $(tail -n 5 "$work/case.log")"
environment() { sed -n '/^Environment:/,/^[^ ]/p' "$1"; }
if ! environment "$flags/packages/$linux.buildinfo" | grep -q -x -F ' CXXFLAGS="-fno-inline"'; then
    problem "CXXFLAGS=-fno-inline: the record's Environment does not say so: $(environment "$flags/packages/$linux.buildinfo")"
elif [ "$(environment "$flags/packages/$linux.buildinfo")" = "$(environment "$work/good/$linux.buildinfo")" ]; then
    problem "CXXFLAGS=-fno-inline: the record's Environment is the plain build's"
fi

# The tree as a Git checkout, as the project's own is, with no list of its files, and with files
# whose names CMake's lists and Git's quoting mangle.
rm packaging/release-files.txt
names=('doc[1.txt' 'doc[1].txt' 'a;b c.txt' '문서 파일.txt' 'notes/[x] y;z')
mkdir notes
for name in "${names[@]}"; do printf '%s\n' "$name" >"$name"; done
git() { command git -c user.name=absval -c user.email=absval@example.org "$@"; }
git init -q && git add -A && git commit -q -m "the release" || exit 1
echo "notes that are not committed" >untracked.txt
cp "$work/good/$source"* "$released/"
if ! cmake --build --preset package-source >"$work/case.log" 2>&1; then
    problem "a Git checkout: package-source fails: $(tail -n 5 "$work/case.log")"
elif mkdir "$work/committed" && tar -xzf "$released/$source" -C "$work/committed"; then
    for name in "${names[@]}"; do
        cmp -s "$name" "$work/committed/absval-$version/$name" || problem "a Git checkout: its source release lacks '$name'"
    done
    [ ! -e "$work/committed/absval-$version/untracked.txt" ] || problem "a Git checkout: its source release holds an untracked file"
fi
echo "// a line not committed" >>src/absval.cpp
for staged in no yes; do
    [ "$staged" = no ] || git add src/absval.cpp
    expect --refused "uncommitted-change-staged-$staged" package-source "$source" cmake --build --preset package-source
    grep -q -F 'src/absval.cpp' "$work/case.log" || problem "uncommitted-change-staged-$staged: the refusal does not name src/absval.cpp"
done

if ((problems)); then
    echo "release-faults: $problems problems"
    exit 1
fi
echo "release-faults: no fault planted left a wrong release file"
