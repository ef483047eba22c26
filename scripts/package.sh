#!/usr/bin/env bash
# Builds the Debian package from this checkout: package.sh [FOLDER] (default
# build-deb). The sources are copied into FOLDER, built there as a release
# without tests, benchmarks or fuzzers, and the package's path is the last line
# printed. The build's output goes to FOLDER/build.log. OB_CMAKE_EXTRA adds
# options to the package's CMake configuration (-DCMAKE_CXX_COMPILER_LAUNCHER=ccache, say).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
out=$(realpath -m "${1:-build-deb}")
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
src=$out/orfa-beginner-$version
rm -rf "$src"
mkdir -p "$src"
# The checkout's files, without its build folders: what git knows (a file
# deleted but not yet committed is skipped), else everything but build*.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$src"
else
  tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$src"
fi
rm -f "$out"/orfa-beginner_"$version"_*.deb "$out"/orfa-beginner-dbgsym_"$version"_*.*deb
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -uc -us) \
  >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  echo "package.sh: the package did not build; the whole output is in $out/build.log" >&2
  exit 1
fi
deb=$out/orfa-beginner_${version}_${arch}.deb
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "$deb"
