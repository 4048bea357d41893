#!/usr/bin/env bash
# Prints what one exchange costs the program, next to the floor: bench/floor.c, a static C
# program doing the same dialogue with raw read and write calls. The programs measured:
#   release  the README's release build: the default compiler and its C++ library, static
#   linux    the program of the Linux archive (package-linux): the same, with UTF-8 texts
#   deb      the program of the Debian package: dynamic and hardened
# Every figure is taken from the same folder, under the same relative names, and in an empty
# environment, which no caller can change; the C library reads every environment variable at
# start-up, so instruction counts are shown in the caller's environment too.
# With --check it measures the Linux archive's program alone against the floor (the one in
# build/packages, where the archive is made, else built), and fails when any figure is over
# its budget, naming both numbers:
#   wall time of one exchange, from runs taken in turn with the floor's: 1.25 times the floor's
#   instructions of one exchange (callgrind): 4.5 times the floor's
#   peak memory reading 100 MB of zero-padded digits: twice its peak for one exchange
# Usage: bench/run.sh [--check]   (needs cmake, g++, gcc, valgrind, GNU time and binutils,
# and without --check dpkg-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"

# NAME PRESET: the preset's program, built in $out/NAME the same way, without its tests and
# making no release file.
build() {
    cmake --preset "$2" -B "$out/$1" -DBUILD_TESTING=OFF -DABSVAL_RELEASE= >/dev/null
    cmake --build "$out/$1" >/dev/null
}

echo "== building"
# With --check, the program measured is the one the Linux archive ships, where it is made.
archive=build/packages/$(bash release/release-files.sh | awk '$1 == "package-linux" { print $2 }')
if [ "${1:-}" = --check ] && [ -f "$archive" ]; then
    mkdir -p "$out/linux"
    tar -xzf "$archive" -O --wildcards '*/bin/absval' >"$out/linux/absval"
    chmod 755 "$out/linux/absval"
    echo "linux/absval: bin/absval of $archive"
else
    build linux package-linux
fi
gcc -O2 -static -o "$out/floor" bench/floor.c
cc -O2 -D_POSIX_C_SOURCE=200809L -o "$out/timer" bench/timer.c
echo -15 >"$out/exchange"

# User-space instructions of one run of PROGRAM (a path inside $out) on INPUT (a file there,
# the exchange when not given), counted by callgrind, in the empty environment or, with
# "caller", in the caller's. The program is started by the same relative name from the same
# folder whoever calls.
instructions() {
    local run=(valgrind --tool=callgrind --callgrind-out-file=/dev/null "./$1")
    if [ "$2" = empty ]; then
        run=(env -i "${run[@]}")
    fi
    (cd "$out" && "${run[@]}" <"${3:-exchange}" 2>&1 >/dev/null) | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# The name, inside $out, of a file of MEGABYTES of FILL bytes before the number 5.
long_input() {
    local name="input-$1-${2}MB"
    [ -f "$out/$name" ] || { head -c "$(($2 * 1000000))" /dev/zero | tr '\0' "$1"; echo 5; } >"$out/$name"
    echo "$name"
}

# Peak memory in KB of one run of PROGRAM (a path inside $out) on INPUT (a file there), in the
# empty environment (GNU time).
peak() { (cd "$out" && env -i /usr/bin/time -f %M "./$1" <"$2" 2>&1 >/dev/null); }

# The wall time of one exchange for each PROGRAM (names in $out/copies), run in turn: median of
# ROUNDS rounds of BATCH runs each, and its ratio to the first program's.
wall_times() { (cd "$out/copies" && ../timer "$1" "$2" ../exchange "${@:3}"); }

# Stripped copies of PROGRAM... (paths inside $out), as the release files ship them, read in
# once so that timing starts warm; named by their folder.
copies() {
    mkdir -p "$out/copies"
    for program in "$@"; do
        strip -o "$out/copies/${program%%/*}" "$out/$program"
        cat "$out/copies/${program%%/*}" >/dev/null
    done
}

echo
if [ "${1:-}" = --check ]; then
    copies floor linux/absval
    wall=$(wall_times 20 200 floor linux | awk '{ printf "%s ", $2 }')
    floor_instructions=$(instructions floor empty)
    linux_instructions=$(instructions linux/absval empty)
    zeros=$(long_input 0 100)
    awk -v wall="$wall" -v n="$linux_instructions" -v f="$floor_instructions" \
        -v one="$(peak linux/absval exchange)" -v long="$(peak linux/absval "$zeros")" 'BEGIN {
        split(wall, w, " ")
        print "linux/absval against the floor, run from build/bench in an empty environment (env -i):"
        failed += check("wall time of one exchange, run in turn with the floor", w[2] / w[1], 1.25,
            sprintf("%.1f us, the floor %.1f us: %.2fx the floor", w[2], w[1], w[2] / w[1]))
        failed += check("instructions of one exchange (callgrind)", n / f, 4.5,
            sprintf("%d, the floor %d: %.2fx the floor", n, f, n / f))
        failed += check("peak memory reading 100 MB of zero-padded digits (GNU time)", long / one, 2,
            sprintf("%d KB, one exchange %d KB: %.2fx", long, one, long / one))
        exit failed > 0 }
    function check(what, ratio, budget, figures) {
        printf "%-62s %s: %s the budget of %.2fx\n", what, figures, ratio <= budget ? "within" : "over", budget
        return ratio > budget }'
    exit
fi

build release release
build deb package-deb
programs=(floor release/absval linux/absval deb/absval)
variables=$(env -0 | tr -cd '\0' | wc -c)

echo "== instructions per exchange of '-15' (valgrind --tool=callgrind)"
printf '%-16s %22s %26s\n' "" "empty environment" "this one, $variables variables"
empty_floor=$(instructions floor empty)
caller_floor=$(instructions floor caller)
for program in "${programs[@]}"; do
    awk -v p="$program" -v e="$(instructions "$program" empty)" -v ef="$empty_floor" \
        -v c="$(instructions "$program" caller)" -v cf="$caller_floor" \
        'BEGIN { printf "%-16s %10d %5.2fx the floor %10d %5.2fx the floor\n", p, e, e / ef, c, c / cf }'
done

copies "${programs[@]}"
names=("${programs[@]%%/*}")
echo
echo "== stripped size, and peak memory of one exchange (GNU time)"
for name in "${names[@]}"; do
    awk -v p="$name" -v s="$(stat -c %s "$out/copies/$name")" -v m="$(peak "copies/$name" exchange)" \
        'BEGIN { printf "%-16s %6d KB  peak %5d KB\n", p, s / 1024, m }'
done

echo
echo "== wall time of one exchange, the programs run in turn: median of 20 rounds of 200 runs each"
wall_times 20 200 "${names[@]}"

for program in linux/absval deb/absval; do
    echo
    echo "== $program with long input"
    small=$(instructions "$program" empty "$(long_input ' ' 1)")
    large=$(instructions "$program" empty "$(long_input ' ' 10)")
    awk -v a="$small" -v b="$large" 'BEGIN { printf "leading blanks, instructions (callgrind): " \
        "1 MB %.0f, 10 MB %.0f: %.2f times as many, %.1f a byte\n", a, b, b / a, (b - a) / 9e6 }'
    for fill in ' ' 0; do
        name=$([ "$fill" = ' ' ] && echo "leading blanks" || echo "leading zeros")
        declare -A seconds=()
        for size in 10 100; do
            runs=$(for _ in 1 2 3; do
                { /usr/bin/time -f '%e %M' "$out/$program" <"$out/$(long_input "$fill" "$size")" >/dev/null; } 2>&1
            done)
            read -r wall peak <<<"$(sort -n <<<"$runs")"
            seconds[$size]=$wall
            awk -v n="$name" -v s="$size" -v t="$wall" -v m="$peak" 'BEGIN { printf "%s, %3d MB (GNU time, " \
                "best of 3): %5.2f s, %5.1f MB/s, peak %5.1f MB\n", n, s, t, s / (t > 0 ? t : 0.01), m / 1024 }'
        done
        awk -v a="${seconds[10]}" -v b="${seconds[100]}" -v n="$name" \
            'BEGIN { printf "%s: 100 MB took %.1f times as long as 10 MB\n", n, b / (a > 0 ? a : 0.01) }'
    done
done
