#!/usr/bin/env bash
# The release step (the target release): makes one release file in a
# folder of its own, checks it, tests the program and the manual page unpacked from it, and
# publishes exactly those bytes in the release folder with their SHA-256 checksum and their
# record. It holds a lock on the build tree and one on the release folder from start to end, so
# a second release step into either waits; it alone writes there.
#   release.sh REQUEST
# REQUEST and the settings it leads to have "KEY=VALUE" lines (CMakeLists.txt's
# absval_release, tests/CMakeLists.txt); a KEY given more than once is a list. The REQUEST:
#   release_dir tree name  the release folder, the build tree, the release file's name
#   version architecture   the project's version, and the architecture the tree is for
#   build                  the settings of the tree that makes the file, the source release's
#                          own; none for a binary file, which is built from the source release
#                          published in the release folder (with a .sha256 that verifies it,
#                          unless it is untested), unpacked, in a tree of its own configured by
#                          the package preset that names the file, in an environment of its
#                          own with each keep, and whose record names the source release
#   keep                   NAME=VALUE, an environment variable kept for the build and its record
#   untested               set where the tree packs untested (ABSVAL_PACK_UNTESTED), to
#                          compare a rebuild's bytes: such a file gets its record and no
#                          checksum, and is not published
# The settings of the tree that makes the file:
#   name                   the file's name
#   version architecture   the project's version, and the file's Debian architecture ("source"
#                          for the source release), which its name, its program's machine,
#                          its manual page and a package's fields must give
#   environment            the build's environment, for the record (cmake/environment.cmake)
#   make                   the command, a word per line, that makes the file in the folder
#                          @OUT@ (from the source release @SOURCE@, for a package's record)
#   record                 the script that writes the record (release/buildinfo.sh); a
#                          package's is the .buildinfo dpkg-buildpackage writes beside it
#   staged entry           what the file holds: ENTRY of the folder STAGED ("." its files alone,
#                          as the zip holds them)
#   target                 a target the tree builds before the file is made: the program, and
#                          what tests it (a package's program is built by dpkg-buildpackage)
#   program built strip epoch objdump  the program in the file, which must be BUILT as STRIP
#                          strips it at the time EPOCH (a package's: the staged one, dh_strip's)
#   page                   the manual page in the file
#   launcher               a command that starts the program on one of the oldest machines
#                          the file is for; none where it starts directly
#   driver driver_arg      the test run: the driver's command and its options, and its
#                          arguments, before the program; none where the file is untested
#   page_check page_launcher  the manual page's check (tests/page.sh), and its launcher
#   wineprefix wine_session   for Wine, its prefix and the script that starts and stops it
#   tool                   a file whose Debian package the record names
# The file must read back whole and hold exactly the staged files with the modes a release
# gives (folders and programs 0755, other files 0644; owner root in a tar archive and a
# package); its name, its program and its page must be of its version and architecture; a
# package must have the Depends that dpkg-shlibdeps gives and pass lintian. Its record, which
# names the tools that test it too, and its checksum are then made, and the three are staged
# in a work folder inside the release folder, .release-work.XXXXXX, on its own file system,
# and checked there, so that a full disk fails before anything published is touched. Then, in
# an environment of its own, the program must answer -15 alike on every machine the file is
# for, and the test run must run every test the driver lists and pass them all; a test skipped
# fails it. The source release must build, unpacked, and pass its tests (the dev workflow).
# Publishing then removes the old checksum and renames the three into place, in that order, so
# that a stop at any moment leaves the old files, the new ones, or a file without its checksum,
# which the next release step of that file removes before anything else, with the work folders
# of ended steps. Any failure publishes nothing. An untested file goes only into a release
# folder that holds no published file (none with a .sha256), which it leaves so.
set -euo pipefail
export LC_ALL=C
# Nothing of the caller's that would change how the packers (tar, gzip, zip, unzip) work or
# what they write: their default options, and tar's archive.
unset TAR_OPTIONS TAPE POSIXLY_CORRECT GZIP ZIPOPT ZIP UNZIP UNZIPOPT ZIPINFO ZIPINFOOPT
tools=() make=() targets=() driver=() driver_arg=() page_launcher=() launchers=() keep=()
build='' release_dir='' tree='' name='' version='' architecture='' environment='' record='' staged='' entry='' program='' built=''
strip='' epoch='' objdump='' page='' page_check='' wineprefix='' wine_session='' untested=''
read_settings() {
    local line key value
    while IFS= read -r line; do
        key=${line%%=*} value=${line#*=}
        case $key in
        build | release_dir | tree | name | version | architecture | environment | record | staged | entry | program | built | \
            strip | epoch | objdump | page | page_check | wineprefix | wine_session | untested) printf -v "$key" '%s' "$value" ;;
        tool) tools+=(--tool "$value") ;;
        keep) keep+=("$value") ;;
        make) make+=("$value") ;;
        target) targets+=("$value") ;;
        driver) driver+=("$value") ;;
        driver_arg) driver_arg+=("$value") ;;
        page_launcher) page_launcher+=("$value") ;;
        launcher) launchers+=("$value") ;;
        *) echo "release: unknown setting $key in $1" >&2 && exit 2 ;;
        esac
    done <"$1"
}
read_settings "$1"
fail() {
    echo "release: $name: $*" >&2
    exit 1
}
# The first line of the build's LOG that names an error or a failure, and its last lines.
first_error() {
    grep -m 1 -i -E 'error|fail' "$1" || true
    tail -n 20 "$1"
}

# Lock the tree, then the folder, always in that order.
exec {tree_lock}>"$tree/release.lock"
flock -n "$tree_lock" || {
    echo "release: another release step runs in $tree: waiting for it to end"
    flock "$tree_lock"
}
mkdir -p -- "$release_dir" || fail "the release folder $release_dir cannot be made"
exec {folder_lock}<"$release_dir"
flock -n "$folder_lock" || {
    echo "release: another release step publishes in $release_dir: waiting for it to end"
    flock "$folder_lock"
}
if [ -n "$untested" ]; then
    published_files=("$release_dir"/*.sha256)
    [ ! -e "${published_files[0]}" ] ||
        fail "an untested file goes into no folder that holds published files, as $release_dir does; nothing was made"
fi
# The work folders of earlier steps in this tree and in this folder, which ended, orphans too:
# they held the locks.
rm -rf -- "$tree"/release-work.* "$release_dir"/.release-work.*
published="$release_dir/$name"
if [ ! -e "$published.sha256" ]; then # a file an earlier step left without its checksum
    rm -f -- "$published" "$published.buildinfo" || fail "the unchecked $published cannot be removed"
fi

work=$(mktemp -d "$tree/release-work.XXXXXX")
staging=''
cleanup() {
    if [ -n "$wine_session" ]; then WINEPREFIX=$wineprefix sh "$wine_session" stop || true; fi
    rm -rf -- "$work" ${staging:+"$staging"}
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
out="$work/out" unpacked="$work/unpacked"
mkdir "$out" "$unpacked" "$work/home"
# An environment of the step's own: none of the caller's settings, locale or test settings.
clean=(env -i "PATH=$PATH" "HOME=$work/home" LC_ALL=C.UTF-8)

maker=() source_record=()
if [ -z "$build" ]; then
    # From the published source release, unpacked, in a tree of its own: its preset alone.
    source_release=absval-$version.tar.gz
    [ -f "$release_dir/$source_release" ] ||
        fail "it is built from the source release $source_release, which $release_dir lacks: make that first (the workflow package-source)"
    cp -- "$release_dir/$source_release" "$work/" || fail "the source release $source_release cannot be copied"
    if [ -z "$untested" ] || [ -e "$release_dir/$source_release.sha256" ]; then
        (cd "$work" && sha256sum --status -c "$release_dir/$source_release.sha256") ||
            fail "the source release $source_release in $release_dir is not published: no .sha256 verifies it"
    fi
    mkdir "$work/source"
    tar -xzf "$work/$source_release" -C "$work/source" || fail "tar cannot unpack the source release $source_release"
    sources="$work/source/absval-$version"
    [ -d "$sources" ] || fail "the source release $source_release unpacks no folder absval-$version"
    (cd "$sources" && "${clean[@]}" bash release/release-files.sh) >"$work/release-files" 2>&1 ||
        fail "the source release $source_release lists no release files: $(tail -n 5 "$work/release-files")"
    awk -v name="$name" '$2 == name { print $1, $3 }' "$work/release-files" >"$work/preset"
    read -r preset preset_architecture <"$work/preset" ||
        fail "no package preset of the source release $source_release makes $name"
    [ "$preset_architecture" = "$architecture" ] ||
        fail "this tree is for $architecture, but $name, which the preset $preset makes, is for $preset_architecture"
    # COMMAND...: a step of the build, in the step's environment.
    build_step() {
        "${clean[@]}" "$@" </dev/null >>"$work/build.log" 2>&1 ||
            fail "its build from $source_release with the preset $preset alone fails: $(first_error "$work/build.log")"
    }
    configure=(cmake --preset "$preset" -S "$sources" -B "$work/build")
    [ -z "$untested" ] || configure+=(-DBUILD_TESTING=OFF -DABSVAL_PACK_UNTESTED=ON)
    build_step "${keep[@]}" "${configure[@]}"
    read_settings "$work/build/release-build.txt"
    if ((${#targets[@]})); then
        build_step cmake --build "$work/build" --parallel "$(nproc)" --target "${targets[@]}"
    fi
    maker=("${clean[@]}")
    source_record=(--source "$work/$source_release")
else
    read_settings "$build"
fi
[ -n "$untested" ] || [ "$architecture" = source ] || ((${#driver[@]})) ||
    fail "its tree names no test run, which every published program must pass"

make=("${make[@]//@OUT@/$out}")
make=("${make[@]//@SOURCE@/${source_record[1]-}}")
"${maker[@]}" "${make[@]}" </dev/null >"$work/make.log" 2>&1 || fail "packing it failed: $(tail -n 20 "$work/make.log")"
file="$out/$name"
if [ ! -f "$file" ] || [ -L "$file" ]; then
    fail "the packing made no $name: $(tail -n 20 "$work/make.log")"
fi
staged=${staged//@OUT@/$out}

# The file's entries as "MODE OWNER PATH", and the same for the staged tree.
listing="$work/listing" expected="$work/expected"
tar_listing() { sed -E 's#^([^ ]+) ([^ ]+) +[^ ]+ [^ ]+ [^ ]+ (\./)?(.*[^/])/?$#\1 \2 \4#'; }
case $name in
*.tar.gz)
    gzip -t "$file" || fail "gzip cannot read it back"
    tar --quoting-style=literal -tvzf "$file" | tar_listing >"$listing" || fail "tar cannot list it"
    tar -xzf "$file" -C "$unpacked" || fail "tar cannot unpack it"
    ;;
*.zip)
    unzip -tq "$file" >/dev/null || fail "unzip cannot read it back"
    # zip records no owner, and the zip holds no folders.
    unzip -Z "$file" | sed -En 's/^(-[^ ]+) +([^ ]+ +){7}(.*)$/\1 - \3/p' >"$listing" || fail "unzip cannot list it"
    unzip -q "$file" -d "$unpacked" || fail "unzip cannot unpack it"
    ;;
*.deb)
    dpkg-deb --info "$file" >/dev/null || fail "dpkg-deb cannot read its control part"
    # Its top folder, as dpkg-deb packs it, is no staged file.
    dpkg-deb --contents "$file" | tar_listing | sed '\#^drwxr-xr-x root/root \.$#d' >"$listing" ||
        fail "dpkg-deb cannot list it"
    dpkg-deb -x "$file" "$unpacked" || fail "dpkg-deb cannot unpack it"
    dpkg-deb --ctrl-tarfile "$file" | tar -tv | tar_listing >"$work/control" || fail "dpkg-deb cannot list its control part"
    if grep -v -E '^(d[^ ]+ root/root \.|-rw-r--r-- root/root (control|md5sums)|-rwxr-xr-x root/root (pre|post)(inst|rm))$' \
        "$work/control"; then
        fail "its control part holds these entries, or with other modes or owners"
    fi
    ;;
*) fail "not a release file this script knows" ;;
esac
if [ "$entry" = . ]; then
    (cd "$staged" && find . -mindepth 1 -type f -printf '%M - %P\n') >"$expected"
else
    (cd "$staged" && find "$entry" -printf '%M root/root %p\n') >"$expected"
fi
sort -o "$listing" "$listing"
sort -o "$expected" "$expected"
# The modes the release gives, whatever the staged tree was made with.
sed -E -i 's/^d[^ ]+/drwxr-xr-x/; s/^-..[xs][^ ]+/-rwxr-xr-x/; s/^-..-[^ ]+/-rw-r--r--/' "$expected"
diff -u "$expected" "$listing" >"$work/diff" ||
    fail "its entries are not the staged files with the release's modes and owner:"$'\n'"$(cat "$work/diff")"
diff -r "$staged/$entry" "$unpacked/$entry" >"$work/diff" || fail "its files differ from the staged ones: $(cat "$work/diff")"

# Name and contents agree: the name the project gives a file of its version and architecture;
# the program's machine, as objdump gives its file format (and an ARM program's float ABI), and
# a Windows program's version; the page's version; a package's own name, version and
# architecture.
machine='' float=''
case $architecture in
source) system='' ;;
amd64) system=Linux-x86_64 machine=elf64-x86-64 ;;
arm64) system=Linux-aarch64 machine=elf64-littleaarch64 ;;
armel) system=Linux-arm machine=elf32-littlearm float='[soft-float ABI]' ;;
armhf) system='' machine=elf32-littlearm float='[hard-float ABI]' ;; # a package alone
riscv64) system=Linux-riscv64 machine=elf64-littleriscv ;;
windows-i386) system=win32 machine=pei-i386 ;;
*) fail "no release file is for the architecture $architecture" ;;
esac
case $name in
*.deb) named=absval_${version}_$architecture.deb ;;
*.zip) named=absval-$version-$system.zip ;;
*) named=absval-$version${system:+-$system}.tar.gz ;;
esac
[ -n "$system" ] || [ "$architecture" = source ] || [[ $name == *.deb ]] || fail "no archive is for $architecture"
[ "$name" = "$named" ] || fail "a file of absval $version for $architecture is named $named"
if [[ $name == *.deb ]]; then
    for field in Package=absval Version="$version" Architecture="$architecture"; do
        value=$(dpkg-deb --field "$file" "${field%%=*}") || fail "dpkg-deb cannot read its ${field%%=*} field"
        [ "$value" = "${field#*=}" ] || fail "its ${field%%=*} field is '$value', not ${field#*=}"
    done
fi
if [ -n "$page" ]; then
    gzip -dcf -- "$unpacked/$page" >"$work/page" || fail "its manual page $page cannot be read"
    IFS= read -r title <"$work/page" || fail "its manual page $page is empty"
    [[ $title == ".TH ABSVAL 1 "*" \"absval $version\" "* ]] || fail "its manual page is not absval $version's: $title"
fi

if [ -n "$program" ]; then
    packed="$unpacked/$program" reference="$work/reference"
    header=$("$objdump" -p "$packed" 2>&1) || fail "$objdump cannot read the header of $program: $header"
    if [[ $header != *"file format $machine"* || $header != *"$float"* ]]; then
        fail "its program is not for $architecture (file format $machine${float:+ $float}): $(grep -E 'file format|flags' <<<"$header")"
    fi
    if [[ $machine == pei-* ]]; then # a Windows program's version is in its version resource
        resource=$("${objdump%objdump}strings" -e l -n 3 "$packed") || fail "the strings of $program cannot be read"
        for key in FileVersion ProductVersion; do
            value=$(awk -v key="$key" 'found { print; exit } $0 == key { found = 1 }' <<<"$resource")
            [ "$value" = "$version" ] || fail "its program's $key is '$value', not $version"
        done
    fi
    if [ -n "$built" ]; then # a package's program is built, and stripped, by debhelper
        cp -- "$built" "$reference" || fail "$built cannot be copied"
        # As the install strips it, at the release's time, which a Windows program's header holds.
        SOURCE_DATE_EPOCH=$epoch "$strip" "$reference" || fail "$strip cannot strip $built"
        cmp -s "$reference" "$packed" || fail "$program is not $built stripped"
    fi
    # Whole: every section's bytes lie inside the file.
    size=$(wc -c <"$packed")
    if ! "$objdump" -h "$packed" >"$work/sections" 2>"$work/error" || [ -s "$work/error" ]; then
        fail "$objdump cannot read $program: $(cat "$work/error")"
    fi
    while read -r index _ length _ _ offset _; do
        [[ $index =~ ^[0-9]+$ ]] || continue
        read -r flags
        if [[ $flags == *CONTENTS* ]] && ((0x$offset + 0x$length > size)); then
            fail "$program is cut short"
        fi
    done <"$work/sections"
    symbols=$("$objdump" -t "$packed") || fail "$objdump cannot list the symbols of $program"
    grep -q -x 'no symbols' <<<"$symbols" || fail "$program is not stripped"
fi
if [[ $name == *.deb ]]; then
    # Depends as dpkg-shlibdeps gives it again, with the build's own binutils first on the PATH.
    mkdir -p "$work/shlibdeps/debian"
    touch "$work/shlibdeps/debian/control"
    depends=$(cd "$work/shlibdeps" && PATH="$(dirname "$objdump"):$PATH" dpkg-shlibdeps -O "$packed" 2>/dev/null) ||
        fail "dpkg-shlibdeps cannot read $program"
    [ "${depends#shlibs:Depends=}" = "$(dpkg-deb --field "$file" Depends)" ] ||
        fail "its Depends is not ${depends#shlibs:Depends=}"
    # lintian exits with 2 when it finds something at these levels, 1 when it fails itself.
    report=$(lintian --fail-on error,warning "$file" 2>&1) ||
        fail "lintian: $(grep -v 'running with root privileges is not recommended' <<<"$report")"
fi

# The record's checksums are CMake's, or a package's dpkg-genbuildinfo's; its SHA-256 must be
# sha256sum's.
sum=$(sha256sum <"$file" | cut -d' ' -f1)
[[ $sum =~ ^[0-9a-f]{64}$ ]] || fail "sha256sum gives no SHA-256 of it"
if [[ $name == *.deb ]]; then
    mv -f -T -- "${file%.deb}.buildinfo" "$out/$name.buildinfo" || fail "dpkg-buildpackage made no record of it"
else
    # It names the tools that run the tests too: each machine's, and the page check's.
    checkers=()
    if ((${#driver[@]})); then
        for launcher in "${launchers[@]}"; do
            read -r -a words <<<"$launcher"
            checkers+=("${words[@]:0:1}")
        done
        [ -z "$page" ] || checkers+=(mandoc tmux)
    fi
    for checker in "${checkers[@]}"; do
        path=$(command -v "$checker") || fail "no $checker, which tested it, on the PATH"
        tools+=(--tool "$path")
    done
    bash "$record" "$file" --architecture "$architecture" --environment "$environment" \
        "${source_record[@]}" "${tools[@]}" >"$out/$name.buildinfo" || fail "its record cannot be made"
fi
checksums=$(sed -n '/^Checksums-Sha256:$/,/^[^ ]/p' "$out/$name.buildinfo")
grep -q -x -F " $sum $(wc -c <"$file") $name" <<<"$checksums" ||
    fail "its record does not give the SHA-256 $sum that sha256sum gives"
echo "$sum  $name" >"$out/$name.sha256"

# Staged on the release folder's file system, and checked there.
staging=$(mktemp -d "$release_dir/.release-work.XXXXXX") || fail "no work folder can be made in $release_dir"
parts=("$name" "$name.buildinfo")
[ -n "$untested" ] || parts+=("$name.sha256")
for part in "${parts[@]}"; do
    if ! cp -- "$out/$part" "$staging/$part" 2>"$work/error" || ! chmod 644 "$staging/$part" ||
        ! cmp -s "$out/$part" "$staging/$part"; then
        fail "$part cannot be staged in $release_dir, so nothing was published: $(cat "$work/error")"
    fi
done
(cd "$staging" && sha256sum --status -c "$out/$name.sha256") || fail "it was changed on its way into $release_dir"

# The tests, in the step's own environment.
if ((${#driver[@]})); then
    if [ -n "$wine_session" ]; then
        clean+=("WINEPREFIX=$wineprefix" WINEDEBUG=-all)
        # Its server outlives the step, and must not hold the locks.
        "${clean[@]}" sh "$wine_session" start {tree_lock}>&- {folder_lock}<&- || fail "Wine cannot start in $wineprefix"
    fi
    # First, a check of moments: the same answer on each machine, with nothing on standard error.
    ((${#launchers[@]})) || launchers=('')
    for launcher in "${launchers[@]}"; do
        read -r -a words <<<"$launcher"
        status=0
        printf -- '-15\n' | "${clean[@]}" timeout 60 "${words[@]}" "$packed" >"$work/answer" 2>"$work/error" || status=$?
        ((status == 0)) || fail "its program exits with $status to -15${launcher:+ under $launcher}: $(cat "$work/error")"
        [ ! -s "$work/error" ] || fail "its program writes to standard error${launcher:+ under $launcher}: $(cat "$work/error")"
        [ -s "$work/answer" ] || fail "its program answers nothing to -15${launcher:+ under $launcher}"
        if [ -f "$work/first-answer" ] && ! cmp -s "$work/first-answer" "$work/answer"; then
            fail "its program answers -15 otherwise under $launcher than under ${launchers[0]}"
        fi
        mv -f -- "$work/answer" "$work/first-answer"
    done
    "${clean[@]}" "${driver[@]}" --gtest_list_tests "${driver_arg[@]}" "$packed" >"$work/list" 2>&1 ||
        fail "the test driver cannot list its tests: $(tail -n 20 "$work/list")"
    listed=$(tr -d '\r' <"$work/list" | grep -c '^  ') || fail "the test driver lists no test"
    status=0
    "${clean[@]}" "${driver[@]}" --gtest_color=no "${driver_arg[@]}" "$packed" >"$work/tests.log" 2>&1 || status=$?
    summary=$(tr -d '\r' <"$work/tests.log" | grep -E '^\[ *(=+|PASSED|SKIPPED|FAILED) *\] [0-9]+ tests?[ ,.]') || true
    plural=$( ((listed == 1)) || echo s)
    if ((status != 0)) || [[ $summary != *"[==========] $listed test$plural from "*" ran."* ]] ||
        [[ $summary != *"[  PASSED  ] $listed test$plural."* ]]; then
        fail "its program did not pass all $listed tests (status $status):"$'\n'"$(tr -d '\r' <"$work/tests.log" |
            grep -E '^\[ *(FAILED|SKIPPED|=+|PASSED) *\]' | tail -n 20)"
    fi
    if [ -n "$page" ]; then
        "${clean[@]}" bash "$page_check" "$unpacked/$page" "$packed" "${page_launcher[@]}" \
            >"$work/page.log" 2>&1 || fail "its manual page did not pass its check: $(tail -n 20 "$work/page.log")"
    fi
fi

# The source release, unpacked, builds and passes its tests.
if [ "$architecture" = source ] && [ -z "$untested" ]; then
    (cd "$unpacked/$entry" && "${clean[@]}" CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" cmake --workflow --preset dev) \
        </dev/null >"$work/build.log" 2>&1 || fail "a build from it, unpacked, fails: $(first_error "$work/build.log")"
fi

rm -f -- "$published.sha256" || fail "the old $published.sha256 cannot be removed"
for part in "${parts[@]}"; do
    mv -f -T -- "$staging/$part" "$release_dir/$part" || fail "$part cannot be moved into $release_dir"
done
if [ -n "$untested" ]; then
    echo "release: made $published, untested, with its .buildinfo and no .sha256: nothing was published"
elif ((${#driver[@]})); then
    machines=$(printf '%s, ' "${launchers[@]}")
    machines=${machines%, }
    echo "release: published $published with its .sha256 and .buildinfo, its program unpacked from it having" \
        "passed all $listed tests${page:+, its manual page its check,} and answered -15 alike${machines:+ under $machines}"
else
    echo "release: published $published with its .sha256 and .buildinfo"
fi
