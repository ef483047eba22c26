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
  "playback preview"
  "ui"
  "ui/text"
  "ui/score"
  "app"
  "tests bench fuzz"
)

# Folders that hold a program of their own stand in layers of their own inside:
# to every other folder such a folder is one folder on its layer above, and its
# sub-folders include one another by the same rules, their layers (lowest first)
# parted by commas. A file in the folder itself, in none of its sub-folders, may
# include from all of them. A new sub-folder of sources must be listed here.
declare -A inner_layers=(
  [player]="mml, audio, exporting, window, run"
)

cd "${1:-$(dirname "$0")/..}"

declare -A layer_of
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do
    layer_of[$folder]=$i
  done
done
top=$((${#layers[@]} - 1))

declare -A inner_layer_of inner_layer_text
for outer in "${!inner_layers[@]}"; do
  IFS=, read -ra parts <<<"${inner_layers[$outer]}"
  for i in "${!parts[@]}"; do
    text=""
    for sub in ${parts[$i]}; do
      inner_layer_of[$outer/$sub]=$i
      text+="${text:+, }$outer/$sub"
    done
    inner_layer_text[$outer:$i]=$text
  done
done

# Sets `inner` to the listed sub-folder of folder $2 that PATH lies in, to
# nothing when PATH lies in $2 itself, or to "?" in a sub-folder not listed.
find_inner() {
  local rest=${1#"$2"/}
  inner=""
  if [[ $rest == */* ]]; then
    inner="$2/${rest%%/*}"
    [ -n "${inner_layer_of[$inner]+set}" ] || inner="?"
  fi
}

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

# The name of layer $2 inside folder $1; the folder's own files are above its layers.
inner_layer_name() {
  if [ "$2" = top ]; then
    echo "$1 itself"
  else
    echo "layer $(($2 + 1)) of $1 (${inner_layer_text[$1:$2]})"
  fi
}

# Checks the include of `target` from `file` that both lie in folder $1, which
# has layers inside, the file's sub-folder being `from_inner`.
check_inner() {
  local to_inner from_layer to_layer
  [ -n "$from_inner" ] || return 0
  find_inner "$target" "$1"
  to_inner=$inner
  if [ "$to_inner" = "?" ]; then
    echo "$file:$number: include \"$include\" names a folder on no layer"
    faults=$((faults + 1))
    return 0
  fi
  [ "$to_inner" = "$from_inner" ] && return 0
  from_layer=${inner_layer_of[$from_inner]}
  to_layer=top
  [ -z "$to_inner" ] || to_layer=${inner_layer_of[$to_inner]}
  if [ "$to_layer" = top ] || [ "$to_layer" -gt "$from_layer" ]; then
    echo "$file:$number: include \"$include\" runs up from $(inner_layer_name "$1" "$from_layer") to $(inner_layer_name "$1" "$to_layer")"
    faults=$((faults + 1))
  elif [ "$to_layer" -eq "$from_layer" ]; then
    echo "$file:$number: include \"$include\" runs sideways from $from_inner to $to_inner on $(inner_layer_name "$1" "$from_layer")"
    faults=$((faults + 1))
  fi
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
  from_inner=""
  if [ -n "${inner_layers[$folder]+set}" ]; then
    find_inner "$file" "$folder"
    if [ "$inner" = "?" ]; then
      echo "$file: lies in no folder of a layer; list its folder in scripts/check-layers.sh"
      faults=$((faults + 1))
      continue
    fi
    from_inner=$inner
  fi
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
    if [ "$folder" = "$from_folder" ]; then
      [ -n "${inner_layers[$folder]+set}" ] && check_inner "$folder"
      continue
    fi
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
