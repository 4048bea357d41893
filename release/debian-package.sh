#!/usr/bin/env bash
# Makes the Debian package for ARCHITECTURE with dpkg-buildpackage and debhelper (debian/rules)
# from a fresh copy of the sources of SOURCE_DIR (a Git checkout's commit or an unpacked source
# release, release/source-files.sh) in OUT/source, without its tests (the release step runs them
# on the package's program), in an environment that holds only the PATH, the locale and the
# given NAME=VALUE variables. dpkg-buildpackage writes the package and its record, a .buildinfo
# of dpkg-genbuildinfo's, into OUT; the source release SOURCE, where given, is copied there and
# named in the record with its checksums.
#   debian-package.sh SOURCE_DIR OUT ARCHITECTURE [--source SOURCE] [NAME=VALUE]...
set -euo pipefail
source_dir=$1 out=$2 architecture=$3
shift 3
source=''
if [ "${1-}" = --source ]; then
    source=$2
    shift 2
fi
environment=(DEB_BUILD_OPTIONS=nocheck)
for variable in "$@"; do
    case $variable in
    DEB_BUILD_OPTIONS=*) environment[0]="$variable nocheck" ;;
    *=*) environment+=("$variable") ;;
    *) echo "debian-package: '$variable' is no NAME=VALUE" >&2 && exit 2 ;;
    esac
done
bash "$(dirname "$0")/source-files.sh" "$source_dir" "$out/source" release/source-files.txt
build=(dpkg-buildpackage --build=binary --no-sign)
if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
    build+=(--host-arch "$architecture")
fi
if [ -n "$source" ]; then
    cp -- "$source" "$out/"
    build+=("--hook-buildinfo=dpkg-distaddfile ${source##*/} source optional")
fi
cd "$out/source"
env -i "PATH=$PATH" LC_ALL=C.UTF-8 "${environment[@]}" "${build[@]}"
