#!/usr/bin/env bash
# Shows that the release files can be rebuilt bit for bit: clones the last commit into a new
# folder, runs every release workflow (the presets named package-*) there, and compares the
# checksum of each release file with the one in DIR, which holds the same commit's release
# files built elsewhere. Every difference is named; any fails the check.
# Usage: tests/rebuild.sh [DIR]   (DIR: build/packages; needs git and what the workflows need)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone --quiet --no-hardlinks "$root" "$work/clone" || exit 1
cd "$work/clone" || exit 1
presets=$(cmake --list-presets=workflow | sed -n 's/^ *"\(package-[^"]*\)".*/\1/p')
for preset in $presets; do
    cmake --workflow --preset "$preset" >"$work/$preset.log" 2>&1 || {
        cat "$work/$preset.log"
        echo "rebuild: the workflow $preset failed in the clone"
        exit 1
    }
done

rebuilt="$work/clone/build/packages"
differences=0
files=0
names=()
for name in $( (cd "$packages" && ls -- *.sha256; cd "$rebuilt" && ls -- *.sha256) 2>/dev/null | sort -u); do
    files=$((files + 1))
    names+=("${name%.sha256}")
    if ! cmp -s "$packages/$name" "$rebuilt/$name"; then
        echo "FAIL: ${name%.sha256} differs: [$(cat "$packages/$name" 2>/dev/null)]," \
            "rebuilt [$(cat "$rebuilt/$name" 2>/dev/null)]"
        differences=$((differences + 1))
    fi
done
if ((differences || files == 0)); then
    echo "rebuild: $differences of $files release files differ"
    exit 1
fi
echo "rebuild: all $files release files rebuilt byte for byte from $(git rev-parse --short HEAD) in another folder:"
printf '  %s\n' "${names[@]}"
