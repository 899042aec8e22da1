#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, ui, e2e) with CTest; then builds
# the fuzz targets (clang) and runs each for VANTA_FUZZ_SECONDS (default 60; 0 skips them).
# Arguments go to the main suite's ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
status=0
(
  cd build/release
  export QT_QPA_PLATFORM=offscreen
  ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
) || status=$?

fuzz_seconds="${VANTA_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz -DVANTA_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  (cd build/fuzz && ctest --output-on-failure -L fuzz -j "$(nproc)") || status=$?
fi
exit $status
