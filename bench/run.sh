#!/usr/bin/env bash
# Prints what one exchange costs the program, next to the floor: bench/floor.c, a static C
# program doing the same dialogue with raw read and write calls. The programs measured:
#   release  the README's release build: the default compiler and its C++ library, static
#   light    the program of the Linux archive: Clang and libc++, static
#   deb      the program of the Debian package: the default compiler, dynamic and hardened
# The C library reads every environment variable at start-up, so instruction counts are
# taken in an empty environment, which no caller can change, and in the caller's.
# With --check it only counts one exchange of the light program and of the floor in the
# empty environment, and fails when the program takes more than the budget of 2.5 times the
# floor's instructions.
# Usage: bench/run.sh [--check]   (needs cmake, clang, libc++, gcc, valgrind, binutils and,
# without --check, GNU time and dpkg-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"
budget=2.5

# NAME PRESET: the preset's program, without its tests, built in $out/NAME.
build() {
    cmake --preset "$2" -B "$out/$1" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$out/$1" >/dev/null
}

echo "== building"
build light package-linux
gcc -O2 -static -o "$out/floor" bench/floor.c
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

echo
if [ "${1:-}" = --check ]; then
    floor=$(instructions floor empty)
    count=$(instructions light/absval empty)
    awk -v n="$count" -v f="$floor" -v b="$budget" 'BEGIN {
        within = n <= b * f
        printf "light/absval %d instructions, the floor %d, in an empty environment: %.2fx the floor, %s the budget of %.1fx\n",
            n, f, n / f, within ? "within" : "over", b
        exit !within }'
    exit
fi

build release release
build deb package-deb
programs=(floor release/absval light/absval deb/absval)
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

# Stripped copies, as the archive ships them, read in once so that timing starts warm.
mkdir -p "$out/copies"
copies=()
for program in "${programs[@]}"; do
    copy=${program%%/*}
    strip -o "$out/copies/$copy" "$out/$program"
    cat "$out/copies/$copy" >/dev/null
    copies+=("$copy")
done

echo
echo "== stripped size, and peak memory of one exchange (GNU time)"
for copy in "${copies[@]}"; do
    peak=$(/usr/bin/time -f %M "$out/copies/$copy" <"$out/exchange" 2>&1 >/dev/null)
    awk -v p="$copy" -v s="$(stat -c %s "$out/copies/$copy")" -v m="$peak" \
        'BEGIN { printf "%-16s %6d KB  peak %5d KB\n", p, s / 1024, m }'
done

echo
echo "== wall time of one exchange, the programs run in turn: median of 20 rounds of 200 runs each"
cc -O2 -D_POSIX_C_SOURCE=200809L -o "$out/timer" bench/timer.c
(cd "$out/copies" && ../timer 20 200 ../exchange "${copies[@]}")

# The name, inside $out, of a file of MEGABYTES of FILL bytes before the number 5.
long_input() {
    local name="input-$1-${2}MB"
    [ -f "$out/$name" ] || { head -c "$(($2 * 1000000))" /dev/zero | tr '\0' "$1"; echo 5; } >"$out/$name"
    echo "$name"
}

for program in release/absval light/absval; do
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
            read -r wall peak < <(for _ in 1 2 3; do
                { /usr/bin/time -f '%e %M' "$out/$program" <"$out/$(long_input "$fill" "$size")" >/dev/null; } 2>&1
            done | sort -n | head -n 1)
            seconds[$size]=$wall
            awk -v n="$name" -v s="$size" -v t="$wall" -v m="$peak" 'BEGIN { printf "%s, %3d MB (GNU time, " \
                "best of 3): %5.2f s, %5.1f MB/s, peak %5.1f MB\n", n, s, t, s / (t > 0 ? t : 0.01), m / 1024 }'
        done
        awk -v a="${seconds[10]}" -v b="${seconds[100]}" -v n="$name" \
            'BEGIN { printf "%s: 100 MB took %.1f times as long as 10 MB\n", n, b / (a > 0 ? a : 0.01) }'
    done
done
