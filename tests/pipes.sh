#!/usr/bin/env bash
# Checks that no pipeline in the shell scripts FILE... is read by a command that can stop before
# its writer ends: head, or grep with -q, -m, -l or -L (or their long names). The writer then
# dies of SIGPIPE, and under pipefail the pipeline fails for no fault, now and then; such a
# reader reads a file or a here-string instead. A command continued over lines (a line ending
# in "\" or "|") counts as one; comment lines are left out. Each such pipeline is named with its
# file and line; any fails the check.
# Usage: tests/pipes.sh FILE...   (as .ci/run: the files it gives shellcheck)
set -euo pipefail
export LC_ALL=C
if (($# == 0)); then
    echo "usage: tests/pipes.sh FILE..." >&2
    exit 2
fi
# shellcheck disable=SC2016 # the dollars are awk's
awk '
    # Of the words after a pipe, SEGMENT: the reader that can stop before its input ends, with
    # the option that makes it so, or "" for none.
    function early_reader(segment,   words, count, i) {
        sub(/^[[:space:]]+/, "", segment)
        sub(/[;&)\001].*/, "", segment) # up to the end of the command
        count = split(segment, words, /[[:space:]]+/)
        if (words[1] == "head")
            return "head"
        for (i = 2; i <= count && words[1] == "grep"; i++)
            if (words[i] ~ /^-[[:alpha:]]*[qmlL]/ || words[i] ~ /^--(quiet|silent|max-count|files-with)/)
                return "grep " words[i]
        return ""
    }
    FNR == 1 { command = "" }
    command == "" && /^[[:space:]]*#/ { next }
    {
        if (command == "")
            start = FNR
        command = command " " $0
        if (sub(/\\$/, "", command) || $0 ~ /(^|[^|])\|[[:space:]]*$/)
            next
        gsub(/\|\|/, "\001", command) # an or, not a pipe
        count = split(command, segments, "|")
        for (i = 2; i <= count; i++)
            if ((reader = early_reader(segments[i])) != "") {
                printf "FAIL: %s:%d: a pipeline read by %s, which can stop before its writer ends\n",
                    FILENAME, start, reader
                found++
            }
        command = ""
    }
    END {
        if (found) {
            printf "pipes: %d pipeline%s read by a command that can stop early\n", found, found == 1 ? "" : "s"
            exit 1
        }
        printf "pipes: no pipeline in the %d file%s is read by a command that can stop early\n", ARGC - 1, ARGC == 2 ? "" : "s"
    }' "$@"
