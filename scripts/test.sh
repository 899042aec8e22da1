#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, ui, e2e) with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
cd build/release
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
