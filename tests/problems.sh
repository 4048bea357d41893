# shellcheck shell=bash
# Sourced by the checks: `problem MESSAGE...` names a problem found, and counts it in $problems.
problems=0
problem() {
    echo "FAIL: $*"
    problems=$((problems + 1))
}
