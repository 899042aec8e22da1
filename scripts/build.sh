#!/usr/bin/env bash
# Configures and builds one preset (default: release) in build/<preset>.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
# ccache hits across clones and worktrees: paths inside the tree count relative to it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}" CCACHE_NOHASHDIR=1
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
