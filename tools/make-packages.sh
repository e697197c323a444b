#!/usr/bin/env bash
# Builds the packages into build/packages: from the mingw preset the Windows
# ZIP (Boxferry-<version>-win64.zip: Boxferry.exe, boxferry-convert.exe,
# README.txt, LICENSE.txt) and the Debian package of the program under Wine
# (boxferry_<version>_all.deb), from the native preset the Debian package of
# the native converter (boxferry-convert_<version>_amd64.deb).
# Configures the presets and builds what the packages hold
# (boxferry_package_files), so it works on a fresh clone; with builds at hand
# that is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
rm -rf build/packages
mkdir -p build/packages

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target boxferry_package_files
(cd build/native && cpack -G DEB -B "$PWD/../packages/native" >/dev/null)

cmake --preset mingw -DBOXFERRY_NATIVE_CONVERT="$PWD/build/native/src/cli/boxferry-convert" >/dev/null
cmake --build --preset mingw -j "$jobs" --target boxferry_package_files
(cd build/mingw && cpack -G ZIP -B "$PWD/../packages/mingw" >/dev/null &&
  cpack -G DEB -B "$PWD/../packages/mingw" >/dev/null)

cp build/packages/native/*.deb build/packages/mingw/*.deb build/packages/mingw/*.zip build/packages/
rm -rf build/packages/native build/packages/mingw
ls -l build/packages/*.deb build/packages/*.zip
