#!/bin/sh
# Installs what is missing, builds the program and the sample presentations,
# and opens the classic sample (or the package folder given) in the program.
# Usage: tools/run.sh [package folder]
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
BUILD_DIR="${ZAVRA_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target zavra-viewer sample_packages
exec "$BUILD_DIR/app/zavra-viewer" "${1:-$BUILD_DIR/samples/classic/contents}"
