#!/usr/bin/env bash
# Shows that an install from source, as README.md shows it, ends, works, and is taken away by
# the guides' removal line, run exactly as written, with what was there before left alone:
# - to a relative prefix, which is taken from the folder the install runs in;
# - to an absolute prefix whose bin existed before, twice from one build tree, with the
#   removal after each install, and again after two installs in a row;
# - with every destination ".", as a Windows folder holds the program and its documents.
# Every install runs under a time limit. Each problem is named; any fails the check.
# Usage: tests/install.sh   (needs cmake, make and a compiler)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"

removal=$(sed -n 's/^    \(xargs -d .*install_manifest\.txt.*\)$/\1/p' "$root/README.md")
if [ -z "$removal" ]; then
    echo "FAIL: README.md shows no removal line"
    exit 1
fi

# TREE OPTION...: a build tree of the program alone in $work/TREE/build/install, as the README
# configures it, so that the removal line, run in $work/TREE, finds its lists where it names them.
configured() {
    local tree=$work/$1
    shift
    mkdir -p "$tree"
    if ! cmake -S "$root" -B "$tree/build/install" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DABSVAL_TEXT_ENCODING=UTF-8 "$@" >"$work/build.log" 2>&1 ||
        ! cmake --build "$tree/build/install" >>"$work/build.log" 2>&1; then
        cat "$work/build.log"
        exit 1
    fi
}

# TREE PREFIX PROGRAM: installs TREE's build to PREFIX from $work/TREE; PROGRAM (a path from
# there) must then answer -15.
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

# TREE: the removal line, exactly as the guides show it, run in $work/TREE.
removed() {
    (cd "$work/$1" && bash -c "$removal") >"$work/removal.log" 2>&1 ||
        problem "the removal line failed in $1: $(cat "$work/removal.log")"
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

configured plain
installed plain rel/dir rel/dir/bin/absval
removed plain
holds "a relative prefix, removed" "$work/plain"

mkdir -p "$work/home/.local/bin"
for round in 1 2; do
    installed plain "$work/home/.local" "$work/home/.local/bin/absval"
    removed plain
    holds "round $round into a .local whose bin was there" "$work/home" .local .local/bin
done
# Between the two installs, a folder is made that the second one would make: it stays.
rmdir "$work/home/.local/bin"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain
mkdir "$work/home/.local/bin"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain
holds "a bin made between two installs" "$work/home" .local .local/bin
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
installed plain "$work/home/.local" "$work/home/.local/bin/absval"
removed plain
holds "two installs in a row" "$work/home" .local .local/bin

configured flat -DCMAKE_INSTALL_BINDIR=. -DCMAKE_INSTALL_DOCDIR=.
installed flat "$work/flat/folder/absval" "$work/flat/folder/absval/absval"
removed flat
holds "every destination ., removed" "$work/flat"

if ((problems)); then
    echo "install: $problems problems"
    exit 1
fi
echo "install: installs to relative, absolute and . destinations ended and answered, and the guides'" \
    "removal line took away just what they made"
