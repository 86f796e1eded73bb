#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# Usage: tools/test.sh [extra cmake options...]
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
BUILD_DIR="${ZAVRA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
