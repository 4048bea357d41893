#!/usr/bin/env bash
# Writes to standard output the record of the release file FILE, in the form of a Debian
# .buildinfo: its checksum, and the version of each Debian package that holds one of the
# TOOLs, the tools and libraries that fix its bytes, or one of the packers of FILE's kind.
#   buildinfo.sh FILE [--tool TOOL]...
# Run by cmake/publish.sh on the copy it publishes.
set -euo pipefail
export LC_ALL=C
release_file=$1
shift
name=${release_file##*/} tools=()
while (($#)); do
    case $1 in
    --tool) tools+=("$2") && shift 2 ;;
    *) echo "buildinfo: unknown argument $1" >&2 && exit 2 ;;
    esac
done

# shellcheck disable=SC2016 # dpkg-query's fields are its own
packages() {
    local file path owners
    for file in "$@"; do
        path=$(readlink -f "$file")
        # Debian 12 holds some of its programs at /bin, reached as /usr/bin.
        if owners=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "${path#/usr}" 2>/dev/null); then
            grep -v '^diversion' <<<"$owners" | sed 's/: .*//; s/, /\n/g' |
                xargs dpkg-query -W -f '${binary:Package} (= ${Version})\n'
        else
            echo "$path (in no Debian package)"
        fi
    done | sort -u | sed '$!s/$/,/; s/^/ /'
}

sum=$(sha256sum <"$release_file" | cut -d' ' -f1)
if command -v dpkg-query >/dev/null; then
    case $name in
    *.tar.gz) packers=(tar gzip) ;;
    *.zip) packers=(zip) ;;
    *.deb) packers=(dpkg-deb dpkg-shlibdeps objdump) ;;
    esac
    for packer in "${packers[@]}"; do
        path=$(command -v "$packer") || { echo "buildinfo: no $packer on the PATH" >&2 && exit 1; }
        tools+=("$path")
    done
    build_depends=$(packages "${tools[@]}")
else
    build_depends=" (no dpkg: the versions are not known)"
fi
cat <<END
Format: 1.0
Source: absval
Checksums-Sha256:
 $sum $(wc -c <"$release_file") $name
Build-Architecture: $(dpkg --print-architecture 2>/dev/null || uname -m)
Installed-Build-Depends:
$build_depends
END
