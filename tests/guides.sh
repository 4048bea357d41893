#!/usr/bin/env bash
# Keeps the two guides true and in step. Every command and every output shown in a code block
# of the user sections of README.md (all before "## Contributing") must appear in README.ko.md
# (all before "## 개발에 참여하기"), and the other way round, and so must every inline command,
# name and text in backquotes; a line is compared without its indentation and without a
# trailing comment ("  # ..."), which each guide words in its own language. A version in a
# guide's file names (absval-1.0.0-Linux-x86_64.tar.gz, absval_1.0.0_amd64.deb), after
# "absval " or "now " ("현재 "), or alone in backquotes, must be project()'s in CMakeLists.txt,
# which no build compares them with. Each guide's table of release files has a row for each
# file that the package presets name (release/release-files.sh), and no other; a Linux archive's
# row names the oldest kernel that the C library of its architecture names (needs dpkg-dev,
# readelf, and each architecture's libc6-dev); a count of release files in words is theirs.
# What each guide shows the program write is run and compared, with the UTF-8 program as
# `absval` and build/release-utf8/absval and the code page 949 one as build/release/absval:
# - each session of a code block, "$ COMMAND" and the lines after it: as the screen shows it,
#   stdout and stderr together; for a bare `absval`, and for the Windows console's
#   "C:\...> absval.exe" (the code page 949 program, its bytes as a console in 949 shows
#   them), the first line is the prompt and what is typed after it;
# - each row "| `INPUT`, ... | `SENTENCE` |": the sentence after the prompt, for each input;
# - the table of statuses: each row's status and message, in the situations of its rows' order.
# Each line missing from a guide, each output that differs, and each version is named; any
# fails the check.
# Usage: tests/guides.sh UTF8-PROGRAM CP949-PROGRAM   (as .ci/run: build/utf8/absval build/dev/absval)
# shellcheck disable=SC2016 # the backquotes in patterns are the guides' own
set -uo pipefail
export LC_ALL=C # strings compared byte for byte
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/problems.sh
. "$(dirname "$0")/problems.sh"
if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
    echo "usage: tests/guides.sh UTF8-PROGRAM CP949-PROGRAM (both built)" >&2
    exit 2
fi

# GUIDE: the user sections of GUIDE, before its heading of the contributors' guide.
user_sections() {
    case $1 in
    README.md) sed '/^## Contributing$/,$d' "$root/$1" ;;
    *) sed '/^## 개발에 참여하기$/,$d' "$root/$1" ;;
    esac
}

# GUIDE: its code lines, then its inline code (each `...` of its prose and tables, marked
# "inline: "), one a line, sorted.
code_lines() {
    user_sections "$1" | awk '
        /^    / { sub(/^ +/, ""); sub(/  +# .*$/, ""); print; next }
        { while (match($0, /`[^`]+`/)) { print "inline: " substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) } }' |
        sort -u
}
english=$(code_lines README.md)
korean=$(code_lines README.ko.md)

# LINES GUIDE: names each of LINES that GUIDE lacks.
lacks() {
    local line
    while IFS= read -r line; do
        [ -z "$line" ] || problem "$2 lacks: $line"
    done <<<"$1"
}
lacks "$(comm -23 <(echo "$english") <(echo "$korean"))" README.ko.md
lacks "$(comm -13 <(echo "$english") <(echo "$korean"))" README.md
[ -n "$english" ] || problem "README.md shows no code"

[ -n "$version" ] || problem "CMakeLists.txt has no project(absval VERSION ...)"
for guide in README.md README.ko.md; do
    named=$(grep -oE '(absval[-_ ]|now |현재 |`)[0-9]+\.[0-9][0-9.]*[0-9]' "$root/$guide" | sort -u)
    [ -n "$named" ] || problem "$guide names no version"
    while IFS= read -r name; do
        [ -z "$name" ] || [ "${name##*[-_ \`]}" = "$version" ] || problem "$guide has $name, not the project's version $version"
    done <<<"$named"
done

# The table of release files: a row for each file the package presets name, and no other.
release_list=$(bash "$root/release/release-files.sh") || problem "release/release-files.sh cannot list the release files"
released=$(cut -d ' ' -f 2 <<<"$release_list" | sed "s/$version/VERSION/" | sort | paste -s -d ' ' -)
for guide in README.md README.ko.md; do
    tabled=$(user_sections "$guide" | sed -n 's/^| `\(absval[-_]VERSION[^`]*\)` |.*/\1/p' | sort | paste -s -d ' ' -)
    [ "$tabled" = "$released" ] ||
        problem "$guide: its table of release files has [$tabled], the package presets [$released]"
done

# Each Linux archive's row gives, as "Linux X.Y" ("리눅스 X.Y"), the oldest kernel its static
# program runs on: the one its C library names, in the ABI note of the crt1.o of the archive's
# Debian architecture.
while read -r _ file architecture _; do
    [[ $file == *-Linux-*.tar.gz ]] || continue
    multiarch=$(dpkg-architecture -a "$architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)
    kernel=''
    for start in "/usr/lib/$multiarch/crt1.o" "/usr/$multiarch/lib/crt1.o"; do
        [ ! -f "$start" ] || kernel=$(readelf -n "$start" | sed -n 's/.*OS: Linux, ABI: \([0-9]*\.[0-9]*\).*/\1/p')
        [ -z "$kernel" ] || break
    done
    if [ -z "$kernel" ]; then
        problem "$file: no crt1.o of $architecture ($multiarch) names the oldest kernel (Debian: the libc6-dev of $architecture)"
        continue
    fi
    row="| \`${file/$version/VERSION}\` |"
    for guide in README.md README.ko.md; do
        said=$(user_sections "$guide" | grep -F "$row")
        said=$(grep -oE '(Linux|리눅스) [0-9]+\.[0-9]+' <<<"$said")
        said=${said%%$'\n'*}
        [ "${said#* }" = "$kernel" ] || problem "$guide: the row of $file says '$said', its C library needs Linux $kernel"
    done
done <<<"$release_list"

# A count of release files said in words ("A release is eight files", "릴리스 파일은 여덟 개") is
# the number the package presets name.
english_numbers=(zero one two three four five six seven eight nine ten eleven twelve)
korean_numbers=(영 한 두 세 네 다섯 여섯 일곱 여덟 아홉 열 열한 열두)
count=$(wc -w <<<"$released")
# GUIDE PATTERN NUMBER...: each count of GUIDE that PATTERN finds, its number word in \1, is
# NUMBERS[count].
counts() {
    local guide=$1 pattern=$2 said
    shift 2
    local numbers=("$@")
    while IFS= read -r said; do
        [ -z "$said" ] || [ "$said" = "${numbers[count]:-}" ] ||
            problem "$guide counts the release files as '$said', the package presets name $count"
    done < <(user_sections "$guide" | sed -En "s/.*$pattern.*/\1/p")
}
counts README.md "\\b($(IFS='|' && echo "${english_numbers[*]}")) (release )?files\\b" "${english_numbers[@]}"
counts README.ko.md "파일은 ($(IFS='|' && echo "${korean_numbers[*]}")) 개" "${korean_numbers[@]}"

# The programs at the paths the guides name, run in a folder of their own with an environment
# of their own, so that no caller's variable reaches them.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/release-utf8" "$work/build/release" || exit 1
cp "$1" "$work/bin/absval" && cp "$1" "$work/build/release-utf8/absval" && cp "$2" "$work/build/release/absval" ||
    exit 1
in_guide_world() { (cd "$work" && env -i PATH="$work/bin:/usr/bin:/bin" "$@"); }
utf8_program() { in_guide_world absval; }
# The Windows console's view of the code page 949 program.
console_program() { in_guide_world build/release/absval 2>&1 | iconv -f CP949 -t UTF-8; }
prompt=$(utf8_program </dev/null 2>/dev/null)
[ -n "$prompt" ] || problem "the UTF-8 program writes no prompt"

# WHERE PROGRAM EXPECTED: EXPECTED is PROGRAM's screen at a terminal where its prompt's line is
# completed by typing and Enter.
dialogue() {
    local first=${3%%$'\n'*} typed answer
    if [ "${first#"$prompt"}" = "$first" ]; then
        problem "$1: the dialogue's first line is not the prompt: $first"
        return
    fi
    typed=${first#"$prompt"}
    answer=$(printf '%s\n' "$typed" | "$2" 2>&1)
    [ "$prompt$typed"$'\n'"${answer#"$prompt"}" = "$3" ] ||
        problem "$1: shows"$'\n'"$3"$'\n'"where the program's screen is"$'\n'"$prompt$typed"$'\n'"${answer#"$prompt"}"
}

# WHERE COMMAND EXPECTED: checks one session shown in a guide where it runs the program: a
# dialogue, or a pipeline from echo or printf into it, which runs with nothing else at stake.
session() {
    local output segment runs_program=0
    case $2 in
    absval) dialogue "$1" utf8_program "$3" ;;
    absval.exe) dialogue "$1" console_program "$3" ;;
    *)
        while read -r segment; do
            case ${segment%% *} in absval | build/release/absval | build/release-utf8/absval) runs_program=1 ;; esac
        done < <(tr '|;' '\n' <<<"$2")
        if ((!runs_program)); then
            return
        elif [[ $2 != echo\ * && $2 != printf\ * ]]; then
            problem "$1: \$ $2: the check runs only the program's dialogue, or a pipeline from echo or printf into it"
            return
        fi
        output=$(in_guide_world sh -c "$2" 2>&1)
        [ "$output" = "$3" ] || problem "$1: \$ $2 shows"$'\n'"$3"$'\n'"where it writes"$'\n'"$output"
        ;;
    esac
}

# GUIDE: its sessions, each a command line and its output lines, then a line "." alone.
sessions() {
    user_sections "$1" | awk '
        function end() { if (command != "") print "."; command = "" }
        /^    \$ / { end(); command = substr($0, 7); print command; next }
        /^    [A-Z]:\\[^>]*> / { end(); command = $0; sub(/^[^>]*> /, "", command); print command; next }
        /^    / && command != "" { print substr($0, 5); next }
        { end() }
        END { end() }'
}

# The situations of the rows of the table of statuses, in its order; each leaves the program's
# standard error in $work/stderr and returns its status.
answered() { printf '%s\n' -15 | utf8_program >/dev/null 2>"$work/stderr"; }
no_integer() { utf8_program </dev/null >/dev/null 2>"$work/stderr"; }
not_an_integer() { printf '%s\n' abc | utf8_program >/dev/null 2>"$work/stderr"; }
out_of_range() { printf '%s\n' 2147483648 | utf8_program >/dev/null 2>"$work/stderr"; }
unreadable() { utf8_program <&- >/dev/null 2>"$work/stderr"; }
unwritable() { printf '%s\n' 5 | utf8_program >/dev/full 2>"$work/stderr"; }
reader_gone() { # a pipe whose reader has ended, SIGPIPE at its default whatever the caller's
    local status out reader
    exec {out}> >(:)
    reader=$!
    wait "$reader"
    printf '%s\n' 5 | in_guide_world env --default-signal=PIPE absval 1>&"$out" 2>"$work/stderr"
    status=$?
    exec {out}>&-
    return "$status"
}
file_size_limit() { # its standard error a pipe, which the limit does not bind
    printf '%s\n' 5 | in_guide_world env --default-signal=XFSZ sh -c 'ulimit -f 0 && exec absval 2>&1 >"$0"' "$work/out" \
        2>/dev/null | cat >"$work/stderr"
    return "${PIPESTATUS[1]}"
}
situations=(answered no_integer not_an_integer out_of_range unreadable unwritable reader_gone file_size_limit)

# GUIDE NOTHING: the rows of GUIDE's table of statuses, whose cell NOTHING stands for no message.
statuses() {
    local row=0 status message actual
    while IFS='|' read -r _ status _ message; do
        status=${status// /} message=${message%|} message=${message% } message=${message# }
        if ((row >= ${#situations[@]})); then
            problem "$1: the table of statuses has a row more than the check knows: $status $message"
            continue
        fi
        "${situations[row]}"
        actual=$?
        [ "$status" = "$actual" ] || problem "$1: row $((row + 1)) shows status $status, the program's is $actual"
        [ "$message" != "$2" ] || message=
        [ "$message" = "$(cat "$work/stderr")" ] ||
            problem "$1: row $((row + 1)) shows '$message', the program writes '$(cat "$work/stderr")'"
        row=$((row + 1))
    done < <(user_sections "$1" | grep -E '^\| [0-9]+ \|')
    ((row == ${#situations[@]})) || problem "$1: the table of statuses has $row rows, not ${#situations[@]}"
}

for guide in README.md README.ko.md; do
    command='' expected=''
    while IFS= read -r line; do
        if [ -z "$command" ]; then
            command=$line expected=''
        elif [ "$line" = . ]; then
            session "$guide" "$command" "${expected%$'\n'}"
            command=''
        else
            expected+=$line$'\n'
        fi
    done < <(sessions "$guide")
    while IFS='|' read -r _ inputs sentence _; do
        sentence=${sentence#*\`} sentence=${sentence%\`*}
        while IFS= read -r input; do
            answer=$(printf '%s\n' "$input" | utf8_program)
            [ "$answer" = "$prompt$sentence" ] ||
                problem "$guide: $input is shown answered with $sentence, the program writes: $answer"
        done < <(grep -o '`[^`]*`' <<<"$inputs" | tr -d '`')
    done < <(user_sections "$guide" | grep -E '^\| `[^`]+`(, `[^`]+`)* \| `[^`]+` \|$')
done
statuses README.md nothing
statuses README.ko.md 없음

if ((problems)); then
    echo "guides: problems found: $problems"
    exit 1
fi
echo "guides: README.md and README.ko.md show the same $(wc -l <<<"$english") commands, outputs and inline code," \
    "name version $version, and show what the programs write"
