#!/usr/bin/env bash
# Shows that the release files can be rebuilt bit for bit, twice, each time comparing the
# checksum of every release file with the one in DIR, which holds the same commit's release
# files built elsewhere:
# - from a clone of the last commit in a new folder, reached through a symbolic link, by
#   every release workflow (the presets named package-*), the source release included;
# - from that source release unpacked in another folder, outside any Git repository, with a
#   `git` first on PATH that fails: no build may need Git.
# Every difference is named; any fails the check.
# Usage: tests/rebuild.sh [DIR]   (DIR: build/packages; needs git and what the workflows need)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse --short HEAD) || exit 1
version=$(sed -n 's/^project(absval VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

differences=0
# TREE LABEL: runs every release workflow in TREE and compares its release files with DIR's.
rebuilt_in() {
    local tree=$1 label=$2 preset name files=0 names=()
    cd "$tree" || exit 1
    for preset in $(cmake --list-presets=workflow | sed -n 's/^ *"\(package-[^"]*\)".*/\1/p'); do
        cmake --workflow --preset "$preset" >"$work/$preset.log" 2>&1 || {
            cat "$work/$preset.log"
            echo "rebuild: the workflow $preset failed in $label"
            exit 1
        }
    done
    for name in $( (cd "$packages" && ls -- *.sha256; cd build/packages && ls -- *.sha256) 2>/dev/null | sort -u); do
        files=$((files + 1))
        names+=("${name%.sha256}")
        if ! cmp -s "$packages/$name" "build/packages/$name"; then
            echo "FAIL: ${name%.sha256} differs in $label: [$(cat "$packages/$name" 2>/dev/null)]," \
                "rebuilt [$(cat "build/packages/$name" 2>/dev/null)]"
            differences=$((differences + 1))
        fi
    done
    if ((files == 0)); then
        echo "FAIL: no release files in $packages or $label"
        differences=$((differences + 1))
    fi
    echo "rebuild: $files release files rebuilt from $label:"
    printf '  %s\n' "${names[@]}"
}

git clone --quiet --no-hardlinks "$root" "$work/clone" || exit 1
ln -s clone "$work/link"
rebuilt_in "$work/link" "a clone of $commit reached through a symbolic link"

mkdir "$work/source" "$work/no-git"
tar -xzf "$work/clone/build/packages/absval-$version.tar.gz" -C "$work/source" || exit 1
printf '#!/bin/sh\necho "git $*" >>"%s/git-calls"\nexit 127\n' "$work" >"$work/no-git/git"
chmod +x "$work/no-git/git"
PATH="$work/no-git:$PATH" rebuilt_in "$work/source/absval-$version" "the source release absval-$version.tar.gz, with no git"
if [ -s "$work/git-calls" ]; then
    echo "FAIL: the builds from the source release ran git: $(paste -s -d ';' "$work/git-calls")"
    differences=$((differences + 1))
fi

if ((differences)); then
    echo "rebuild: $differences differences"
    exit 1
fi
echo "rebuild: every release file rebuilt byte for byte from $commit, from a clone and from the source release"
