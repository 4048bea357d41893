#!/usr/bin/env bash
# Checks the release files as a user meets them: the folder holds the release files that the
# package presets name (release/release-files.sh) and their checksums and records, and nothing
# else; each checksum verifies; each record is a Debian .buildinfo of its file, with its
# architecture, the packages that pack it and the environment. Each Linux archive unpacks into
# one folder with the expected files, the Windows zip holds its files at its top, and the
# program unpacked from each answers -15, started as its preset says on each of the oldest
# machines it is for (directly, under qemu on a named processor, under Wine); each Linux
# program is static and stripped. Each package passes lintian with no error and no warning and
# holds the expected files. The package that starts directly installs with dpkg, answers -15 as
# /usr/bin/absval, has that manual page found by man, and leaves none of its files once removed;
# the others are unpacked and their programs answer as their presets start them, with Debian's
# libraries of their architecture. A package's preinst refuses an ARMv5 or ARMv6 machine,
# naming a Linux archive of the release, and an ARMv4 one without it, and lets an ARMv7 or
# ARMv8 one install. Every program runs by its path, under a time limit. The manual page of
# each Linux file passes tests/page.sh against the program beside it. The Linux archives' files
# have the date of the changelog's top entry; the source release holds the sources a build
# needs and no build tree. A tool that fails is named as a problem. The package is installed
# only where no absval package is, and removed again however the check ends.
# Every problem found is named; any fails the check.
# Usage: tests/release/archives.sh [DIR]   (DIR: build/packages; as root, for dpkg; needs cmake,
# binutils, sha256sum, mingw-w64's objdump, wine, qemu-user-static with libc6 and libstdc++6
# of arm64 and armhf, lintian, man, dpkg-dev, and what tests/page.sh needs)
set -uo pipefail
# The tools' words, which the check reads, untranslated; UTF-8 for the Korean.
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:-$root/build/packages}" && pwd) || exit 1
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/../problems.sh"
# "PRESET FILE ARCHITECTURE LAUNCHERS" a line.
releases=$(bash "$root/release/release-files.sh") || exit 1
# The time of every file in the release files: the date of the changelog's top entry.
release_time=$(date -u -d "$(sed -n '/^ -- /{s/^ -- .*>  //p;q}' "$root/debian/changelog")" +%s) || exit 1

work=$(mktemp -d)
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
wine_session="$root/tests/wine-session.sh"
# A package this check installed goes again, and the Wine server stops, however the check
# ends. INT and TERM are caught too, rather than left to whether the shell runs the EXIT trap
# when a signal ends it: they clean up once, and end the check with 128 + the signal's
# number, as the signal would.
installed_by_check=0
cleanup() {
    [ -d "$WINEPREFIX" ] && sh "$wine_session" stop 2>/dev/null
    [ "$installed_by_check" -eq 1 ] && dpkg -r absval >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
for signal in INT TERM; do
    # shellcheck disable=SC2064 # the signal's number, now
    trap "trap '' INT TERM EXIT; cleanup; exit $((128 + $(kill -l "$signal")))" "$signal"
done


hex_of() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }

# Lines in byte order, joined by blanks.
sorted() { LC_ALL=C sort | paste -s -d ' ' -; }

# FILE: FILE is in $packages, its checksum file names it and verifies, and its record gives
# the same checksum and its size. Fails when FILE is missing.
verified() {
    local file=$1
    if [ ! -f "$packages/$file" ]; then
        problem "$file: missing from $packages"
        return 1
    fi
    if [ "$(sed -n 's/^[0-9a-f]\{64\}  //p' "$packages/$file.sha256" 2>/dev/null)" != "$file" ]; then
        problem "$file.sha256: missing, or it does not name $file"
    elif ! (cd "$packages" && sha256sum --check --status "$file.sha256"); then
        problem "$file: its checksum in $file.sha256 does not verify"
    fi
    if ! grep -q -x " $(cut -d ' ' -f 1 "$packages/$file.sha256") $(wc -c <"$packages/$file") $file" \
        "$packages/$file.buildinfo" 2>/dev/null; then
        problem "$file.buildinfo: missing, or it does not give the checksum and size of $file"
    fi
}

# FILE ARCHITECTURE PACKAGE...: FILE's record is a Debian .buildinfo that dpkg reads, with the
# fields deb-buildinfo(5) requires, in its order (Binary not for the source release), and the
# Environment, a package's with the build's origin and date (and what tainted it, if anything)
# as dpkg-genbuildinfo writes them: FILE, of ARCHITECTURE and the project's version, built on
# this host's architecture, in each checksum field its file and, for a binary file, then the
# source release it was built from, with the sums of coreutils, and among the
# packages its build had installed, each with its exact version, every PACKAGE; in its
# environment SOURCE_DATE_EPOCH, the release's time.
recorded() {
    local file=$1 architecture=$2 record="$packages/$1.buildinfo" fields expected source_line algorithm sum package
    shift 2
    [ -f "$record" ] || return # named by verified
    # shellcheck disable=SC2016 # perl's own variables
    if ! fields=$(perl -MDpkg::Control -MDpkg::Deps -e '
            my $record = Dpkg::Control->new(type => CTRL_FILE_BUILDINFO);
            $record->load($ARGV[0]) or die "no fields\n";
            my $installed = deps_parse($record->{"Installed-Build-Depends"})
                or die "no list of packages in Installed-Build-Depends\n";
            for my $package ($installed->get_deps()) {
                ($package->{relation} // "") eq "=" or die "$package has no exact version\n";
            }
            print join(" ", keys %$record), "\n";' "$record" 2>&1); then
        problem "$file.buildinfo: dpkg does not read it as a .buildinfo: $fields"
        return
    fi
    expected="Format Source Binary Architecture Version Checksums-Md5 Checksums-Sha1 Checksums-Sha256"
    expected+=" Build-Architecture Installed-Build-Depends Environment"
    [ "$architecture" != source ] || expected=${expected/ Binary/}
    if [[ $file == *.deb ]]; then
        expected=${expected/ Build-Architecture/ Build-Origin Build-Architecture Build-Date}
        fields=${fields/ Build-Tainted-By/}
    fi
    [ "$fields" = "$expected" ] || problem "$file.buildinfo: its fields are [$fields], expected [$expected]"
    for expected in "Format: 1.0" "Source: absval" "Architecture: $architecture" "Version: $version" \
        "Build-Architecture: $(dpkg --print-architecture)"; do
        grep -q -x -F "$expected" "$record" || problem "$file.buildinfo: no line '$expected'"
    done
    if [ "$architecture" != source ] && ! grep -q -x "Binary: absval" "$record"; then
        problem "$file.buildinfo: no line 'Binary: absval'"
    fi
    for algorithm in md5 sha1 sha256; do
        sum=$("${algorithm}sum" <"$packages/$file" | cut -d ' ' -f 1)
        expected=" $sum $(wc -c <"$packages/$file") $file"
        if [ "$architecture" != source ]; then # and the source release it was built from
            sum=$("${algorithm}sum" <"$packages/absval-$version.tar.gz" | cut -d ' ' -f 1)
            source_line=" $sum $(wc -c <"$packages/absval-$version.tar.gz") absval-$version.tar.gz"
            # After the file; in a package's record, dpkg-genbuildinfo's, first, as added.
            if [[ $file == *.deb ]]; then
                expected=$source_line$'\n'$expected
            else
                expected+=$'\n'$source_line
            fi
        fi
        [ "$(field_lines "Checksums-${algorithm^}" "$record")" = "$expected" ] ||
            problem "$file.buildinfo: its Checksums-${algorithm^} is not '$expected'"
    done
    for package in "$@"; do
        grep -q -E "^ $package(:[a-z0-9]+)? \(= " <<<"$(field_lines Installed-Build-Depends "$record")" ||
            problem "$file.buildinfo: Installed-Build-Depends does not name $package"
    done
    if field_lines Environment "$record" | grep -v -E '^ [A-Z_][A-Z0-9_]*="([^"\\]|\\.)*"$'; then
        problem "$file.buildinfo: these lines of Environment are not NAME=\"VALUE\""
    fi
    grep -q -x -F " SOURCE_DATE_EPOCH=\"$release_time\"" <<<"$(field_lines Environment "$record")" ||
        problem "$file.buildinfo: its Environment does not give SOURCE_DATE_EPOCH=\"$release_time\""
}

# FIELD RECORD: the lines that continue FIELD of RECORD.
field_lines() { awk -v field="$1:" '/^[^ ]/ { within = $1 == field; next } within' "$2"; }

# ARCHIVE NAME FILE...: verifies ARCHIVE and unpacks it into $work/NAME, which must then
# hold exactly the FILEs. Fails when the archive cannot be used at all.
unpack() {
    local archive=$1 name=$2
    shift 2
    verified "$archive" || return 1
    mkdir "$work/$name"
    if ! (cd "$work/$name" && cmake -E tar xf "$packages/$archive"); then
        problem "$archive: cannot be unpacked"
        return 1
    fi
    local holds expected
    holds=$(cd "$work/$name" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sorted)
    expected=$(printf '%s\n' "$@" | sorted)
    if [ "$holds" != "$expected" ]; then
        problem "$archive: wrong layout: it holds [$holds], expected [$expected]"
    fi
}

# LABEL EXPECTED DIR COMMAND...: runs COMMAND in DIR on the input -15, for at most 60 s and
# with no variable of the caller's but PATH and Wine's prefix; it must write EXPECTED (a file)
# on standard output, nothing on standard error, and exit with status 0.
answers() {
    local label=$1 expected=$2 dir=$3
    shift 3
    local status=0
    printf -- '-15\n' | (cd "$dir" && env -i PATH="$PATH" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all timeout 60 "$@") \
        >"$work/out" 2>"$work/err" || status=$?
    if [ "$status" -ne 0 ]; then
        problem "$label: exit status $status to -15, expected 0"
    fi
    if ! cmp -s "$expected" "$work/out"; then
        problem "$label: wrong answer to -15: [$(hex_of "$work/out")], expected [$(hex_of "$expected")]"
    fi
    if [ -s "$work/err" ]; then
        problem "$label: wrote to standard error: [$(hex_of "$work/err")]"
    fi
}

# LABEL PROGRAM: the Linux program, of any architecture, is static and has no symbol table.
static_and_stripped() {
    local headers sections
    if ! headers=$(readelf -l -d "$2" 2>&1) || ! sections=$(readelf -S "$2" 2>&1); then
        problem "$1: readelf cannot read it: $headers $sections"
        return
    fi
    if [[ $headers == *INTERP* || $headers == *NEEDED* ]]; then
        problem "$1: not statically linked"
    fi
    if [[ $sections == *.symtab* ]]; then
        problem "$1: not stripped of symbols"
    fi
}

# LABEL FILE: FILE, as unpacked, has the release's time.
dated() {
    local time
    time=$(stat -c %Y "$2")
    if [ "$time" != "$release_time" ]; then
        problem "$1: dated $(date -u -d "@$time" '+%F %T'), not as the changelog's top entry:" \
            "$(date -u -d "@$release_time" '+%F %T')"
    fi
}

# LABEL PAGE PROGRAM [LAUNCHER...]: the manual page's examples run as it says with the program.
page_holds() {
    local label=$1 report
    shift
    if ! report=$(bash "$root/tests/page.sh" "$@" 2>&1); then
        problem "$label: $report"
    fi
}

# PACKAGE: lintian reports no error and no warning, and the package holds the expected files.
deb_checked() {
    local report status=0 findings contents holds expected
    # Status 2: an error or warning found; 1, or a 2 with none (perl's death on ENOENT), is a
    # failure of lintian itself.
    report=$(lintian --fail-on error,warning "$packages/$1" 2>&1) || status=$?
    findings=$(grep -E '^[EW]: ' <<<"$report")
    if [ "$status" -eq 2 ] && [ -n "$findings" ]; then
        problem "$1: lintian reports: $findings"
    elif [ "$status" -ne 0 ]; then
        problem "$1: lintian failed with status $status: $report"
    fi
    if ! contents=$(dpkg-deb -c "$packages/$1" 2>&1); then
        problem "$1: dpkg-deb cannot list it: $contents"
        return
    fi
    holds=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sorted)
    expected=$(printf 'usr/%s\n' bin/absval share/man/man1/absval.1.gz \
        share/doc/absval/{README.md,README.ko.md,changelog.gz,copyright} | sorted)
    if [ "$holds" != "$expected" ]; then
        problem "$1: holds [$holds], expected [$expected]"
    fi
}

found=$(find "$packages" -mindepth 1 -maxdepth 1 -printf '%f\n' | sorted)
wanted=$(cut -d ' ' -f 2 <<<"$releases" | sed 'p; s/$/.sha256/p; s/sha256$/buildinfo/' | sorted)
if [ "$found" != "$wanted" ]; then
    problem "$packages holds [$found], expected [$wanted]"
fi

# The answer to -15 of the programs with UTF-8 texts: the Linux archives' and the packages'.
printf '정수를 입력하시오:입력한 수-15의 절댓값은15입니다\n' >"$work/utf8.expected"
# The same answer in code page 949, with the line feed written as CR LF: the Windows program's.
if ! sed 's/$/\r/' "$work/utf8.expected" | iconv -f UTF-8 -t CP949 >"$work/windows.expected"; then
    problem "iconv cannot spell the answer in CP949"
fi

# LABEL EXPECTED DIR PROGRAM LAUNCHER...: PROGRAM answers as answers() asks, started by each
# LAUNCHER (a command of words), or directly where none is given. Wine starts first in a new
# prefix, so that making it says nothing in the answer.
answers_on() {
    local label=$1 expected=$2 dir=$3 program=$4 launcher words
    shift 4
    (($#)) || set -- ''
    for launcher in "$@"; do
        read -r -a words <<<"$launcher"
        if [ "${words[0]:-}" = wine ] && [ ! -d "$WINEPREFIX" ]; then
            sh "$wine_session" start || problem "Wine did not start: $(cat "$WINEPREFIX/session.log")"
        fi
        answers "$label${launcher:+ under $launcher}" "$expected" "$dir" "${words[@]}" "$program"
    done
}

# ARCHIVE LAUNCHER...: a Linux archive.
linux_archive() {
    local archive=$1 name=${1%.tar.gz}
    shift
    if unpack "$archive" "$name" "$name/bin/absval" "$name/share/man/man1/absval.1" \
        "$name/README.md" "$name/README.ko.md" "$name/LICENSE"; then
        local dir="$work/$name/$name" launcher=()
        read -r -a launcher <<<"${1:-}"
        answers_on "$archive: bin/absval" "$work/utf8.expected" "$dir" bin/absval "$@"
        static_and_stripped "$archive: bin/absval" "$dir/bin/absval"
        dated "$archive: bin/absval" "$dir/bin/absval"
        page_holds "$archive: share/man/man1/absval.1" "$dir/share/man/man1/absval.1" "$dir/bin/absval" \
            "${launcher[@]}"
    fi
}

# ZIP LAUNCHER...: a Windows zip. It holds its files at the top, so that Explorer's Extract
# All, which unpacks into a new folder named after the zip, puts absval.exe right in it.
windows_zip() {
    local zip=$1 name=${1%.zip} program symbols imports
    shift
    unpack "$zip" "$name" absval.exe README.md README.ko.md LICENSE || return
    program="$work/$name/absval.exe"
    answers_on "$zip: absval.exe" "$work/windows.expected" "$work/$name" absval.exe "$@"
    if ! imports=$(cmake -D OBJDUMP=i686-w64-mingw32-objdump -D "PROGRAM=$program" \
        -P "$root/tests/windows-imports.cmake" 2>&1); then
        problem "$zip: absval.exe: $imports"
    fi
    if ! symbols=$(i686-w64-mingw32-objdump -t "$program" 2>&1); then
        problem "$zip: absval.exe: i686-w64-mingw32-objdump cannot read it: $symbols"
    elif [[ $symbols != *"no symbols"* ]]; then
        problem "$zip: absval.exe: not stripped of symbols"
    fi
}

# PACKAGE: installed by dpkg, it answers at its path, man finds its page there and shows it,
# its page's examples hold, and dpkg -r leaves none of its files. The program and page are the
# package's, whatever else is on PATH or MANPATH.
installed_deb() {
    local deb=$1 installed path found shown state
    if [ "$(id -u)" -ne 0 ]; then
        problem "$deb: installing it needs root"
        return
    elif state=$(dpkg-query -W -f='${db:Status-Status}' absval 2>/dev/null) &&
        [ "$state" != not-installed ] && [ "$state" != config-files ]; then
        # The check installs and removes a package of that name, which would take it away.
        problem "$deb: not installed, since an absval package is installed on this system already;" \
            "remove it, or run the check on a scratch system"
        return
    fi
    installed_by_check=1
    if ! dpkg -i "$packages/$deb" >"$work/dpkg.log" 2>&1; then
        problem "$deb: dpkg -i failed: $(cat "$work/dpkg.log")"
        return
    fi
    installed=$(dpkg -L absval)
    answers "$deb: /usr/bin/absval" "$work/utf8.expected" "$work" /usr/bin/absval
    found=$(man -w absval 2>&1)
    [ "$found" = /usr/share/man/man1/absval.1.gz ] || problem "$deb: man absval finds [$found], not the package's page"
    shown=$(MANWIDTH=80 man absval 2>&1)
    if ! grep -q -E '^ +absval +- ask for an integer' <<<"$shown"; then
        problem "$deb: man absval does not show the manual page"
    fi
    page_holds "$deb: its manual page" /usr/share/man/man1/absval.1.gz /usr/bin/absval
    dpkg -r absval >"$work/dpkg.log" 2>&1 || problem "$deb: dpkg -r failed: $(cat "$work/dpkg.log")"
    installed_by_check=0
    while read -r path; do
        # Folders such as /usr/share/man are shared; the package's own goes with it.
        if [ -e "$path" ] && { [ ! -d "$path" ] || [ "$path" = /usr/share/doc/absval ]; }; then
            problem "$deb: $path is left after dpkg -r"
        fi
    done <<<"$installed"
}

# PACKAGE LAUNCHER...: no system here starts a program of PACKAGE's architecture by itself:
# the package is unpacked, and its program started by each LAUNCHER, qemu, which loads it with
# the libraries of that architecture installed beside the host's.
unpacked_deb() {
    local deb=$1 dir="$work/${1%.deb}" launcher=()
    shift
    read -r -a launcher <<<"$1"
    mkdir "$dir"
    if ! dpkg-deb -x "$packages/$deb" "$dir"; then
        problem "$deb: cannot be unpacked"
        return
    fi
    answers_on "$deb: usr/bin/absval" "$work/utf8.expected" "$dir" usr/bin/absval "$@"
    page_holds "$deb: its manual page" "$dir/usr/share/man/man1/absval.1.gz" "$dir/usr/bin/absval" "${launcher[@]}"
}

# PACKAGE MACHINE EXPECTED-STATUS [ADVICE]: PACKAGE's preinst, unpacked into $work/control, run
# where `uname -m` prints MACHINE, exits with EXPECTED-STATUS; when it refuses, its message
# names a Linux archive of the release, or with ADVICE "none" names no file, since none runs
# there.
preinst_on() {
    local deb=$1 machine=$2 expected=$3 advice=${4:-archive} status=0 message named
    mkdir -p "$work/uname-$machine"
    printf '#!/bin/sh\necho %s\n' "$machine" >"$work/uname-$machine/uname"
    chmod +x "$work/uname-$machine/uname"
    message=$(PATH="$work/uname-$machine:$PATH" sh "$work/control/preinst" install 2>&1) || status=$?
    named=$(grep -o 'absval[-_][^ ]*\.[a-z]*' <<<"$message")
    if [ "$status" -ne "$expected" ]; then
        problem "$deb: preinst install on $machine exits with $status, expected $expected: $message"
    elif [ "$expected" -ne 0 ] && [ "$advice" = archive ] &&
        ! grep -q -x -F "$named" <<<"$linux_archives"; then
        problem "$deb: preinst refuses $machine without naming a Linux archive of the release: $message"
    elif [ "$advice" = none ] && [ -n "$named" ]; then
        problem "$deb: preinst names $named to $machine, which it does not run on: $message"
    fi
}

# PACKAGE LAUNCHER...: a Debian package.
debian_package() {
    local deb=$1
    shift
    deb_checked "$deb"
    if [ -z "${1:-}" ]; then
        installed_deb "$deb"
    else
        unpacked_deb "$deb" "$@"
    fi
    rm -rf "$work/control"
    if dpkg-deb -e "$packages/$deb" "$work/control" && [ -f "$work/control/preinst" ]; then
        preinst_on "$deb" armv4tl 1 none
        preinst_on "$deb" armv5tel 1
        preinst_on "$deb" armv6l 1
        preinst_on "$deb" armv7l 0
        preinst_on "$deb" aarch64 0
    fi
}

# ARCHIVE: the source release, the sources a build needs, and no build output or Git folder.
source_release() {
    local archive=$1 top=${1%.tar.gz} listed needed strays
    listed=$(tar -tzf "$packages/$archive") || problem "$archive: cannot be listed"
    for needed in CMakeLists.txt CMakePresets.json src/absval.cpp absval.1.in debian/changelog debian/control debian/rules \
        tests/driver/absval_test.cpp LICENSE; do
        grep -q -x -F "$top/$needed" <<<"$listed" || problem "$archive: $needed is missing"
    done
    strays=$(grep -v "^$top/" <<<"$listed"; grep -E "^$top/(build|\.git)(/|\$)" <<<"$listed")
    if [ -n "$strays" ]; then
        problem "$archive: holds what a source release does not: $strays"
    fi
}

linux_archives=$(awk '$2 ~ /\.tar\.gz$/ && $3 != "source" { print $2 }' <<<"$releases")
mapfile -t rows <<<"$releases"
for row in "${rows[@]}"; do
    read -r _ file architecture launchers <<<"$row"
    IFS=';' read -r -a machines <<<"$launchers"
    case $architecture:$file in
    *:*.deb)
        recorded "$file" "$architecture" dpkg dpkg-dev debhelper gzip file cmake
        verified "$file" && debian_package "$file" "${machines[@]}"
        ;;
    *:*.zip)
        recorded "$file" "$architecture" zip unzip cmake
        windows_zip "$file" "${machines[@]}"
        ;;
    source:*)
        recorded "$file" "$architecture" tar gzip cmake
        verified "$file" && source_release "$file"
        ;;
    *)
        recorded "$file" "$architecture" tar gzip cmake
        linux_archive "$file" "${machines[@]}"
        ;;
    esac
done

if ((problems)); then
    echo "archives: $problems problems"
    exit 1
fi
echo "archives: $(cut -d ' ' -f 2 <<<"$releases" | paste -s -d ' ' -) verified, unpacked or installed;" \
    "each program answered -15 on its machines"
