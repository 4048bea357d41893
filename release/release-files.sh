#!/usr/bin/env bash
# Prints the release files, as the package presets (the package-* workflows) name them, a line
# each: "PRESET FILE ARCHITECTURE LAUNCHERS", FILE with the project's version, ARCHITECTURE the
# Debian architecture its record gives ("source" for the source release), and LAUNCHERS the
# commands, separated by ";", that start its program on the oldest machines it is for, none
# where it starts directly. The one list of release files: CI, the checks and the guides' check
# read it here.
#   release-files.sh   (needs cmake)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(absval VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
presets=$(cmake --list-presets=workflow | sed -n 's/^ *"\(package-[^"]*\)".*/\1/p')
[ -n "$presets" ] || { echo "release-files: no package-* workflow preset" >&2 && exit 1; }
for preset in $presets; do
    variables=$(cmake --preset "$preset" -N)
    value() { sed -n "s/^  $1=\"\(.*\)\"\$/\1/p" <<<"$variables"; }
    file=$(value ABSVAL_RELEASE) architecture=$(value ABSVAL_RELEASE_ARCHITECTURE)
    if [[ ! $file =~ ^absval[-_]VERSION[-_.] || ! $architecture =~ ^[a-z0-9-]+$ ]]; then
        echo "release-files: the preset $preset names no release file and architecture" >&2 && exit 1
    fi
    echo "$preset ${file//VERSION/$version} $architecture $(value ABSVAL_RELEASE_LAUNCHERS)"
done
