#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, ui, e2e) with CTest; then makes the
# Debian packages and checks them with lintian (an error fails the run); then runs every
# test against a real gateway (e2e, crash) and the storage tests once more with the gateway's server
# database in a throwaway PostgreSQL (VANTA_PG_TESTS=0 skips that; when
# PostgreSQL cannot start they are skipped with a message); then builds the fuzz targets (clang)
# and runs each for VANTA_FUZZ_SECONDS (default 60; 0 skips them).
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

echo "test.sh: the Debian packages, checked by lintian"
(
  cd build/release
  rm -rf packages
  cpack -G DEB >/dev/null
  lintian --fail-on error --tag-display-limit 0 packages/*.deb
) || status=$?

if [ "${VANTA_PG_TESTS:-1}" != 0 ]; then
  pg_dir="$(mktemp -d /tmp/vanta-pg.XXXXXX)"
  if pg_url="$(bash scripts/pg-throwaway.sh start "$pg_dir")"; then
    trap 'bash scripts/pg-throwaway.sh stop "$pg_dir"' EXIT
    echo "test.sh: the end-to-end tests on PostgreSQL ($pg_url)"
    (
      cd build/release
      export QT_QPA_PLATFORM=offscreen VANTA_TEST_POSTGRES="$pg_url"
      failed=0
      ctest --output-on-failure -j "$(nproc)" --timeout 600 -R '^Storages/OnStorage[.].*/PostgreSQL' || failed=1
      ctest --output-on-failure -j "$(nproc)" --timeout 600 -L 'e2e|crash' || failed=1
      exit $failed
    ) || status=$?
  else
    echo "test.sh: PostgreSQL did not start; the end-to-end tests on PostgreSQL are SKIPPED" >&2
    rm -rf "$pg_dir"
  fi
fi

fuzz_seconds="${VANTA_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz -DVANTA_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  (cd build/fuzz && ctest --output-on-failure -L fuzz -j "$(nproc)") || status=$?
fi
exit $status
