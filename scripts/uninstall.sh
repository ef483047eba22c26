#!/usr/bin/env bash
# Removes what the last `cmake --install` of a build folder (default: build, the
# one scripts/install.sh uses) installed: every file its manifest lists, and the
# application folder once it is empty. The manifest lists paths under the
# install's prefix; an install under DESTDIR is removed there. Only paths inside
# that prefix are touched; any other line of the manifest is named and left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
manifest=$build/install_manifest.txt
prefix_file=$build/install_prefix.txt
[ -f "$manifest" ] || { echo "no $manifest: nothing was installed from this build" >&2; exit 1; }
[ -f "$prefix_file" ] || { echo "no $prefix_file: the install that wrote $manifest is unknown" >&2; exit 1; }
{ IFS= read -r prefix || true; IFS= read -r destdir || true; } < "$prefix_file"
case $prefix in
  /?*) ;;
  *) echo "$prefix_file names no absolute prefix: '$prefix'" >&2; exit 1 ;;
esac
# Compared with links resolved, so that neither a link inside the prefix nor a
# ".." in a line leads out of it.
root=$(realpath -m -- "$destdir$prefix")
[ "$root" != / ] || { echo "$prefix_file names the root folder" >&2; exit 1; }

inside() {
  local parent
  case $(basename -- "$1") in . | .. | /) return 1 ;; esac
  parent=$(realpath -m -- "$(dirname -- "$1")")
  [ "$parent" = "$root" ] || [ "${parent#"$root"/}" != "$parent" ]
}

status=0
folders=()
# `|| [ -n "$f" ]`: the manifest's last line ends without a newline.
while IFS= read -r f || [ -n "$f" ]; do
  [ -n "$f" ] || continue
  target=$destdir$f
  if [[ $f != /* ]] || ! inside "$target"; then
    echo "left alone, not inside $root: $target" >&2
    status=1
    continue
  fi
  rm -f -- "$target"
  folders+=("$(dirname -- "$target")")
done < "$manifest"

# The application folder and its picture folders, once empty of installed files;
# the user's own begin.ini and tyoi.txt stay.
if [ ${#folders[@]} -gt 0 ]; then
  printf '%s\n' "${folders[@]}" | grep '/orfa-beginner\(/\|$\)' | sort -ru |
  while IFS= read -r d; do
    rmdir -- "$d" 2>/dev/null || true
  done
fi
exit $status
