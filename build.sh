#!/bin/sh
# Builds every module, the panel host and the tests, and renders the preview
# pictures shown in the README. Installs what is missing first.
set -eu
cd "$(dirname "$0")"
BUILD_DIR="${BUILD_DIR:-build}"

sh tools/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR"
sh tools/wine-prefix.sh "$BUILD_DIR"
if cmake --build "$BUILD_DIR" --target help | grep -q '^previews:'; then
    cmake --build "$BUILD_DIR" --target previews
fi
