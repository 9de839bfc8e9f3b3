#!/usr/bin/env bash
# The tests: installs what they need, builds the native build and runs every test through
# CTest. `scripts/test.sh asan` runs the same tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash scripts/install-deps.sh
jobs=${PAVO_JOBS:-$(nproc)}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset"
