#!/usr/bin/env bash
# Shows that an install from source, as README.md shows it, ends, works, and is taken away by
# the guides' removal command, run exactly as written, with what was there before left alone,
# and that the removal names each path it removes, and only those:
# - to a relative prefix, which is taken from the folder the install runs in;
# - to an absolute prefix whose bin existed before, twice from one build tree, with the
#   removal after each install, and again after two installs in a row;
# - to two prefixes in turn, and twice to a prefix with a blank, Hangul, ";" and brackets in
#   its path (the removal run by busybox's shell, with busybox's tools first on the PATH),
#   each then removed by one removal;
# - with a staged install (DESTDIR) and one into the build tree, as CPack's, between the install
#   and the removal: the file planted at the configured prefix, and the staged files, stay;
# - to a prefix deleted and made again between two installs: the bin made again stays;
# - over a file of the user's, with a file changed after the install: both stay, named;
# - with every destination ".", as a Windows folder holds the program and its documents.
# Every install runs under a time limit. Each problem is named; any fails the check.
# Usage: tests/install.sh   (needs cmake, make, a compiler and busybox)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"
unset DESTDIR # the installs that are staged say so themselves

removal=$(sed -n 's/^    \(cmake -P build\/install\/uninstall\.cmake\)$/\1/p' "$root/README.md")
if [ -z "$removal" ]; then
    echo "FAIL: README.md shows no removal command"
    exit 1
fi
mkdir "$work/busybox"
if ! busybox --install -s "$work/busybox"; then
    echo "FAIL: busybox cannot make its tools' links"
    exit 1
fi

# The prefix the build trees are configured with, whose files a staged install stages.
configured_prefix=$work/configured
# TREE OPTION...: a build tree of the program alone in $work/TREE/build/install, as the README
# configures it, so that the removal, run in $work/TREE, finds it where it names it.
configured() {
    local tree=$work/$1
    shift
    mkdir -p "$tree"
    if ! cmake -S "$root" -B "$tree/build/install" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DABSVAL_TEXT_ENCODING=UTF-8 -DCMAKE_INSTALL_PREFIX="$configured_prefix" "$@" >"$work/build.log" 2>&1 ||
        ! cmake --build "$tree/build/install" >>"$work/build.log" 2>&1; then
        cat "$work/build.log"
        exit 1
    fi
}

# TREE PREFIX PROGRAM: installs TREE's build to PREFIX from $work/TREE, its output in
# $work/install.log; PROGRAM (a path from there) must then answer -15.
installed() {
    local status=0 answer
    (cd "$work/$1" && timeout 60 cmake --install build/install --prefix "$2") >"$work/install.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        problem "cmake --install --prefix $2 ended with status $status: $(tail -n 3 "$work/install.log")"
        return
    fi
    answer=$(cd "$work/$1" && echo -15 | timeout 10 "$3")
    [ "$answer" = "정수를 입력하시오:입력한 수-15의 절댓값은15입니다" ] || problem "$3, installed to $2, answered [$answer]"
}

# FOLDER...: every path in the FOLDERs, their build trees aside, one a line: its type, and for
# a file its checksum and size.
listing() {
    find "$@" -mindepth 1 -path '*/build' -prune -o \( -type f -exec cksum {} + \) -o -printf '%y %p\n' |
        LC_ALL=C sort
}

# The paths of a listing, sorted.
paths_of() { sed 's|^[^/]*||' | LC_ALL=C sort; }

# TREE FOLDER...: the removal, exactly as the guides show it, run in $work/TREE by
# $removal_shell, its output in $work/removal.log. It must end with status 0 and name as
# removed just the paths in the FOLDERs that are gone after it.
removal_shell=(bash)
removed() {
    local tree=$1 before gone named
    shift
    before=$(listing "$@")
    (cd "$work/$tree" && "${removal_shell[@]}" -c "$removal") >"$work/removal.log" 2>&1 ||
        problem "the removal failed in $tree: $(cat "$work/removal.log")"
    gone=$(LC_ALL=C comm -23 <(paths_of <<<"$before") <(listing "$@" | paths_of))
    named=$(sed -n 's/^-- Removed: //p' "$work/removal.log" | LC_ALL=C sort)
    [ "$named" = "$gone" ] || problem "the removal in $tree names as removed [$named], but removed [$gone]"
}

# LABEL FOLDER EXPECTED...: FOLDER holds exactly the EXPECTED paths (relative to it, in any
# order), its build trees aside.
holds() {
    local label=$1 folder=$2 found expected
    shift 2
    found=$(cd "$folder" && find . -mindepth 1 -path ./build -prune -o -print | sed 's|^\./||' | LC_ALL=C sort | paste -s -d ' ' -)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort | paste -s -d ' ' -)
    [ "$found" = "$expected" ] || problem "$label: $folder holds [$found], expected [$expected]"
}

# LABEL TEXT: the removal's output holds the line TEXT.
said() {
    grep -q -x -F -- "$2" "$work/removal.log" || problem "$1: the removal did not say \"$2\": $(cat "$work/removal.log")"
}

configured plain
installed plain rel/dir rel/dir/bin/absval
removed plain "$work/plain"
holds "a relative prefix, removed" "$work/plain"

mkdir -p "$work/home/.local/bin"
for round in 1 2; do
    installed plain "$work/home/.local" "$work/home/.local/bin/absval"
    removed plain "$work/home"
    holds "round $round into a .local whose bin was there" "$work/home" .local .local/bin
done
# Between the two installs, a folder is made that the second one would make: it stays.
rmdir "$work/home/.local/bin"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain "$work/home"
mkdir "$work/home/.local/bin"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain "$work/home"
holds "a bin made between two installs" "$work/home" .local .local/bin
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain "$work/home"
holds "two installs in a row" "$work/home" .local .local/bin

# LABEL PREFIX...: installs to each PREFIX in turn, each inside $work/many; after one removal,
# that folder holds nothing.
mkdir "$work/many"
all_removed() {
    local label=$1 prefix
    shift
    for prefix in "$@"; do
        installed plain "$prefix" "$prefix/bin/absval"
    done
    removed plain "$work/many"
    holds "$label" "$work/many"
}
all_removed "two prefixes in turn" "$work/many/A" "$work/many/B"
removal_shell=(env "PATH=$work/busybox:$PATH" sh)
all_removed "two installs to a path with a blank, Hangul, ; and brackets" \
    "$work/many/홈 폴더;[1]/.local" "$work/many/홈 폴더;[1]/.local"
removal_shell=(bash)

# Staged installs between the install and the removal: to DESTDIR, at the configured prefix,
# where a file is planted, and into the build tree. The removal takes what the install made,
# and nothing of theirs.
mkdir -p "$work/staging/.local/bin" "$configured_prefix/bin"
printf 'planted\n' >"$configured_prefix/bin/absval"
printf 'a tool of the user\n' >"$work/staging/.local/bin/tool"
untouched=$(listing "$work/staging" "$configured_prefix")
installed plain "$work/staging/.local" "$work/staging/.local/bin/absval"
(cd "$work/plain" && DESTDIR="$work/stage" timeout 60 cmake --install build/install &&
    timeout 60 cmake --install build/install --prefix build/install/packing) >"$work/install.log" 2>&1 ||
    problem "the staged installs failed: $(tail -n 3 "$work/install.log")"
staged=$(listing "$work/stage" "$work/plain/build/install/packing")
removed plain "$work/staging" "$configured_prefix" "$work/stage" "$work/plain/build/install/packing"
[ "$(listing "$work/staging" "$configured_prefix")" = "$untouched" ] ||
    problem "after the staged installs, the removal left [$(listing "$work/staging" "$configured_prefix")]," \
        "expected [$untouched]"
[ "$(listing "$work/stage" "$work/plain/build/install/packing")" = "$staged" ] ||
    problem "the removal changed the staged installs' files"
[[ $staged == *"$work/stage$configured_prefix/bin/absval"* ]] || problem "no staged install: [$staged]"

# The prefix is deleted after an install and made again: the second install finds bin there,
# and the removal keeps it, though the first one made it.
mkdir "$work/stale"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
rm -r "$work/stale/.local"
mkdir -p "$work/stale/.local/bin"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
removed plain "$work/stale"
holds "a .local deleted and made again between two installs" "$work/stale" .local .local/bin

# A program of the user's that the install writes over, and a document changed after it.
mkdir -p "$work/own/.local/bin"
printf '#!/bin/sh\n' >"$work/own/.local/bin/absval"
# Dated long before the build: CMake leaves alone a file dated within a second of the one it
# installs.
touch -t 200001010000 "$work/own/.local/bin/absval"
installed plain "$work/own/.local" "$work/own/.local/bin/absval"
# CMake wraps a warning's lines at blanks.
tr -s ' \n' '  ' <"$work/install.log" | grep -q -F "$work/own/.local/bin/absval is there already" ||
    problem "the install over the user's program did not warn of it: $(cat "$work/install.log")"
printf 'changed\n' >>"$work/own/.local/share/doc/absval/README.md"
removed plain "$work/own"
holds "a program of the user's, and a document changed" "$work/own" .local .local/bin .local/bin/absval .local/share \
    .local/share/doc .local/share/doc/absval .local/share/doc/absval/README.md
said "a program of the user's" "-- Kept: $work/own/.local/bin/absval (it was there before the install wrote over it)"
said "a document changed" "-- Kept: $work/own/.local/share/doc/absval/README.md (changed since it was installed)"

configured flat -DCMAKE_INSTALL_BINDIR=. -DCMAKE_INSTALL_DOCDIR=.
installed flat "$work/flat/folder/absval" "$work/flat/folder/absval/absval"
removed flat "$work/flat"
holds "every destination ., removed" "$work/flat"

if ((problems)); then
    echo "install: $problems problems"
    exit 1
fi
echo "install: installs to relative, absolute and . destinations, staged ones among them, ended and answered," \
    "and the guides' removal took away just what they made"
