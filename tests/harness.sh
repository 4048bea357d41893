#!/usr/bin/env bash
# Shows that the test driver ends every run that cannot finish, names why, and leaves nothing
# running. It runs one case of DRIVER against programs that are not absval, each of which must
# fail the case with its own reason: one that writes without end (the output cap), one that
# never reads its input (the run limit), and one that ends but leaves a process holding its
# output (held open), which must be gone afterwards. On POSIX, a run whose harness fails
# (poll made to fail) must leave no program running either, and the program must get the three
# standard descriptors alone, though the driver has descriptor 9 open, and the driver, started
# with SIGCHLD ignored (as some CI runners leave it), must still see the program end. What is
# left running is read from /proc, which needs no tool.
# Usage: tests/harness.sh posix DRIVER
#        tests/harness.sh windows DRIVER   (under Wine, in the session of $WINEPREFIX)
set -uo pipefail
platform=$1
driver=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"

# Runs one case against COMMAND...: the driver's report in $shown, its status in $status. The
# run limit is short, so that the case that never ends takes seconds, but under Wine, which
# starts a program slowly on a loaded machine, longer. The driver is started by $starter, if set.
starter=()
report() {
    local launcher=() limit=3
    [ "$platform" = windows ] && launcher=(wine) limit=15
    status=0
    timeout 150 "${launcher[@]}" "${starter[@]}" "$driver" --gtest_filter='Inputs/Dialogue.Answer/negative' --run-limit=$limit -- "$@" \
        >"$work/report" 2>&1 || status=$?
    shown=$(cat "$work/report")
}

# REASON COMMAND...: the case against COMMAND fails, naming REASON, before the timeout ends it.
fails_for() {
    local reason=$1
    shift
    report "$@"
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [[ $shown != *"$reason"* ]]; then
        problem "$* gave status $status, not a failure for \"$reason\": $(grep -E 'exception|FAILED  \]' <<<"$shown")"
    else
        echo "$*: $(grep -o -m 1 "description \"[^\"]*" <<<"$shown")"
    fi
}

# PATTERN: no process whose command line holds PATTERN is left running, as /proc shows them
# (a Wine process by its Windows command line), once 5 s have passed for an ending one to go.
none_left() {
    local dir cmdline left tries
    [ -r "/proc/$$/cmdline" ] || problem "cannot read /proc, so cannot tell what is left running"
    for ((tries = 0; tries < 50; tries++)); do
        left=""
        for dir in /proc/[0-9]*; do
            cmdline=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
            # The state follows the command's name in parentheses; Z: ended, not yet reaped.
            [[ $cmdline == *"$1"* && $(sed 's/.*) //' "$dir/stat" 2>/dev/null) != Z* ]] && left+="[$cmdline] "
        done
        [ -z "$left" ] && return
        sleep 0.1
    done
    problem "left running: $left"
}

if [ "$platform" = windows ]; then
    fails_for "output cap" "$(dirname "$driver")/endless-output.exe"
    fails_for "run limit" ping -n 1000 127.0.0.1
    fails_for "held open" cmd /c "start /b ping -n 999 127.0.0.1 & echo 7"
    none_left "ping.exe -n 999"
else
    fails_for "output cap" yes
    fails_for "run limit" sleep 1000
    fails_for "held open" sh -c 'echo 7; sleep 987 & exit 0'
    none_left "sleep 987"
    # With SIGCHLD ignored, the system would reap the program as it ends, unseen by the driver.
    # shellcheck disable=SC2016 # perl's own variables
    starter=(perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV' --)
    fails_for "held open" sh -c 'echo 7; sleep 985 & exit 0'
    starter=()
    none_left "sleep 985"
    cat >"$work/failing-poll.c" <<'EOF'
#include <errno.h>
#include <poll.h>
int poll(struct pollfd *fds, nfds_t count, int timeout)
{
    (void)fds;
    (void)count;
    (void)timeout;
    errno = ENOMEM;
    return -1;
}
EOF
    if cc -shared -fPIC -o "$work/failing-poll.so" "$work/failing-poll.c"; then
        LD_PRELOAD="$work/failing-poll.so" fails_for "poll" sleep 986
        none_left "sleep 986"
    else
        problem "cc cannot build the failing poll"
    fi
    # ls lists its own descriptors: the three standard ones and the folder it reads.
    report ls /proc/self/fd 9>/dev/null
    if [[ $shown != *'Which is: "0\n1\n2\n3\n"'* ]]; then
        problem "the program inherits more than its three standard descriptors: $(grep -A1 'result.out$' <<<"$shown")"
    fi
fi
if ((problems)); then
    echo "harness: $problems problems"
    exit 1
fi
echo "harness: the $platform driver ended every run, named why, and left nothing running"
