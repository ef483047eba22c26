#!/usr/bin/env bash
# Installs what is missing, builds the application folder and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DOB_BUILD_TESTS=OFF -DOB_BUILD_BENCH=OFF
exec build/app-folder/orfa-beginner "$@"
