#!/usr/bin/env bash
# Builds the native converter and the benchmark optimised (RelWithDebInfo, as
# the native preset does) in build/bench, then times boxferry-convert with all
# options on and all off against the floor on generated Becky! home folders
# of 10 and 100 MiB. Arguments go to boxferry-bench, for instance
#   bench/run-bench.sh --sizes 5,50 --repeat 5 --check
# (--check: exit status 1 when a target is missed; --long-lines MIB: the size
# of the one-line mailboxes, 1024 by default, 0 for none; --old-memos COUNT:
# the old memos a slot folder holds, 1000000 by default; --wine build/mingw:
# only the rows under Wine: boxferry-convert.exe against a CREATE_NEW loop on
# Wine's exact names, and its deletion of old memos against a DeleteFileW loop).
# The data lives in build/bench-data while it runs and is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOXFERRY_WERROR=ON \
  -DBOXFERRY_TESTS=OFF >/dev/null
cmake --build build/bench -j 2 --target boxferry-bench boxferry-convert
exec build/bench/bench/boxferry-bench --work build/bench-data "$@"
