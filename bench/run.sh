#!/usr/bin/env bash
# Prints what one exchange costs absval and the floor (a static C program doing the same
# with raw read and write calls), and how time and memory grow with long input.
# With --check it only counts one exchange in the caller's environment, and fails when
# absval takes more than the budget of 2.5 times the floor's instructions.
# Usage: bench/run.sh [--check]   (needs cmake, g++, gcc, valgrind and, without --check, GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"
budget=2.5

echo "== building"
cmake -S . -B "$out/static" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/static" >/dev/null
gcc -O2 -static -o "$out/floor" bench/floor.c
absval="$out/static/absval"
echo "$absval: $(file -b "$absval" | grep -o -E '(statically|dynamically) linked')"

# A file of MEGABYTES of FILL bytes before the number 5; no FILL: just the number -15.
make_input() {
    local file="$out/input-${1:-none}-${2:-0}MB"
    if [ ! -f "$file" ]; then
        if [ -n "${1:-}" ]; then
            { head -c "$(($2 * 1000000))" /dev/zero | tr '\0' "$1"; echo 5; } >"$file"
        else
            echo -15 >"$file"
        fi
    fi
    echo "$file"
}

# User-space instructions of one run of PROGRAM on the file INPUT, counted by callgrind.
# A third argument "empty" runs it with no environment variables.
instructions() {
    local run=(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1")
    if [ "${3:-}" = empty ]; then
        run=(env -i "${run[@]}")
    fi
    "${run[@]}" <"$2" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# The C library reads every environment variable at start-up, in both programs alike, so
# the counts depend on the environment; a line of figures names it.
variables=$(env -0 | tr -cd '\0' | wc -c)

echo
echo "== instructions per exchange of '-15' (valgrind --tool=callgrind), $variables environment variables"
exchange=$(make_input)
floor=$(instructions "$out/floor" "$exchange")
if [ "${1:-}" = --check ]; then
    count=$(instructions "$absval" "$exchange")
    awk -v n="$count" -v f="$floor" -v b="$budget" -v v="$variables" 'BEGIN {
        within = n <= b * f
        printf "absval %d instructions, the floor %d, with %d environment variables: %.2fx the floor, %s the budget of %.1fx\n",
            n, f, v, n / f, within ? "within" : "over", b
        exit !within }'
    exit
fi
cmake -S . -B "$out/dynamic" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DABSVAL_STATIC=OFF >/dev/null
cmake --build "$out/dynamic" >/dev/null
# PROGRAM COUNT FLOOR: one line of the table.
row() { awk -v p="$1" -v n="$2" -v f="$3" 'BEGIN { printf "%-26s %10d  %5.2fx the floor\n", p, n, n / f }'; }
for program in "$absval" "$out/dynamic/absval" "$out/floor"; do
    row "$program" "$(instructions "$program" "$exchange")" "$floor"
done

echo
echo "== the same in an empty environment"
empty_floor=$(instructions "$out/floor" "$exchange" empty)
for program in "$absval" "$out/dynamic/absval" "$out/floor"; do
    row "$program" "$(instructions "$program" "$exchange" empty)" "$empty_floor"
done

echo
echo "== instructions as leading blanks grow (valgrind --tool=callgrind)"
small=$(instructions "$absval" "$(make_input ' ' 1)")
large=$(instructions "$absval" "$(make_input ' ' 10)")
awk -v a="$small" -v b="$large" 'BEGIN {
    printf "1 MB %d, 10 MB %d: %.2f times as many, %.1f instructions a byte\n", a, b, b / a, (b - a) / 9e6 }'

echo
echo "== long input (/usr/bin/time, best of 3 runs): wall time and peak memory of absval"
for fill in ' ' 0; do
    name=$([ "$fill" = ' ' ] && echo "leading blanks" || echo "leading zeros")
    declare -A seconds=()
    for size in 10 100; do
        input=$(make_input "$fill" "$size")
        read -r wall peak < <(for _ in 1 2 3; do
            { /usr/bin/time -f '%e %M' "$absval" <"$input" >/dev/null; } 2>&1
        done | sort -n | head -n 1)
        seconds[$size]=$wall
        awk -v n="$name" -v s="$size" -v t="$wall" -v m="$peak" \
            'BEGIN { printf "%-15s %4d MB  %6.2f s  %6.1f MB/s  peak %6.1f MB\n", n, s, t, s / (t > 0 ? t : 0.01), m / 1024 }'
    done
    awk -v a="${seconds[10]}" -v b="${seconds[100]}" -v n="$name" \
        'BEGIN { printf "%-15s 100 MB took %.1f times as long as 10 MB\n", n, b / (a > 0 ? a : 0.01) }'
done
