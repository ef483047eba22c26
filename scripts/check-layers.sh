#!/usr/bin/env bash
# Fails when a C++ file includes a header from a layer above its own, and names
# each such include:
#   scripts/check-layers.sh [SOURCE_ROOT]
# SOURCE_ROOT defaults to this checkout. In a git checkout the files git knows
# (and new ones it does not ignore) are read; elsewhere every .h and .cpp file
# outside build folders.
set -euo pipefail

# The layers, lowest first; each entry lists the folders of one layer. A file
# may include the headers of its own folder and of every folder on a lower
# layer, not those of another folder on its own layer. A path lies in the
# longest listed folder it starts with, so ui/score is a folder of its own,
# above ui. The top layer (the tests, benchmarks and fuzzers) may include
# anything. A new folder of sources must be listed here.
layers=(
  "common"
  "kit platform assets"
  "score settings player"
  "playback"
  "ui"
  "ui/text"
  "ui/score"
  "app"
  "tests bench fuzz"
)

cd "${1:-$(dirname "$0")/..}"

declare -A layer_of
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do
    layer_of[$folder]=$i
  done
done
top=$((${#layers[@]} - 1))

# Sets `folder` to the listed folder PATH lies in, or to nothing.
find_folder() {
  local candidate
  folder=""
  for candidate in "${!layer_of[@]}"; do
    if [[ $1 == "$candidate"/* && ${#candidate} -gt ${#folder} ]]; then
      folder=$candidate
    fi
  done
}

layer_name() {
  echo "layer $(($1 + 1)) (${layers[$1]// /, })"
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
  [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')
else
  mapfile -t files < <(find . \( -path './build*' -o -path './.*' \) -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)
fi

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
faults=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  find_folder "$file"
  if [ -z "$folder" ]; then
    echo "$file: lies in no folder of a layer; list its folder in scripts/check-layers.sh"
    faults=$((faults + 1))
    continue
  fi
  from_folder=$folder
  from=${layer_of[$folder]}
  [ "$from" -eq "$top" ] && continue
  while IFS= read -r hit; do
    number=${hit%%:*}
    text=${hit#*:}
    [[ $text =~ $include_line ]] || continue
    include=${BASH_REMATCH[1]}
    target=$include
    if [[ $include == ./* || $include == ../* ]]; then
      target=$(realpath -m --relative-to=. "$(dirname "$file")/$include")
    elif [[ $include != */* ]]; then
      continue # beside the file, in its own folder
    fi
    find_folder "$target"
    if [ -z "$folder" ]; then
      # A header of another library (<QtCore/QString>), unless it names a
      # folder of this tree that no layer lists.
      if [[ $target == */* && -d ${target%%/*} && $target != .* ]]; then
        echo "$file:$number: include \"$include\" names a folder on no layer"
        faults=$((faults + 1))
      fi
      continue
    fi
    [ "$folder" = "$from_folder" ] && continue
    to=${layer_of[$folder]}
    if [ "$to" -gt "$from" ]; then
      echo "$file:$number: include \"$include\" runs up from $(layer_name "$from") to $(layer_name "$to")"
      faults=$((faults + 1))
    elif [ "$to" -eq "$from" ]; then
      echo "$file:$number: include \"$include\" runs sideways from $from_folder to $folder on $(layer_name "$from")"
      faults=$((faults + 1))
    fi
  done < <(grep -nE "$include_line" "$file" || true)
done

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) against the layers" >&2
  exit 1
fi
