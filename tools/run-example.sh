#!/bin/sh
# Converts the example Becky! home folder examples/becky into memo files under
# build/example-infocarry and lists them. Extra arguments go to
# boxferry-convert (for example --title 0000 --detail 00).
set -eu
cd "$(dirname "$0")/.."

if [ -x tools/setup-debian.sh ]; then tools/setup-debian.sh; fi
if [ ! -f build/native/build.ninja ]; then cmake --preset native; fi
cmake --build --preset native --target boxferry-convert

out=build/example-infocarry
rm -rf "$out"
mkdir -p "$out"
build/native/src/cli/boxferry-convert --becky examples/becky --infocarry "$out" "$@"
for folder in "$out"/Becky*/; do
  echo
  echo "$folder"
  ls -l "$folder"
done
