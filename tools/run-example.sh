#!/bin/sh
# Converts the example Becky! home folder examples/becky twice with the native
# boxferry-convert and lists the memo files: as stored (decoding off, the
# default) into build/example-infocarry/stored, and with --decode 1 (subjects
# and bodies of received mail decoded) into build/example-infocarry/decoded.
# Extra arguments go to both runs (for example --title 0000 --detail 00).
set -eu
cd "$(dirname "$0")/.."

if [ -x tools/setup-debian.sh ]; then tools/setup-debian.sh; fi
if [ ! -f build/native/build.ninja ]; then cmake --preset native; fi
cmake --build --preset native --target boxferry-convert

out=build/example-infocarry
rm -rf "$out"
for run in stored decoded; do
  if [ "$run" = stored ]; then
    decode=0
    echo "=== The example as stored (decoding off, the default): $out/$run"
  else
    decode=1
    echo
    echo "=== The same mailboxes decoded (--decode 1): $out/$run"
  fi
  mkdir -p "$out/$run"
  build/native/src/cli/boxferry-convert --becky examples/becky --infocarry "$out/$run" "$@" \
    --decode "$decode"
  for folder in "$out/$run"/Becky*/; do
    echo
    echo "$folder"
    ls -l "$folder"
  done
done
