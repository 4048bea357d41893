#!/usr/bin/env bash
# Checks a manual page against the program it ships with: mandoc lints the page with no
# warning, and every example of its EXAMPLES section, run with PROGRAM as absval, shows what
# the page says it shows. An example is a ".EX" block whose first line is "$ COMMAND"; the
# lines after it are what appears. A command whose input comes from a pipe runs with its
# standard error joined to its output; any other runs on a terminal (tmux, at a UTF-8 locale),
# where what follows the prompt on the first line shown is typed, then Enter.
# Usage: tests/page.sh PAGE PROGRAM [LAUNCHER...]
#        tests/page.sh --install BUILD CONFIG PROGRAM PAGE [LAUNCHER...]
#        tests/page.sh --tools PAGE   (only whether the tools the check of PAGE needs are here)
# The second form installs BUILD's configuration CONFIG (may be empty) into a folder of its
# own (DESTDIR), and checks the PAGE and PROGRAM installed there, given as the full paths
# they are installed at. PAGE may be gzipped; LAUNCHER starts PROGRAM, as
# qemu-aarch64-static does. Needs mandoc and tmux, luit where an example names it (the code
# page 949 page), and for --install cmake ($CMAKE where it is set). Exits 77, naming what is
# missing, when a tool it needs is; under CI=true, which installs them all, it fails instead.
set -uo pipefail
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null; rm -rf "$work"' EXIT
if [ "$1" = --install ]; then
    DESTDIR="$work/installed" "${CMAKE:-cmake}" --install "$2" ${3:+--config "$3"} >"$work/install.log" 2>&1 || {
        cat "$work/install.log"
        exit 1
    }
    program=$work/installed$4
    page=$work/installed$5
    shift 5
elif [ "$1" = --tools ]; then
    page=$2
    tools_only=1
else
    page=$1
    program=$(realpath "$2")
    shift 2
fi
prompt='정수를 입력하시오:'
export LC_ALL=C.UTF-8

zcat -f "$page" >"$work/absval.1" || exit 1
needs=(mandoc tmux)
grep -q '^\$ .*luit' "$work/absval.1" && needs+=(luit)
for tool in "${needs[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        # CI installs every tool, so there a skip could only hide a fault.
        if [ "${CI:-}" = true ] && [ -z "${tools_only:-}" ]; then
            echo "page: FAIL: $tool is not installed, and under CI=true the check is never skipped"
            exit 1
        fi
        echo "page: skipped: $tool is not installed"
        exit 77
    fi
done
[ -z "${tools_only:-}" ] || exit 0

# absval, as the examples name it: PROGRAM through its launcher.
mkdir "$work/bin"
printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$program")" >"$work/bin/absval"
chmod +x "$work/bin/absval"
export PATH="$work/bin:$PATH"

# COMMAND... run with an environment of the check's own, so that no variable of the caller's
# (an LD_PRELOAD, a locale) reaches the examples: the PATH with absval, and a UTF-8 locale.
in_own_environment() { env -i PATH="$PATH" LC_ALL=C.UTF-8 "$@"; }

problems=0
problem() {
    echo "FAIL: $page: $*"
    problems=$((problems + 1))
}

# TEXT shown on a terminal by COMMAND, with TYPED and Enter typed once the prompt shows.
on_terminal() {
    local command=$1 typed=$2 screen="" i
    # tmux starts the pane with $SHELL, else with the user's login shell, which may be nologin.
    in_own_environment SHELL=/bin/sh tmux -S "$work/tmux" -f /dev/null new-session -d -x 100 -y 10 "$command; echo '[ended]'; sleep 60"
    for ((i = 0; i < 200; i++)); do
        screen=$(tmux -S "$work/tmux" capture-pane -p)
        [[ $screen == *"$prompt"* ]] && break
        sleep 0.1
    done
    tmux -S "$work/tmux" send-keys -l -- "$typed"
    tmux -S "$work/tmux" send-keys Enter
    for ((i = 0; i < 200; i++)); do
        screen=$(tmux -S "$work/tmux" capture-pane -p)
        [[ $screen == *"[ended]"* ]] && break
        sleep 0.1
    done
    tmux -S "$work/tmux" kill-server
    printf '%s' "${screen%%"[ended]"*}"
}

if ! lint=$(mandoc -T lint -W warning "$work/absval.1" 2>&1); then
    problem "mandoc: $lint"
fi

# The examples, one a file: the command on the first line, then what it shows.
awk -v dir="$work" '
    /^\.SH/ { in_examples = $2 == "EXAMPLES" }
    in_examples && /^\.EX/ { block = 1; n++; file = dir "/example" n; next }
    /^\.EE/ { block = 0 }
    block { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print > file }' "$work/absval.1"
examples=0
for example in "$work"/example*; do
    [ -f "$example" ] || continue
    command=$(head -n 1 "$example")
    if [[ $command != '$ '* ]]; then
        problem "an example does not start with a command: $command"
        continue
    fi
    command=${command#'$ '}
    tail -n +2 "$example" >"$work/expected"
    if [[ $command == *'|'* ]]; then
        in_own_environment sh -c "$command" >"$work/shown" 2>&1 </dev/null
    else
        first=$(head -n 1 "$work/expected")
        on_terminal "$command" "${first#"$prompt"}" >"$work/shown"
    fi
    if ! cmp -s "$work/expected" "$work/shown"; then
        problem "\"$command\" shows [$(cat "$work/shown")], the page shows [$(cat "$work/expected")]"
    fi
    examples=$((examples + 1))
done
if ((examples == 0)); then
    problem "no examples"
fi

if ((problems)); then
    exit 1
fi
echo "page: $page has no mandoc warning, and its $examples examples show what it says with $program"
