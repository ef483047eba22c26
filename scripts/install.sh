#!/usr/bin/env bash
# Builds the application and installs it under PREFIX (default ~/.local): the
# application folder in PREFIX/lib/orfa-beginner, a command in PREFIX/bin, a
# desktop menu entry and its icon. scripts/uninstall.sh removes them again.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-$HOME/.local}
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DOB_BUILD_TESTS=OFF -DOB_BUILD_BENCH=OFF
cmake --install build --prefix "$prefix"
