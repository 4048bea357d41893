# shellcheck shell=bash
# Sourced by the checks: `problem MESSAGE...` names a problem found, and counts it in $problems;
# $version is the project's, project()'s in CMakeLists.txt.
problems=0
# shellcheck disable=SC2034 # read by the checks that source this
version=$(sed -n 's/^project(absval VERSION \([^ )]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
problem() {
    echo "FAIL: $*"
    problems=$((problems + 1))
}
