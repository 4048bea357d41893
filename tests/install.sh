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
# - to prefixes whose names CMake would read as code (${...}, $ENV{...}, ]==]) or split (;, a
#   newline), or that are no text (\xff\xfe), beside the files that reading would name;
# - to prefixes with ".." after a link and after a missing folder, taken as the system does;
# - with a staged install (DESTDIR) and one into the build tree, as CPack's, between the install
#   and the removal: both say they are not recorded, and the file planted at the configured
#   prefix, and the staged files, stay;
# - to an empty prefix and one with a backslash, refused with nothing written;
# - with an installed file replaced by a FIFO, and one by a folder: kept, and never opened;
# - to a prefix deleted and made again between two installs: the bin made again stays;
# - over a file of the user's, with a file changed after the install: both stay, named;
# - with every destination ".", as a Windows folder holds the program and its documents;
# - with files of the user's beside the install's, named so that CMake takes them for false;
# - with the prefix, a folder in it or the program replaced by a link to a copy;
# - with two installs at once, a removal killed half way and run again, failed installs (one
#   retried, one followed by an empty file of the user's), and records cut short or changed,
#   which are refused;
# - with the sources gone, run from / by its absolute path, and with the tree moved.
# Every install and removal runs under a time limit, so that one waiting on a FIFO fails. Each
# problem is named; any fails the check.
# Usage: tests/install.sh   (needs cmake, make, a compiler, busybox and tar)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P) # as the record names it, with no link on it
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
    configured_from "$root" "$tree/build/install" "$@"
}

# SOURCES BUILD OPTION...: the build tree BUILD of SOURCES, as the README configures it.
configured_from() {
    local sources=$1 build=$2
    shift 2
    mkdir -p "$build"
    if ! cmake -S "$sources" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DABSVAL_TEXT_ENCODING=UTF-8 -DCMAKE_INSTALL_PREFIX="$configured_prefix" "$@" >"$work/build.log" 2>&1 ||
        ! cmake --build "$build" >>"$work/build.log" 2>&1; then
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
# removed just the paths in the FOLDERs that are gone after it, which are left in $gone.
removal_shell=(bash)
removed() {
    local tree=$1
    shift
    removed_by "$work/$tree" "$removal" "$@"
}

# FOLDER COMMAND FOLDER...: as removed, with the removal COMMAND run in FOLDER.
removed_by() {
    local folder=$1 command=$2 before named
    shift 2
    before=$(listing "$@")
    (cd "$folder" && timeout 60 "${removal_shell[@]}" -c "$command") >"$work/removal.log" 2>&1 ||
        problem "the removal failed in $folder: $(cat "$work/removal.log")"
    gone=$(LC_ALL=C comm -23 <(paths_of <<<"$before") <(listing "$@" | paths_of))
    named=$(sed -n 's/^-- Removed: //p' "$work/removal.log" | LC_ALL=C sort)
    [ "$named" = "$gone" ] || problem "the removal in $folder names as removed [$named], but removed [$gone]"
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

# LABEL TEXT [LOG]: the removal's output, or LOG, holds the line TEXT.
said() {
    local log=${3:-$work/removal.log}
    grep -q -x -F -- "$2" "$log" || problem "$1: $log does not say \"$2\": $(cat "$log")"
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
said "a staged install" "-- Not recorded, as a staged install: the files go to $work/stage$configured_prefix" \
    "$work/install.log"
said "an install into the build tree" \
    "-- Not recorded, as an install into the build tree: the files go to $work/plain/build/install/packing" \
    "$work/install.log"

# Prefixes whose names CMake would read as its own code, or split as a list, if they reached
# it as code, each beside a copy of the installed files at the name that "${none}" would give:
# the removal takes every installed file, and the copy stays.
mkdir "$work/odd"
(cd "$work/plain" && DESTDIR="$work/odd" timeout 60 cmake --install build/install --prefix /absval) \
    >"$work/install.log" 2>&1 || problem "the copy's staged install failed: $(tail -n 3 "$work/install.log")"
odd_before=$(listing "$work/odd")
# shellcheck disable=SC2016 # the names as they are
for name in '${none}absval' '$ENV{HOME}' '${B}' 'c${d}}e' 'a;b' $'new\nline' ']==]' $'\xff\xfe'; do
    installed plain "$work/odd/$name" "$work/odd/$name/bin/absval"
    # Not removed(): a newline in a path would split its lines.
    (cd "$work/plain" && timeout 60 bash -c "$removal") >"$work/removal.log" 2>&1 ||
        problem "the removal of the prefix named [$name] failed: $(cat "$work/removal.log")"
    [ "$(listing "$work/odd")" = "$odd_before" ] ||
        problem "after the removal of the prefix named [$name], $work/odd holds [$(listing "$work/odd")]"
done

# Prefixes with "..": after a link, beside a file of the user's where the letters of the prefix
# lead, and after a folder that is not there. The install writes and records where the system
# takes the path, and makes no folder that it does not record; the removal takes all of that,
# and the user's file is neither warned of nor touched.
mkdir -p "$work/dotdot/real/deep" "$work/dotdot/q/bin"
ln -s "$work/dotdot/real/deep" "$work/dotdot/link"
printf 'mine\n' >"$work/dotdot/q/bin/absval"
before=$(listing "$work/dotdot")
while read -r prefix program; do
    installed plain "$work/dotdot/$prefix" "$work/dotdot/$program"
    ! grep -q 'is there already' "$work/install.log" ||
        problem "the install to $prefix warned of the user's file: $(cat "$work/install.log")"
    removed plain "$work/dotdot"
    [ "$(listing "$work/dotdot")" = "$before" ] ||
        problem "after the install to $prefix, $work/dotdot holds [$(listing "$work/dotdot")], expected [$before]"
done <<'EOF'
link/../q real/q/bin/absval
none/../r r/bin/absval
EOF

# LABEL TREE TEXT COMMAND...: COMMAND, an install from TREE run in an empty folder of its own,
# fails and says TEXT, having written nothing there, in $work/root, or in TREE's record.
refused() {
    local label=$1 record=$work/$2/build/install/install_record.txt text=$3 status=0
    shift 3
    rm -rf "$work/scratch"
    mkdir "$work/scratch"
    (cd "$work/scratch" && exec timeout 60 "$@") >"$work/install.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || problem "$label: the install did not fail: $(cat "$work/install.log")"
    # CMake wraps an error's lines at blanks.
    grep -q -F -- "$text" <<<"$(tr -s ' \n' '  ' <"$work/install.log")" ||
        problem "$label: the install did not say \"$text\": $(cat "$work/install.log")"
    holds "$label" "$work/scratch"
    [ ! -e "$work/root" ] || problem "$label: the install wrote [$(listing "$work/root")]"
    [ ! -e "$record" ] || problem "$label: the install was recorded: $(cat "$record")"
}
# An empty prefix would install at the top of the file system: it is shown refused in a
# throwaway root, $work/root as DESTDIR, since the refusal comes before DESTDIR is looked at,
# and so what an install that failed to refuse it wrote would be found there.
configured empty -DCMAKE_INSTALL_PREFIX=
refused "an empty prefix" empty "The install prefix is empty" \
    env DESTDIR="$work/root" cmake --install "$work/empty/build/install"
# CMake's install takes a backslash for a folder's end as it makes folders, and not as it
# writes the files.
refused "a prefix with a backslash" plain "holds a backslash" \
    cmake --install "$work/plain/build/install" --prefix 'back\x/p'

# An installed file replaced by a FIFO, and one by a folder: the removal keeps both and names
# them, opening neither, and an install then refuses to write over the FIFO, on which it would
# wait, or over an empty file, which it cannot tell from one, before writing anything.
mkdir "$work/fifo"
installed plain "$work/fifo/P" "$work/fifo/P/bin/absval"
rm "$work/fifo/P/bin/absval" "$work/fifo/P/share/doc/absval/LICENSE"
mkfifo "$work/fifo/P/bin/absval"
mkdir "$work/fifo/P/share/doc/absval/LICENSE"
removed plain "$work/fifo"
holds "a FIFO and a folder where files were" "$work/fifo" P P/bin P/bin/absval P/share P/share/doc P/share/doc/absval \
    P/share/doc/absval/LICENSE
said "a FIFO" "-- Kept: $work/fifo/P/bin/absval (changed since it was installed)"
said "a folder" "-- Kept: $work/fifo/P/share/doc/absval/LICENSE (changed since it was installed)"
for kind in FIFO 'empty file'; do
    refused "an install over a $kind" plain "$work/fifo/P/bin/absval is there already, empty or not a file" \
        cmake --install "$work/plain/build/install" --prefix "$work/fifo/P"
    rm "$work/fifo/P/bin/absval"
    : >"$work/fifo/P/bin/absval" # for the next round
done

# The prefix is deleted after an install and made again: the second install finds bin there,
# and the removal keeps it, though the first one made it.
mkdir "$work/stale"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
rm -r "$work/stale/.local"
mkdir -p "$work/stale/.local/bin"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
removed plain "$work/stale"
holds "a .local deleted and made again between two installs" "$work/stale" .local .local/bin
# The same after two installs, before the removal.
rm -r "$work/stale/.local"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
installed plain "$work/stale/.local" "$work/stale/.local/bin/absval"
rm -r "$work/stale/.local"
mkdir -p "$work/stale/.local/bin"
removed plain "$work/stale"
holds "a .local deleted and made again after two installs" "$work/stale" .local .local/bin
said "a .local made again" \
    "-- Kept: $work/stale/.local/bin (nothing the install made is left in it, so it may not be the folder it made)"

# A program of the user's that the install writes over, and a document changed after it.
mkdir -p "$work/own/.local/bin"
printf '#!/bin/sh\n' >"$work/own/.local/bin/absval"
# Dated long before the build: CMake leaves alone a file dated within a second of the one it
# installs.
touch -t 200001010000 "$work/own/.local/bin/absval"
installed plain "$work/own/.local" "$work/own/.local/bin/absval"
# CMake wraps a warning's lines at blanks.
grep -q -F "$work/own/.local/bin/absval is there already" <<<"$(tr -s ' \n' '  ' <"$work/install.log")" ||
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

# Files and folders of the user's beside the install's, with names that a CMake truth test
# takes as false among them, in a prefix with such a name too: they stay, and so do their
# folders, named.
mkdir "$work/users"
users_files=(bin/backup-tool bin/zz-NOTFOUND share/doc/absval/a-user-file.txt
    share/doc/absval/notes-NOTFOUND/deep/mine.txt)
for prefix in .local p-NOTFOUND; do
    installed plain "$work/users/$prefix" "$work/users/$prefix/bin/absval"
    for file in "${users_files[@]}"; do
        mkdir -p "$(dirname "$work/users/$prefix/$file")"
        printf 'mine\n' >"$work/users/$prefix/$file"
    done
    removed plain "$work/users"
    holds "the user's files in $prefix" "$work/users/$prefix" bin share share/doc share/doc/absval \
        share/doc/absval/notes-NOTFOUND share/doc/absval/notes-NOTFOUND/deep "${users_files[@]}"
    said "the user's files in $prefix" "-- Kept: $work/users/$prefix/bin (not empty)"
    rm -r "${work:?}/users/$prefix"
done

# PREFIX: a link made after the install, to a copy of what was there, which stays whole with
# everything reached through the link.
prefix_linked() {
    cp -a "$1" "$1.copy"
    printf 'mine\n' >"$1.copy/bin/mytool"
    mv "$1" "$1.moved"
    ln -s "$1.copy" "$1"
}
share_linked() {
    cp -a "$1/share" "$1.share"
    mv "$1/share" "$1.moved"
    ln -s "$1.share" "$1/share"
}
program_linked() {
    cp "$1/bin/absval" "$1.absval"
    ln -sf "$1.absval" "$1/bin/absval"
}
# Each change, and what the removal takes then.
mkdir "$work/links"
while read -r change expected_gone; do
    prefix=$work/links/$change/P
    installed plain "$prefix" "$prefix/bin/absval"
    "$change" "$prefix"
    removed plain "$work/links/$change"
    expected=$(for path in $expected_gone; do printf '%s\n' "$prefix/$path"; done | LC_ALL=C sort)
    [ "$gone" = "$expected" ] || problem "$change: the removal took [$gone], expected [$expected]"
done <<'EOF'
prefix_linked
share_linked bin bin/absval
program_linked share share/doc share/doc/absval share/doc/absval/README.md share/doc/absval/README.ko.md share/doc/absval/LICENSE share/man share/man/man1 share/man/man1/absval.1
EOF

# Two installs at once, to two prefixes: both are recorded, and one removal takes both.
mkdir "$work/together"
for round in 1 2 3; do
    pids=()
    for prefix in A B; do
        (cd "$work/plain" && exec timeout 60 cmake --install build/install --prefix "$work/together/$prefix") \
            >"$work/install-$prefix.log" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || problem "round $round of two installs at once: one failed: $(cat "$work"/install-?.log)"
    done
    removed plain "$work/together"
    holds "round $round of two installs at once" "$work/together"
done

# A removal stopped as it removes its Nth folder, by an rmdir first on the PATH that kills it
# then, or fails as on a folder it has no right to remove, the last one the prefix, whose name
# CMake takes for false: a failure fails the removal, and a second removal takes the rest,
# folders included.
mkdir "$work/stopper" "$work/stopped"
cat >"$work/stopper/rmdir" <<EOF
#!/bin/sh
calls=\$((\$(cat "\$0.calls") + 1))
echo "\$calls" >"\$0.calls"
[ "\$calls" -ne "\$STOP_AT" ] && exec $(command -v rmdir) "\$@"
[ "\$STOP" = fail ] && echo "rmdir: Permission denied" >&2 && exit 1
kill -KILL "\$PPID"
EOF
chmod +x "$work/stopper/rmdir"
while read -r stop stop_at expected_status; do
    installed plain "$work/stopped/p-NOTFOUND" "$work/stopped/p-NOTFOUND/bin/absval"
    echo 0 >"$work/stopper/rmdir.calls"
    status=0
    { # without the shell's word of the kill
        (cd "$work/plain" && PATH=$work/stopper:$PATH STOP=$stop STOP_AT=$stop_at bash -c "$removal") \
            >"$work/removal.log" 2>&1 || status=$?
    } 2>/dev/null
    [ "$status" -eq "$expected_status" ] ||
        problem "the removal to $stop at folder $stop_at ended with status $status: $(cat "$work/removal.log")"
    removed plain "$work/stopped"
    holds "a removal to $stop at folder $stop_at, then run again" "$work/stopped"
done <<'EOF'
kill 1 137
kill 4 137
fail 7 1
EOF

# PREFIX: installs that fail half way: on a file written in part, as on a full disk (a limit
# on the size of a file cuts the program short), the same followed by an empty file of the
# user's where the install had yet to write one (a file cut short matches by its own bytes,
# and an empty one has none), and on a file where the install makes a folder.
cut_short() (
    trap '' XFSZ
    ulimit -f 100
    cd "$work/plain" && exec timeout 60 cmake --install build/install --prefix "$1"
)
emptied() {
    local status=0
    cut_short "$1" || status=$?
    mkdir -p "$1/share/doc/absval"
    : >"$1/share/doc/absval/README.md"
    return "$status"
}
blocked() {
    mkdir -p "$1/share"
    printf 'mine\n' >"$1/share/man"
    (cd "$work/plain" && exec timeout 60 cmake --install build/install --prefix "$1")
}
# Each failure, whether it is retried, and what stays of it: what the failed install made is
# recorded and goes with the removal, and a retry takes its files for its own, without a
# warning.
mkdir "$work/failed"
while read -r fault retry left; do
    prefix=$work/failed/$fault-$retry
    status=0
    "$fault" "$prefix" >"$work/install.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || problem "$fault: the install did not fail: $(cat "$work/install.log")"
    if [ "$retry" = retried ]; then
        installed plain "$prefix" "$prefix/bin/absval"
        ! grep -q 'is there already' "$work/install.log" ||
            problem "$fault: the retry took the failed install's files for the user's: $(cat "$work/install.log")"
    fi
    removed plain "$work/failed"
    # shellcheck disable=SC2086 # one word a path
    holds "$fault, $retry" "$work/failed" $left
    rm -rf "${prefix:?}"
done <<'EOF'
cut_short once
cut_short retried
blocked once blocked-once blocked-once/share blocked-once/share/man
emptied once emptied-once emptied-once/share emptied-once/share/doc emptied-once/share/doc/absval emptied-once/share/doc/absval/README.md
EOF

# A record cut short or changed, or of an earlier form (its heading without the fields, its
# checksum right): the removal refuses it, says why, and removes nothing.
mkdir "$work/cut"
record=$work/plain/build/install/install_record.txt
while read -r label edit; do
    installed plain "$work/cut/.local" "$work/cut/.local/bin/absval"
    cp "$record" "$work/record"
    before=$(listing "$work/cut")
    bash -c "$edit" -- "$record"
    if (cd "$work/plain" && bash -c "$removal") >"$work/removal.log" 2>&1; then
        problem "$label: the removal took the record"
    fi
    # CMake wraps an error's lines at blanks.
    grep -q 'does not read whole' <<<"$(tr -s ' \n' '  ' <"$work/removal.log")" ||
        problem "$label: the removal said: $(cat "$work/removal.log")"
    [ "$(listing "$work/cut")" = "$before" ] || problem "$label: the removal changed the prefix"
    cp "$work/record" "$record"
    removed plain "$work/cut"
done <<'EOF'
cut_in_half truncate -s $(($(stat -c %s "$1") / 2)) "$1"
end_dropped sed -i '$d' "$1"
entry_dropped sed -i 3d "$1"
path_changed sed -i 's|/bin/absval$|/bin/other|' "$1"
earlier_form body=$(sed -e '$d' -e '1s/: .*//' "$1") && printf '%s\nend %s\n' "$body" "$(printf '%s' "$body" | sha256sum | cut -d ' ' -f 1)" >"$1"
EOF

# The removal without the sources: with them gone, run from / by its absolute path, and with
# the sources and the build tree in them moved together.
sources_at() {
    mkdir -p "$1"
    tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}
mkdir -p "$work/moving/prefix"
sources_at "$work/moving/sources"
configured_from "$work/moving/sources" "$work/moving/build/install"
installed moving "$work/moving/prefix/P" "$work/moving/prefix/P/bin/absval"
rm -r "$work/moving/sources"
removed_by / "cmake -P '$work/moving/build/install/uninstall.cmake'" "$work/moving/prefix"
holds "the sources gone, removed from /" "$work/moving/prefix"
sources_at "$work/moving/tree"
configured_from "$work/moving/tree" "$work/moving/tree/build/install"
installed moving/tree "$work/moving/prefix/P" "$work/moving/prefix/P/bin/absval"
mv "$work/moving/tree" "$work/moving/moved"
removed moving/moved "$work/moving/prefix"
holds "the sources and build tree moved" "$work/moving/prefix"

if ((problems)); then
    echo "install: $problems problems"
    exit 1
fi
echo "install: installs to relative, absolute and . destinations, staged ones among them, ended and answered," \
    "and the guides' removal took away just what they made"
