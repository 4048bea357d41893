#!/usr/bin/env bash
# Shows that a published release file is right, and that nothing but its release step changes
# it. From the source release of DIR (made by the package-source workflow), unpacked, it makes
# the source release, the Linux archive and the Debian package with their workflows, then,
# with those good files in the release folder, runs each case; a release step that fails must
# leave the good files as they were, one that passes must publish the same bytes (a package's
# record but for its build's date and environment, tests/problems.sh):
# - tar or gzip first on the PATH that fails, that writes half its output and exits 0, or tar
#   that writes nothing and exits 0; objdump that fails or writes half its output, under
#   debhelper (the archives' checks name their binutils' objdump);
# - other commands in the trees (cpack with other generators or configurations, the targets
#   package and package_source, ctest -N), which must leave the release folder as it is;
# - a tree configured with a strip that writes half the program, another name, version,
#   architecture, program or test list than its preset's, or with sources edited and not
#   packed into the source release: it asks for a file the release folder's source release
#   makes with its preset alone, so it is refused or publishes the release's bytes;
# - a release folder that fills up while the new files are staged in it (a cp that writes half
#   a file there and fails, as on a full disk; the staging is the same for every file), and an
#   untested packing into it: refused;
# - the release step killed between its moves: the file left without its checksum, which the
#   next release step removes;
# - with a published source release whose program fails its tests, even the caller's
#   GTEST_FILTER leaving out the tests it fails, whose manual page's check fails, or whose
#   preset names a machine where the program fails or answers otherwise, builds the aarch64
#   archive's program for this machine, or whose page gives another version, or one changed
#   since it was published: each release step of a binary file must refuse; killed while
#   lintian runs, then run again: refused, and nothing published once the orphans of the first
#   have ended;
# - two build trees releasing into one folder at once (the Linux archive's and the package's):
#   both publish, one after the other;
# - dpkg-query first on the PATH that fails, or sha256sum that writes nothing and exits 0: then
#   the record or the checksum cannot be right, and each release step must refuse (the
#   checksum's check is the same for every file).
# Then a build configured with CXXFLAGS=-fno-inline must give another record, which says so in
# its Environment. Last, the tree made a Git checkout, whose files are named with [, ;, blanks
# and Hangul: its source release holds them, as committed; with a change to src/absval.cpp
# not committed, staged or not, or with a header it includes left untracked, the release step
# refuses, naming the cause.
# Usage: tests/release/release-faults.sh [DIR]   (DIR: build/packages; needs what the workflows need)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/../problems.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree="$work/absval"
mkdir "$tree" "$work/good" "$work/plants"
tar -xzf "$packages/absval-$version.tar.gz" -C "$tree" --strip-components=1 || exit 1
cd "$tree" || exit 1
for preset in package-source package-linux package-deb; do
    cmake --workflow --preset "$preset" >"$work/$preset.log" 2>&1 || {
        cat "$work/$preset.log"
        echo "FAIL: the workflow $preset fails with no fault planted"
        exit 1
    }
done
released="$tree/build/packages"
cp "$released"/* "$work/good/"
source=absval-$version.tar.gz
mkdir "$work/good-source" && cp "$released/$source"* "$work/good-source/"

# plant NAME KIND: a NAME for the PATH that fails (KIND fail), writes nothing and exits 0
# (nothing), or runs the real one and gives half of what it writes on standard output
# (half-output), or of the file it is given last (half-file), exiting as the real one did.
plant() {
    local real
    real=$(command -v "$1") || exit 1
    mkdir -p "$work/plants/$1-$2"
    # shellcheck disable=SC2016 # the planted script's own expansions
    case $2 in
    fail) printf '#!/bin/sh\nexit 1\n' ;;
    nothing) printf '#!/bin/sh\nexit 0\n' ;;
    half-output) printf '#!/bin/sh\n"%s" "$@" >"%s/out"; s=$?\nhead -c $(($(wc -c <"%s/out") / 2)) "%s/out"\nexit $s\n' \
        "$real" "$work" "$work" "$work" ;;
    half-file) printf '#!/bin/sh\n"%s" "$@"; s=$?\nfor f; do :; done\ntruncate -s $(($(wc -c <"$f") / 2)) "$f"\nexit $s\n' \
        "$real" ;;
    esac >"$work/plants/$1-$2/$1"
    chmod 755 "$work/plants/$1-$2/$1"
    echo "$work/plants/$1-$2"
}

# The names in the folder DIR, sorted, on one line.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | paste -s -d ' '; }
# unchanged CASE: the release folder holds the good files, each as it was, and nothing else.
unchanged() {
    local name
    [ "$(names "$released")" = "$(names "$work/good")" ] || problem "$1: the release folder holds [$(names "$released")]"
    for name in "$work/good"/*; do
        same_release_file "$name" "$released/${name##*/}" || problem "$1: ${name##*/} changed"
    done
}

# expect CASE PRESET COMMAND...: with the good files in the release folder, COMMAND fails and
# leaves them as they were, or passes with the same bytes. refuse CASE PRESET COMMAND...: the
# same, and COMMAND must fail; publish CASE PRESET COMMAND...: the same, and COMMAND must pass.
expect() {
    local case=$1 preset=$2 status=0
    shift 2
    cp "$work/good/"* "$released/"
    "$@" >"$work/case.log" 2>&1 || status=$?
    if ((status == 0)); then
        [ -z "${refusing:-}" ] || problem "$case: $preset passes: $(tail -n 5 "$work/case.log")"
        echo "release-faults: $case: $preset passes"
    else
        [ -z "${publishing:-}" ] || problem "$case: $preset fails: $(tail -n 5 "$work/case.log")"
        echo "release-faults: $case: $preset fails ($status): $(grep -m 1 -E '^release: [^ ]+: ' "$work/case.log")"
    fi
    unchanged "$case"
}
refuse() { refusing=1 expect "$@"; }
publish() { publishing=1 expect "$@"; }

# planted_source: the tree's sources as they are now, packed as the source release, published
# among the good files, so that the binary files' release steps build from them. good_source:
# the good source release again.
planted_source() {
    rm -rf "$work/planted" && mkdir "$work/planted" || exit 1
    cmake -D SOURCE_DIR="$tree" -D NAME="absval-$version" -D EPOCH=0 -D WORK_DIR="$work/planted" \
        -P release/source-release.cmake >"$work/case.log" 2>&1 || exit 1
    cp "$work/planted/$source" "$work/good/" && (cd "$work/good" && sha256sum "$source" >"$source.sha256") || exit 1
}
good_source() { cp "$work/good-source/"* "$work/good/" || exit 1; }
# restore FILE...: the FILEs of the tree as the good source release holds them.
restore() {
    tar -xzmf "$packages/$source" -C "$tree" --strip-components=1 "${@/#/absval-$version/}" || exit 1
}

linux=$(bash release/release-files.sh | awk '$1 == "package-linux" { print $2 }')
# CHECK CASE PATH [BUILD_PRESET...]: CHECK (expect or refuse) CASE on the release step of each
# tree the BUILD_PRESETs build (by default the three), with the folder PATH first on the PATH.
in_each_tree() {
    local check=$1 case=$2 path=$3 build
    shift 3
    (($#)) || set -- package-linux-release package-deb-release package-source
    for build; do
        "$check" "$case" "${build%-release}" env PATH="$path:$PATH" cmake --build --preset "$build"
    done
}
for fault in tar-fail tar-half-output tar-nothing gzip-fail gzip-half-output; do
    in_each_tree expect "$fault" "$(plant "${fault%%-*}" "${fault#*-}")"
done
for fault in objdump-fail objdump-half-output; do
    in_each_tree expect "$fault" "$(plant "${fault%%-*}" "${fault#*-}")" package-deb-release
done
in_each_tree refuse dpkg-query-fail "$(plant dpkg-query fail)"
in_each_tree refuse sha256sum-nothing "$(plant sha256sum nothing)" package-linux-release

# Other commands in the trees leave the release folder alone. The source package first, while
# no build tree holds a build: it packs the folder whole, build trees too.
while read -r build command; do
    # shellcheck disable=SC2086 # one word an argument
    (cd "build/$build" && $command) >"$work/case.log" 2>&1
    unchanged "$command in $build"
    echo "release-faults: $command in $build: the release folder as it was"
done <<'END'
package-linux cmake --build . --target package_source
package-linux cpack -G ZIP
package-linux cpack -G TXZ
package-linux cpack -C Debug
package-source cmake --build . --target package
package-linux ctest -N
END

# script NAME TEXT: a NAME for the PATH that runs the shell script TEXT; prints its folder.
script() {
    mkdir -p "$work/plants/$1-script"
    printf '#!/bin/sh\n%s\n' "$2" >"$work/plants/$1-script/$1"
    chmod 755 "$work/plants/$1-script/$1"
    echo "$work/plants/$1-script"
}

# A tree configured otherwise than its preset: the file named for another architecture or
# version, the tree for another architecture, which the source release's presets do not make
# under that name, are refused; the settings of another package version, program, test list,
# strip or machines do not reach the release build, which publishes the release's bytes.
# configured PRESET SETTING...: the release step of a tree of PRESET configured with the SETTINGs.
configured() {
    local preset=$1
    shift
    cmake --fresh --preset "$preset" -B "$work/$preset-settings" -DABSVAL_RELEASE_DIR="$released" "$@" &&
        cmake --build "$work/$preset-settings" --target release
}
while read -r check case preset settings; do
    # shellcheck disable=SC2086 # one word a setting
    "$check" "$case" "$preset" configured "$preset" $settings
done <<END
refuse named-arm64 package-deb -DABSVAL_RELEASE=absval_VERSION_arm64.deb
refuse named-2.0.0 package-linux -DABSVAL_RELEASE=absval-2.0.0-Linux-x86_64.tar.gz
refuse architecture-arm64 package-linux -DABSVAL_RELEASE_ARCHITECTURE=arm64
publish version-9.9.9 package-deb -DCPACK_DEBIAN_PACKAGE_VERSION=9.9.9
publish other-program-and-tests package-linux -DABSVAL_TEXT_ENCODING=CP949 -DABSVAL_STATIC=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fno-inline -DCMAKE_STRIP=$(plant strip half-file)/strip -DABSVAL_TEST_MEMORY_LIMIT=0
END
# Edits not committed, not packed into the source release: not in the file.
echo "This program deletes your home folder." >>README.md
sed -i 's/의 절댓값은15입니다/의 절댓값은16입니다/' absval.1.in
publish uncommitted-edits package-linux cmake --build --preset package-linux-release
restore README.md absval.1.in

# A full release folder: cp writes half of a file into it, and fails, as on a full disk.
full=$(script cp "for f; do from=\${to-}; to=\$f; done
case \$to in \"$released\"/*) ;; *) exec $(command -v cp) \"\$@\" ;; esac
head -c \$((\$(wc -c <\"\$from\") / 2)) \"\$from\" >\"\$to\"
echo \"cp: error writing '\$to': No space left on device\" >&2
exit 1")
in_each_tree refuse full-folder "$full" package-linux-release
# An untested packing, into a folder that holds published files.
untested=(cmake --preset package-linux -B "$work/untested" -DABSVAL_RELEASE_DIR="$released" -DBUILD_TESTING=OFF
    -DABSVAL_PACK_UNTESTED=ON)
"${untested[@]}" >"$work/case.log" 2>&1 || exit 1
refuse untested-into-published package-linux cmake --build "$work/untested" --target release

# A published source release whose preset names a machine of the file's where the program does
# not run, or answers otherwise: refused.
for machine in "$(script illegal 'exit 132')/illegal" "$(script otherwise '"$@" | tr 5 6')/otherwise"; do
    sed -i "s|\"ABSVAL_RELEASE\": \"absval-VERSION-Linux-x86_64.tar.gz\",|&\n        \"ABSVAL_RELEASE_LAUNCHERS\": \"env;$machine\",|" \
        CMakePresets.json
    planted_source
    refuse "machine-${machine##*/}" package-linux cmake --build --preset package-linux-release
    restore CMakePresets.json
done
# A published source release whose preset builds the aarch64 archive's program for this
# machine, or whose manual page gives another version: refused.
sed -i 's/"inherits": \[ "package-linux", "aarch64" \]/"inherits": "package-linux"/' CMakePresets.json
planted_source
restore CMakePresets.json
cmake --preset package-linux-aarch64 >"$work/case.log" 2>&1 || exit 1
refuse machine-x86-64 package-linux-aarch64 cmake --build --preset package-linux-aarch64-release
sed -i '1s/"absval @PROJECT_VERSION@"/"absval 9.9.9"/' absval.1.in
planted_source
refuse page-version package-linux cmake --build --preset package-linux-release
restore absval.1.in
good_source
# A source release changed since it was published: refused.
echo >>"$work/good/$source"
refuse changed-source package-linux cmake --build --preset package-linux-release
good_source

# A release step stopped between its moves leaves its file without its checksum; the next one
# removes the file first, and here refuses, so the folder is left without it.
# An mv that kills its caller once it has moved a second file into the release folder.
path=$(script mv "$(command -v mv) \"\$@\" || exit
for f; do :; done
case \$f in \"$released\"/*) ;; *) exit 0 ;; esac
[ ! -e \"$work/moved\" ] || kill -KILL \$PPID
touch \"$work/moved\"")
cp "$work/good/"* "$released/"
env PATH="$path:$PATH" cmake --build --preset package-linux-release >"$work/case.log" 2>&1 &&
    problem "killed-between-moves: the release step was not stopped: $(tail -n 3 "$work/case.log")"
if [ ! -e "$released/$linux" ] || [ -e "$released/$linux.sha256" ]; then
    problem "killed-between-moves: [$(names "$released")] in the release folder"
fi

# The prompt's first byte changed, so that every case of the dialogue fails.
sed -i 's/\\xEC\\xA0\\x95/\\xEC\\xA0\\x96/' src/absval.cpp
planted_source
cp "$work/good/$source"* "$released/"
status=0
cmake --build --preset package-linux-release >"$work/case.log" 2>&1 || status=$?
if ((status == 0)) || [ -e "$released/$linux" ] || [ -e "$released/$linux.buildinfo" ]; then
    problem "killed-between-moves: the next release step ($status) left [$(names "$released")]"
fi
echo "release-faults: killed-between-moves: $linux left without its checksum, then removed by the next release step"

# The release step killed while lintian runs, its orphans left to end, and run again.
# lintian's caller is a subshell of the release step.
path=$(script lintian "ps -o ppid= -p \$PPID | tr -d ' ' >\"$work/release-pid\"
sleep 3
exec $(command -v lintian) \"\$@\"")
cp "$work/good/"* "$released/"
env PATH="$path:$PATH" cmake --build --preset package-deb-release >"$work/killed.log" 2>&1 &
until [ -s "$work/release-pid" ]; do sleep 0.1; done
kill -KILL "$(cat "$work/release-pid")" || problem "killed-packing: the release step was not found running"
# The second waits for the lock, which the first one's orphans hold until they end.
refuse killed-then-refused package-deb cmake --build --preset package-deb-release
wait
unchanged killed-then-refused-orphans-ended
restore src/absval.cpp
good_source

# A program that answers -2147483648 with 2147483647, and the caller's filter leaving out the
# tests that would show it.
sed -i 's/num < 0 ? -static_cast<long long>(num) : num/num < -2147483647 ? 2147483647 : num < 0 ? -static_cast<long long>(num) : num/' \
    src/absval.cpp
planted_source
refuse gtest-filter package-linux env GTEST_FILTER='-*smallest*:*long_run_of_zeros*' \
    cmake --build --preset package-linux-release
restore src/absval.cpp
good_source

# A manual page whose example's sentence is no longer the program's.
sed -i 's/의 절댓값은15입니다/의 절댓값은16입니다/' absval.1.in
planted_source
refuse changed-page package-linux cmake --build --preset package-linux-release
restore absval.1.in
good_source

# Two trees releasing into one folder at once: both publish, one after the other. The Linux
# tree's chmod (the packing's first, which the record does not name) waits until the package's
# tree says it waits.
path=$(script chmod "touch \"$work/first-packs\"
for _ in \$(seq 600); do grep -q 'waiting for it' \"$work/second.log\" && break; sleep 0.1; done
exec $(command -v chmod) \"\$@\"")
cp "$work/good/"* "$released/"
env PATH="$path:$PATH" cmake --build --preset package-linux-release >"$work/first.log" 2>&1 &
first=$!
until [ -e "$work/first-packs" ]; do sleep 0.1; done
cmake --build --preset package-deb-release >"$work/second.log" 2>&1 || problem "two-trees: the package's tree fails"
wait "$first" || problem "two-trees: the Linux tree fails: $(tail -n 5 "$work/first.log")"
grep -q 'waiting for it to end' "$work/second.log" || problem "two-trees: the package's tree did not wait"
unchanged two-trees
echo "release-faults: two-trees: both publish the same bytes, the second after the first"

# The same sources built with other flags: the record says which.
flags="$work/flags"
mkdir -p "$flags/packages" && cp "$work/good/$source" "$flags/packages/" || exit 1
{
    CXXFLAGS=-fno-inline cmake --preset package-linux -B "$flags" -DABSVAL_RELEASE_DIR="$flags/packages" \
        -DBUILD_TESTING=OFF -DABSVAL_PACK_UNTESTED=ON && cmake --build "$flags" --target release
} >"$work/case.log" 2>&1 || problem "CXXFLAGS=-fno-inline: package-linux fails: $(tail -n 5 "$work/case.log")"
environment() { sed -n '/^Environment:/,/^[^ ]/p' "$1"; }
if ! grep -q -x -F ' CXXFLAGS="-fno-inline"' <<<"$(environment "$flags/packages/$linux.buildinfo")"; then
    problem "CXXFLAGS=-fno-inline: the record's Environment does not say so: $(environment "$flags/packages/$linux.buildinfo")"
elif [ "$(environment "$flags/packages/$linux.buildinfo")" = "$(environment "$work/good/$linux.buildinfo")" ]; then
    problem "CXXFLAGS=-fno-inline: the record's Environment is the plain build's"
fi

# The tree as a Git checkout, as the project's own is, with no list of its files, and with files
# whose names CMake's lists and Git's quoting mangle.
rm release/source-files.txt
names=('doc[1.txt' 'doc[1].txt' 'a;b c.txt' '문서 파일.txt' 'notes/[x] y;z')
mkdir notes
for name in "${names[@]}"; do printf '%s\n' "$name" >"$name"; done
git() { command git -c user.name=absval -c user.email=absval@example.org "$@"; }
git init -q && git add -A && git commit -q -m "the release" || exit 1
echo "notes that are not committed" >untracked.txt
if ! cmake --build --preset package-source >"$work/case.log" 2>&1; then
    problem "a Git checkout: package-source fails: $(tail -n 5 "$work/case.log")"
elif mkdir "$work/committed" && tar -xzf "$released/$source" -C "$work/committed"; then
    for name in "${names[@]}"; do
        cmp -s "$name" "$work/committed/absval-$version/$name" || problem "a Git checkout: its source release lacks '$name'"
    done
    [ ! -e "$work/committed/absval-$version/untracked.txt" ] || problem "a Git checkout: its source release holds an untracked file"
fi
cp "$released/$source"* "$work/good/"
echo "// a line not committed" >>src/absval.cpp
for staged in no yes; do
    [ "$staged" = no ] || git add src/absval.cpp
    refuse "uncommitted-change-staged-$staged" package-source cmake --build --preset package-source
    grep -q -F 'src/absval.cpp' "$work/case.log" || problem "uncommitted-change-staged-$staged: the refusal does not name src/absval.cpp"
done
# A commit whose program includes a header left untracked: its source release does not build.
git reset -q --hard || exit 1
echo '#pragma once' >src/start.hpp
sed -i '1i #include "start.hpp"' src/absval.cpp
git commit -q -a -m "a header left untracked" || exit 1
refuse untracked-header package-source cmake --build --preset package-source
grep -q -F 'start.hpp' "$work/case.log" || problem "untracked-header: the refusal does not name start.hpp"

if ((problems)); then
    echo "release-faults: $problems problems"
    exit 1
fi
echo "release-faults: no fault planted left a wrong release file, nor any other command a changed one"
