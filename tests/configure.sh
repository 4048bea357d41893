#!/usr/bin/env bash
# Checks what the configure of the package presets decides, in build folders of its own:
# - with programs that a preset's build, tests or packing run missing from the PATH, or a tar
#   first on it that is not GNU's (busybox's), the configure stops, naming every one at once
#   with the one apt line that installs them all, dpkg's new architecture and apt-get update
#   first where one is needed; in a Git clone, package-source needs git;
# - SOURCE_DATE_EPOCH, DEB_BUILD_MAINT_OPTIONS and DEB_CXXFLAGS_APPEND given to a configure
#   stay with the tree through a later configure without them: the page's date, and the armhf
#   compile commands, where the maintainer's options come next to all the hardening.
# Every problem found is named; any fails the check.
# Usage: tests/configure.sh   (needs what the package presets need, git and busybox)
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
tools="not on the PATH, or not GNU's first on it:"
stops --early "package-windows without unzip and wine, busybox's tar" "$(without unzip wine -- "$busybox")" \
    "$tools wine, tar ($work/" "is not GNU's), unzip." \
    "Debian: dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386 tar unzip" \
    -- cmake --preset package-windows -B "$work/windows"
stops --early "package-linux without mandoc, busybox's tar" "$(without mandoc -- "$busybox")" \
    "$tools tar (" "is not GNU's), mandoc." "Debian: apt-get install tar mandoc" \
    -- cmake --preset package-linux -B "$work/linux"
stops --early "package-deb without dpkg-deb and dh" "$(without dpkg-deb dh)" "$tools dpkg-deb, dh." \
    "Debian: apt-get install dpkg debhelper" -- cmake --preset package-deb -B "$work/deb"

# A checkout of these files.
mkdir "$work/clone" && git -c safe.directory="$root" ls-files -z | xargs -0 cp --parents -t "$work/clone" && git -C "$work/clone" init -q || exit 1
stops --early "package-source in a clone, without git" "$(without git)" "$tools git." "Debian: apt-get install git" \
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
    head -n 1 "$work/epoch/absval.1" | grep -q '^\.TH ABSVAL 1 2023-11-14 ' ||
        problem "SOURCE_DATE_EPOCH=1700000000 at configure, then a configure without: the page says $(head -n 1 "$work/epoch/absval.1")"
fi

# The compile command of the armhf program: large files, and the hardening, after a configure
# without the options.
if DEB_BUILD_MAINT_OPTIONS=future=+lfs DEB_CXXFLAGS_APPEND=-fno-inline configure package-deb-armhf "$work/armhf" &&
    configure package-deb-armhf "$work/armhf"; then
    command=$(grep -o '"command": "[^"]*src/absval.cpp"' "$work/armhf/compile_commands.json" | head -n 1)
    for flag in -D_FILE_OFFSET_BITS=64 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE -fno-inline; do
        [[ " $command " == *" $flag "* ]] ||
            problem "DEB_BUILD_MAINT_OPTIONS=future=+lfs DEB_CXXFLAGS_APPEND=-fno-inline at configure:" \
                "armhf compiles without $flag: $command"
    done
fi

if ((problems)); then
    echo "configure: $problems problems"
    exit 1
fi
echo "configure: the missing tools named at once and the kept environment"
