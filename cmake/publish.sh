#!/usr/bin/env bash
# Verifies a release file that has just been packed, and only then publishes it with its
# SHA-256 checksum and its record of what made it. Run by the packing (cmake/repack.cmake,
# cmake/source-release.cmake):
#   publish.sh ARCHIVE RELEASE_DIR BASE ENTRY [--program PATH TESTED STRIP OBJDUMP] [--tool FILE]...
# ARCHIVE (.tar.gz, .zip or .deb) must read back whole, and hold exactly ENTRY of the folder
# BASE with the same bytes and the modes the release gives (folders and programs 0755, other
# files 0644; owner root in a tar archive and a package); ENTRY "." is BASE's files alone, as
# the zip holds them. With --program, the program at PATH in the archive must be TESTED, the
# program whose tests passed, as STRIP strips it, whole and with no symbols. A package must
# have the Depends that dpkg-shlibdeps gives with the build's own binutils, and lintian, where
# it is installed, must find nothing. The record, ARCHIVE.buildinfo, gives its checksum and the
# version of each Debian package that holds one of the FILEs, the tools and libraries that fix
# its bytes (cmake/buildinfo.sh).
# The three files are written beside RELEASE_DIR's files in a folder of their own, checked,
# and moved in, the checksum last, so that a reader never sees a cut file or a checksum that
# verifies a file that was not checked. Any failure publishes nothing.
set -euo pipefail
export LC_ALL=C
archive=$1 release_dir=$2 base=$3 entry=$4
shift 4
program=() tools=()
while (($#)); do
    case $1 in
    --program) program=("$2" "$3" "$4" "$5") && shift 5 ;;
    --tool) tools+=("$2") && shift 2 ;;
    *) echo "publish: unknown argument $1" >&2 && exit 2 ;;
    esac
done
name=${archive##*/}
stage="$release_dir/.publish-$name"
work=$(mktemp -d)
cleanup() { rm -rf "$work" "$stage"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
    echo "publish: $name: $*" >&2
    exit 1
}

# The archive's entries as "MODE OWNER PATH", and the same for the staged tree.
listing="$work/listing" expected="$work/expected" unpacked="$work/unpacked"
mkdir "$unpacked"
tar_listing() { sed -E 's#^([^ ]+) ([^ ]+) +[^ ]+ [^ ]+ [^ ]+ (\./)?(.*[^/])/?$#\1 \2 \4#'; }
case $name in
*.tar.gz)
    gzip -t "$archive" || fail "gzip cannot read it back"
    tar --quoting-style=literal -tvzf "$archive" | tar_listing >"$listing" || fail "tar cannot list it"
    tar -xzf "$archive" -C "$unpacked" || fail "tar cannot unpack it"
    ;;
*.zip)
    unzip -tq "$archive" >/dev/null || fail "unzip cannot read it back"
    # zip records no owner, and the zip holds no folders.
    unzip -Z "$archive" | sed -En 's/^(-[^ ]+) +([^ ]+ +){7}(.*)$/\1 - \3/p' >"$listing" ||
        fail "unzip cannot list it"
    unzip -q "$archive" -d "$unpacked" || fail "unzip cannot unpack it"
    ;;
*.deb)
    dpkg-deb --info "$archive" >/dev/null || fail "dpkg-deb cannot read its control part"
    dpkg-deb --contents "$archive" | tar_listing >"$listing" || fail "dpkg-deb cannot list it"
    dpkg-deb -x "$archive" "$unpacked" || fail "dpkg-deb cannot unpack it"
    dpkg-deb --ctrl-tarfile "$archive" | tar -tv | tar_listing >"$work/control" || fail "dpkg-deb cannot list its control part"
    if grep -v -E '^(d[^ ]+ root/root \.|-rw-r--r-- root/root (control|md5sums)|-rwxr-xr-x root/root (pre|post)(inst|rm))$' \
        "$work/control"; then
        fail "its control part holds these entries, or with other modes or owners"
    fi
    ;;
*) fail "not a release file this script knows" ;;
esac
if [ "$entry" = . ]; then
    (cd "$base" && find . -mindepth 1 -type f -printf '%M - %P\n') >"$expected"
else
    (cd "$base" && find "$entry" -printf '%M root/root %p\n') >"$expected"
fi
sort -o "$listing" "$listing"
sort -o "$expected" "$expected"
# The modes the release gives, whatever the staged tree was made with.
sed -E -i 's/^d[^ ]+/drwxr-xr-x/; s/^-..[xs][^ ]+/-rwxr-xr-x/; s/^-..-[^ ]+/-rw-r--r--/' "$expected"
if ! diff -u "$expected" "$listing" >"$work/diff"; then
    fail "its entries are not the staged files with the release's modes and owner:$(printf '\n')$(cat "$work/diff")"
fi
diff -r "$base/$entry" "$unpacked/$entry" >"$work/diff" || fail "its files differ from the staged ones: $(cat "$work/diff")"

if ((${#program[@]})); then
    packed="$unpacked/${program[0]}" reference="$work/reference"
    cp "${program[1]}" "$reference"
    "${program[2]}" "$reference" || fail "${program[2]} cannot strip ${program[1]}"
    cmp -s "$reference" "$packed" || fail "${program[0]} is not ${program[1]}, whose tests passed, stripped"
    # Whole: every section's bytes lie inside the file.
    size=$(wc -c <"$packed")
    if ! "${program[3]}" -h "$packed" >"$work/sections" 2>"$work/error" || [ -s "$work/error" ]; then
        fail "${program[3]} cannot read ${program[0]}: $(cat "$work/error")"
    fi
    while read -r index _ length _ _ offset _; do
        [[ $index =~ ^[0-9]+$ ]] || continue
        read -r flags
        if [[ $flags == *CONTENTS* ]] && ((0x$offset + 0x$length > size)); then
            fail "${program[0]} is cut short"
        fi
    done <"$work/sections"
    "${program[3]}" -t "$packed" | grep -q -x 'no symbols' || fail "${program[0]} is not stripped"
fi
if [[ $name == *.deb ]]; then
    # Depends as dpkg-shlibdeps gives it again, with the build's own binutils first on the PATH.
    mkdir -p "$work/shlibdeps/debian"
    touch "$work/shlibdeps/debian/control"
    depends=$(cd "$work/shlibdeps" && PATH="$(dirname "${program[3]}"):$PATH" dpkg-shlibdeps -O "$packed" 2>/dev/null) ||
        fail "dpkg-shlibdeps cannot read ${program[0]}"
    [ "${depends#shlibs:Depends=}" = "$(dpkg-deb --field "$archive" Depends)" ] ||
        fail "its Depends is not ${depends#shlibs:Depends=}"
    if command -v lintian >/dev/null; then
        # lintian exits with 2 when it finds something at these levels, 1 when it fails itself.
        report=$(lintian --fail-on error,warning "$archive" 2>&1) || fail "lintian: $report"
    fi
fi

mkdir -p "$release_dir"
mkdir "$stage"
cp "$archive" "$stage/$name"
cmp -s "$archive" "$stage/$name" || fail "copying it into $release_dir failed"
sum=$(sha256sum <"$stage/$name" | cut -d' ' -f1)
list=()
for tool in "${tools[@]}"; do list+=(--tool "$tool"); done
bash "$(dirname "$0")/buildinfo.sh" "$stage/$name" --sha256 "$sum" --environment "${ABSVAL_BUILD_ENVIRONMENT:-}" "${list[@]}" >"$stage/$name.buildinfo" ||
    fail "its record cannot be made"
echo "$sum  $name" >"$stage/$name.sha256"
(cd "$stage" && sha256sum --status -c "$name.sha256") || fail "its checksum does not verify"
mv -f "$stage/$name" "$stage/$name.buildinfo" "$release_dir/"
mv -f "$stage/$name.sha256" "$release_dir/"
echo "publish: $release_dir/$name, its .sha256 and .buildinfo"
