#!/usr/bin/env bash
# Writes to standard output the record of the release file FILE, an archive, the zip or the
# source release (a package's is dpkg-genbuildinfo's), as a Debian .buildinfo
# (deb-buildinfo(5)): what FILE is (its Debian architecture ARCHITECTURE, "source" for the
# source release, and its version), its checksums and, after them, those of the source release
# SOURCE it was built from, the version of each Debian package that holds one of the TOOLs or
# one of the tools that pack and check FILE's kind, and the environment the build tree was
# configured in.
#   buildinfo.sh FILE --architecture ARCHITECTURE --environment ENVIRONMENT [--source SOURCE] [--tool TOOL]...
# The checksums are CMake's, which must be one of the TOOLs, so that they are computed apart
# from the .sha256 they are compared with (release/release.sh). ENVIRONMENT, written by the
# configure (cmake/environment.cmake), holds the lines of the Environment field. Fails, writing
# nothing, when any part cannot be known. Run by release/release.sh on the copy it publishes.
set -euo pipefail
export LC_ALL=C
release_file=$1
shift
name=${release_file##*/} tools=() architecture='' environment='' source_release=''
while (($#)); do
    case $1 in
    --tool) tools+=("$2") && shift 2 ;;
    --architecture) architecture=$2 && shift 2 ;;
    --environment) environment=$2 && shift 2 ;;
    --source) source_release=$2 && shift 2 ;;
    *) echo "buildinfo: unknown argument $1" >&2 && exit 2 ;;
    esac
done
fail() {
    echo "buildinfo: $name: $*" >&2
    exit 1
}
[[ $architecture =~ ^[a-z0-9-]+$ ]] || fail "no Debian architecture: '$architecture'"
[ -s "$environment" ] || fail "no environment of the build tree's configure: '$environment'"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What FILE is, by the kind its name gives.
binary=absval
case $name in
absval-*-*.tar.gz | absval-*-*.zip)
    version=${name#absval-} version=${version%%-*}
    case $name in
    *.zip) packers=(zip unzip) ;;
    *) packers=(tar gzip) ;;
    esac
    ;;
absval-*.tar.gz)
    [ "$architecture" = source ] || fail "a source release, not for $architecture"
    binary='' version=${name#absval-} version=${version%.tar.gz}
    packers=(tar gzip)
    ;;
*) fail "not a release file this script knows" ;;
esac

cmake=''
for tool in "${tools[@]}"; do
    if [ "${tool##*/}" = cmake ]; then cmake=$tool; fi
done
[ -n "$cmake" ] || fail "CMake is none of the tools, so its checksums cannot be computed"
# ALGORITHM LENGTH: " CHECKSUM SIZE NAME" lines, by CMake, of FILE and of SOURCE.
checksum() {
    local line file
    for file in "$release_file" ${source_release:+"$source_release"}; do
        line=$("$cmake" -E "${1}sum" "$file") || fail "$cmake -E ${1}sum fails on $file"
        [[ ${line%% *} =~ ^[0-9a-f]{$2}$ ]] || fail "$cmake -E ${1}sum gives no checksum of $file: '$line'"
        echo " ${line%% *} $(wc -c <"$file") ${file##*/}"
    done
}
md5=$(checksum md5 32)
sha1=$(checksum sha1 40)
sha256=$(checksum sha256 64)

# The packages that hold the tools, as "PACKAGE (= VERSION)", and the tools that no package holds.
for packer in "${packers[@]}"; do
    path=$(command -v "$packer") || fail "no $packer on the PATH"
    tools+=("$path")
done
owners=() unpackaged=()
for tool in "${tools[@]}"; do
    path=$(readlink -f "$tool") || fail "$tool, one of its tools, is missing"
    # Debian 12 holds some of its programs at /bin, reached as /usr/bin.
    if found=$(dpkg-query -S "$path" 2>"$work/error") || found=$(dpkg-query -S "${path#/usr}" 2>"$work/error"); then
        while IFS= read -r line; do
            [[ $line == diversion* ]] && continue
            IFS=' ' read -r -a packages <<<"${line%%: *}"
            owners+=("${packages[@]%,}")
        done <<<"$found"
    elif grep -q '^dpkg-query: no path found matching pattern' "$work/error"; then
        unpackaged+=("$path")
    else
        fail "dpkg-query cannot tell which package holds $path: $(cat "$work/error")"
    fi
done
[ "${#owners[@]}" -gt 0 ] || fail "no Debian package holds any of its tools"
# shellcheck disable=SC2016 # dpkg-query's fields are its own
versions=$(dpkg-query -W -f '${binary:Package} (= ${Version})\n' "${owners[@]}") ||
    fail "dpkg-query cannot give the versions of ${owners[*]}"
[ -n "$versions" ] || fail "dpkg-query gives no versions of ${owners[*]}"
if ! build_architecture=$(dpkg --print-architecture) || [[ ! $build_architecture =~ ^[a-z0-9-]+$ ]]; then
    fail "dpkg cannot give the build's architecture"
fi

# Each entry on a line of its own, indented, as a multiline field holds them.
{
    echo "Format: 1.0"
    echo "Source: absval"
    [ -z "$binary" ] || echo "Binary: $binary"
    echo "Architecture: $architecture"
    echo "Version: $version"
    echo "Checksums-Md5:" && echo "$md5"
    echo "Checksums-Sha1:" && echo "$sha1"
    echo "Checksums-Sha256:" && echo "$sha256"
    echo "Build-Architecture: $build_architecture"
    echo "Installed-Build-Depends:" && sort -u <<<"$versions" | sed '$!s/$/,/; s/^/ /'
    if ((${#unpackaged[@]})); then
        echo "Build-Tools-Outside-Packages:" && printf ' %s\n' "${unpackaged[@]}" | sort -u
    fi
    echo "Environment:" && sed 's/^/ /' "$environment"
} >"$work/record"
cat "$work/record"
