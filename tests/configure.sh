#!/usr/bin/env bash
# Checks what the configure of the package presets decides, in build folders of its own:
# - with what a preset's build, tests, checks or packing need missing: programs not on the PATH,
#   a tar first on it that is not GNU's (busybox's), GoogleTest, the locale ko_KR.UTF-8, the
#   configure stops, naming every one at once with the one line that brings them all: dpkg's
#   new architecture and apt-get update first where one is needed, localedef last; before
#   project() looks for the compiler where make is missing; in a Git clone, package-source
#   needs git;
# - SOURCE_DATE_EPOCH, DEB_BUILD_MAINT_OPTIONS and DEB_CXXFLAGS_APPEND given to a configure
#   stay with the tree through a later configure without them: the page's date, and the armhf
#   compile commands, where the maintainer's options come next to all the hardening;
# - with a multi-configuration generator (Ninja Multi-Config), a plain tree configures and builds
#   its Release program, and package-linux refuses the generator.
# Every problem found is named; any fails the check.
# Usage: tests/configure.sh   (needs what the package presets need, git, busybox and ninja)
set -uo pipefail
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root" || exit 1
# None of the caller's: the cases set them.
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_MAINT_OPTIONS DEB_CXXFLAGS_APPEND CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

# without NAME... [-- TAR]: a folder for the PATH with every program of the PATH but the NAMEs,
# and with TAR as tar, where given.
without() {
    local dir="$work/path-$RANDOM" directory program tar=''
    mkdir "$dir"
    while (($#)); do
        if [ "$1" = -- ]; then
            tar=$2
            break
        fi
        : >"$dir/.without-$1"
        shift
    done
    IFS=: read -r -a directories <<<"$PATH"
    for directory in "${directories[@]}"; do
        for program in "$directory"/*; do
            name=${program##*/}
            [ -x "$program" ] && [ ! -e "$dir/$name" ] && [ ! -e "$dir/.without-$name" ] && ln -s "$program" "$dir/$name"
        done
    done
    [ -z "$tar" ] || ln -sf "$tar" "$dir/tar"
    echo "$dir"
}

# CASE PATH MESSAGE... -- COMMAND...: COMMAND, run with PATH, fails, and its output holds each
# MESSAGE; with --early first, before project() looks for the compiler.
stops() {
    local early=0
    [ "$1" != --early ] || { early=1 && shift; }
    local case=$1 path=$2 output status=0
    shift 2
    local messages=()
    while [ "$1" != -- ]; do
        messages+=("$1")
        shift
    done
    shift
    output=$(PATH="$path" "$@" 2>&1) || status=$?
    if ((status == 0)); then
        problem "$case: the configure passes"
        return
    fi
    # CMake wraps its messages: the words joined again.
    output=$(tr -s ' \n' ' ' <<<"$output")
    for message in "${messages[@]}"; do
        [[ $output == *"$message"* ]] || problem "$case: the configure stops, but does not say '$message': $output"
    done
    if ((early)) && [[ $output == *"-- The CXX compiler identification"* ]]; then
        problem "$case: the configure stops only after project()"
    fi
}

busybox=$(command -v busybox) || {
    echo "FAIL: no busybox, whose tar the check puts first on the PATH (Debian: apt-get install busybox)"
    exit 1
}
tools="This build needs what it does not find here:"
stops "package-windows without unzip and wine, busybox's tar" "$(without unzip wine -- "$busybox")" \
    "$tools wine, tar ($work/" "is not GNU's), unzip." \
    "Debian: dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386 tar unzip" \
    -- cmake --preset package-windows -B "$work/windows"
stops --early "package-linux without make and mandoc, busybox's tar" "$(without make mandoc -- "$busybox")" \
    "$tools make, tar (" "is not GNU's), mandoc." "Debian: apt-get install make tar mandoc" \
    -- cmake --preset package-linux -B "$work/linux"
stops "package-deb without dpkg-deb and dh" "$(without dpkg-deb dh)" "$tools dpkg-deb, dh." \
    "Debian: apt-get install dpkg debhelper" -- cmake --preset package-deb -B "$work/deb"
# All of a release's needs in one round: programs, GoogleTest (hidden from find_package) and
# the locale (no `locale` to list it).
stops "package-deb without mandoc, tmux, lintian, GoogleTest and locale" "$(without mandoc tmux lintian locale)" \
    "$tools mandoc, tmux, the locale ko_KR.UTF-8, lintian, GoogleTest 1.10 or newer." \
    "Debian: apt-get install mandoc tmux locales lintian libgtest-dev && localedef -i ko_KR -f UTF-8 ko_KR.UTF-8" \
    -- cmake --preset package-deb -B "$work/deb-all" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

# A checkout of these files.
mkdir "$work/clone" && git -c safe.directory="$root" ls-files -z | xargs -0 cp --parents -t "$work/clone" && git -C "$work/clone" init -q || exit 1
stops "package-source in a clone, without git" "$(without git)" "$tools git." "Debian: apt-get install git" \
    -- cmake -S "$work/clone" --preset package-source -B "$work/source"

# PRESET BUILD [-- ARGUMENT...]: configures BUILD with PRESET, or fails the check.
configure() {
    local preset=$1 build=$2
    shift 2
    cmake --preset "$preset" -B "$build" "$@" >"$work/configure.log" 2>&1 || {
        problem "$preset: the configure fails: $(tail -n 20 "$work/configure.log")"
        return 1
    }
}

# The page's date is the given time's day, 2023-11-14, and stays after a configure without it.
if SOURCE_DATE_EPOCH=1700000000 configure package-linux "$work/epoch" && configure package-linux "$work/epoch"; then
    grep -q '^\.TH ABSVAL 1 2023-11-14 ' <<<"$(head -n 1 "$work/epoch/absval.1")" ||
        problem "SOURCE_DATE_EPOCH=1700000000 at configure, then a configure without: the page says $(head -n 1 "$work/epoch/absval.1")"
fi

# The compile command of the armhf program: large files, and the hardening, after a configure
# without the options.
if DEB_BUILD_MAINT_OPTIONS=future=+lfs DEB_CXXFLAGS_APPEND=-fno-inline configure package-deb-armhf "$work/armhf" &&
    configure package-deb-armhf "$work/armhf"; then
    command=$(grep -m 1 -o '"command": "[^"]*src/absval.cpp"' "$work/armhf/compile_commands.json")
    for flag in -D_FILE_OFFSET_BITS=64 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE -fno-inline; do
        [[ " $command " == *" $flag "* ]] ||
            problem "DEB_BUILD_MAINT_OPTIONS=future=+lfs DEB_CXXFLAGS_APPEND=-fno-inline at configure:" \
                "armhf compiles without $flag: $command"
    done
fi

multi="Ninja Multi-Config"
if ! { cmake -S "$root" -B "$work/multi" -G "$multi" && cmake --build "$work/multi" --config Release; } \
    >"$work/multi.log" 2>&1 || [ ! -x "$work/multi/Release/absval" ]; then
    problem "a plain tree with $multi does not build its Release program: $(tail -n 20 "$work/multi.log")"
fi
stops "package-linux with $multi" "$PATH" "ABSVAL_RELEASE needs a single-configuration generator" \
    -- cmake --preset package-linux -B "$work/multi-release" -G "$multi"

if ((problems)); then
    echo "configure: $problems problems"
    exit 1
fi
echo "configure: all that is missing named at once, the kept environment and a multi-configuration generator"
