#!/usr/bin/env bash
# Installs the Debian packages the build, the tests (clang for the fuzz targets, openssl for the
# test certificates), the format check (clang-format), the demo and the packaging (`cpack -G DEB`:
# dpkg-shlibdeps, file; lintian) need (only what is missing), and makes the decimal-comma locale
# the tests use.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libxcb1-dev
  libsqlcipher-dev sqlcipher libsqlite3-dev sqlite3 libssl-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev libjsoncpp-dev libcpp-httplib-dev
  libpq-dev postgresql postgresql-contrib
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  fonts-noto-cjk xvfb xauth unar poppler-utils zbar-tools curl openssl
  locales
  dpkg-dev fakeroot file lintian
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# A decimal-comma locale: the tests check that numbers in statements, CSV and Set.ini ignore it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "setup: could not generate de_DE.UTF-8; the decimal-comma tests are skipped (and fail in CI)" >&2
fi
