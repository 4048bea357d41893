#!/usr/bin/env bash
# Stages the project's files of SOURCE_DIR into the new folder STAGE, for the source release
# (release/source-release.cmake), with their list LIST, "MODE PATH" lines in byte order, MODE 644
# or 755, among them. From an unpacked source release, which holds LIST: the files it lists,
# from the folder. From a Git checkout: the files of its commit, read from Git, not from the
# folder, which must hold no change to them, staged or not; symbolic links and submodules are
# no files of a release. Names go from Git to the stage as they are, whatever bytes they hold.
#   source-files.sh SOURCE_DIR STAGE LIST
set -euo pipefail
export LC_ALL=C
source_dir=$1 stage=$(realpath -m -- "$2") list=$3
fail() {
    echo "source release: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$stage"

if [ -f "$source_dir/$list" ]; then
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        [[ $line =~ ^(644|755)\ (.+)$ ]] || fail "'$line' in $list is no 'MODE PATH' line"
        file=${BASH_REMATCH[2]}
        [ "$file" = "$list" ] && continue
        [ -f "$source_dir/$file" ] || fail "$file, one of the project's files, is missing from $source_dir"
        mkdir -p "$stage/$(dirname -- "$file")"
        cp -- "$source_dir/$file" "$stage/$file"
        chmod "${BASH_REMATCH[1]}" "$stage/$file"
    done <"$source_dir/$list"
    mkdir -p "$stage/$(dirname -- "$list")"
    sed '/^$/d' "$source_dir/$list" | sort -u -o "$stage/$list"
elif [ -e "$source_dir/.git" ]; then
    git() { command git -C "$source_dir" --no-optional-locks "$@"; }
    git status --porcelain=v1 -z --untracked-files=no >"$work/changes" ||
        fail "git status failed in $source_dir, so its changes are not known"
    if [ -s "$work/changes" ]; then
        # "XY PATH", and after a renamed one's PATH its old name.
        fail "$source_dir has changes to files Git tracks, which are not committed; commit or undo them:"$'\n'"$(tr '\0' '\n' <"$work/changes")"
    fi
    git ls-files --stage -z >"$work/tracked" || fail "git ls-files failed in $source_dir"
    # "MODE OBJECT STAGE<TAB>PATH", one to each NUL.
    while IFS= read -r -d '' entry; do
        path=${entry#*$'\t'}
        case $entry in
        100644*) echo "644 $path" ;;
        100755*) echo "755 $path" ;;
        *) fail "$path, which Git tracks in $source_dir, is no plain file" ;;
        esac
        [[ $path != *$'\n'* ]] || fail "a file Git tracks in $source_dir has a line break in its name: $path"
    done <"$work/tracked" >"$work/list"
    echo "644 $list" >>"$work/list"
    git checkout-index --all --prefix="$stage/" || fail "git cannot write the committed files into $stage"
    mkdir -p "$stage/$(dirname -- "$list")"
    sort -u -o "$stage/$list" "$work/list"
else
    fail "$source_dir is neither a Git checkout nor a source release (no $list), so the project's files are not known"
fi
chmod -R u=rwX,go=rX "$stage"
