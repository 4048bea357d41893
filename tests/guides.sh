#!/usr/bin/env bash
# Keeps the two guides in step: every command and every output shown in a code block of the
# user sections of README.md (all before "## Contributing") must appear in README.ko.md (all
# before "## 개발에 참여하기"), and the other way round, and so must every inline command,
# name and text in backquotes. A line is compared without its indentation and without a
# trailing comment ("  # ..."), which each guide words in its own language. Each line missing
# from a guide is named; any fails the check. So does a version in a guide's file names
# (absval-1.0.0-Linux-x86_64.tar.gz, absval_1.0.0_amd64.deb), or in its "now 1.0.0" ("현재
# 1.0.0"), other than project()'s in CMakeLists.txt, which no build compares them with.
# Usage: tests/guides.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# GUIDE LAST-HEADING: the code lines of GUIDE before LAST-HEADING, then its inline code (each
# `...` of its prose and tables, marked "inline: "), one a line, sorted.
code_lines() {
    awk -v last="$2" '
        $0 == last { exit }
        /^    / { sub(/^ +/, ""); sub(/  +# .*$/, ""); print; next }
        { while (match($0, /`[^`]+`/)) { print "inline: " substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) } }' "$1" |
        LC_ALL=C sort -u
}
english=$(code_lines "$root/README.md" "## Contributing")
korean=$(code_lines "$root/README.ko.md" "## 개발에 참여하기")

# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"
# LINES GUIDE: names each of LINES that GUIDE lacks.
lacks() {
    local line
    while IFS= read -r line; do
        [ -z "$line" ] || problem "$2 lacks: $line"
    done <<<"$1"
}
lacks "$(LC_ALL=C comm -23 <(echo "$english") <(echo "$korean"))" README.ko.md
lacks "$(LC_ALL=C comm -13 <(echo "$english") <(echo "$korean"))" README.md
[ -n "$english" ] || problem "README.md shows no code"

[ -n "$version" ] || problem "CMakeLists.txt has no project(absval VERSION ...)"
for guide in README.md README.ko.md; do
    named=$(LC_ALL=C grep -oE '(absval[-_]|now |현재 )[0-9][0-9.]*[0-9]' "$root/$guide" | LC_ALL=C sort -u)
    [ -n "$named" ] || problem "$guide names no version"
    while IFS= read -r name; do
        [ -z "$name" ] || [ "${name##*[-_ ]}" = "$version" ] || problem "$guide has $name, not the project's version $version"
    done <<<"$named"
done

if ((problems)); then
    echo "guides: problems found: $problems"
    exit 1
fi
echo "guides: README.md and README.ko.md show the same $(wc -l <<<"$english") commands, outputs and inline code, and name version $version"
