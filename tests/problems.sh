# shellcheck shell=bash
# Sourced by the checks: `problem MESSAGE...` names a problem found, and counts it in $problems;
# $version is the project's, project()'s in CMakeLists.txt; `same_release_file A B`: the
# published files A and B are the same, a package's records but for their build's date and
# environment, which dpkg-genbuildinfo writes (the file's checksums and the versions of the
# packages that made it the same).
problems=0
# shellcheck disable=SC2034 # read by the checks that source this
version=$(sed -n 's/^project(absval VERSION \([^ )]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
problem() {
    echo "FAIL: $*"
    problems=$((problems + 1))
}
same_release_file() {
    cmp -s "$1" "$2" && return
    [[ $1 == *.deb.buildinfo ]] && cmp -s <(record_facts "$1") <(record_facts "$2")
}
record_facts() { awk '/^[^ ]/ { keep = $1 != "Build-Date:" && $1 != "Environment:" } keep' "$1"; }
