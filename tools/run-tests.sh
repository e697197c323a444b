#!/usr/bin/env bash
# The test command: installs what is missing (tools/setup-debian.sh), then
# configures, builds and tests the presets native, native-asan and mingw (the
# Windows build, its tests under Wine and Xvfb through tools/wine-run, plus
# the comparison of its example conversion with the native one), then the
# packages (tools/make-packages.sh, checked by tools/check-packages.sh: the
# ZIP under Wine, the .deb installed and removed again when run as root),
# then the bounded fuzz run when the tree has one. Every step runs even after a
# failure; the exit status is 0 only when all of them passed.
#
#   tools/run-tests.sh            everything
#   tools/run-tests.sh native     only the named steps (native native-asan
#                                 mingw packages fuzz)
set -uo pipefail
cd "$(dirname "$0")/.."

# Every core this process may run on (nproc honours taskset) for builds and
# tests; the tests that share state lock it themselves (ctest RESOURCE_LOCK).
jobs=$(nproc 2>/dev/null || echo 2)
export FUZZ_JOBS=$jobs

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(native native-asan mingw packages fuzz)
wants() {
  local step
  for step in "${steps[@]}"; do [ "$step" = "$1" ] && return 0; done
  return 1
}

summary=()
failed=0
started=$(date +%s)

# step NAME COMMAND...: runs it, notes the result and the time it took.
step() {
  local name=$1 begin status
  shift
  begin=$(date +%s)
  echo
  echo "=== $name: $*"
  "$@"
  status=$?
  local took=$(($(date +%s) - begin))
  if [ $status -eq 0 ]; then
    summary+=("PASS  $name (${took}s)")
  else
    summary+=("FAIL  $name (${took}s, status $status)")
    failed=1
  fi
  return $status
}

# preset NAME [CONFIGURE ARGS...]: configure, build and test one preset.
preset() {
  local name=$1
  shift
  step "$name configure" cmake --preset "$name" "$@" || return 1
  step "$name build" cmake --build --preset "$name" -j "$jobs" || return 1
  step "$name tests" ctest --preset "$name" -j "$jobs" --timeout 600 --no-tests=error
}

stop_wine() {
  [ -d build/mingw ] && tools/wine-run --stop build/mingw
}
trap stop_wine EXIT

step "setup" tools/setup-debian.sh || {
  echo "setup failed; nothing else can run" >&2
  exit 1
}

wants native && preset native
wants native-asan && preset native-asan
if wants mingw; then
  native_convert=()
  if [ -x build/native/src/cli/boxferry-convert ]; then
    native_convert=("-DBOXFERRY_NATIVE_CONVERT=$PWD/build/native/src/cli/boxferry-convert")
  fi
  preset mingw "${native_convert[@]}"
fi
# Makes the packages in a fresh clone of the commit; checks them with the
# native converter and the window test of the builds above.
if wants packages; then
  step "packages" tools/check-packages.sh
fi
stop_wine
if wants fuzz && [ -x tools/run-fuzz.sh ]; then
  step "fuzz" tools/run-fuzz.sh
fi

echo
echo "=== summary ($(($(date +%s) - started))s)"
printf '%s\n' "${summary[@]}"
if [ $failed -ne 0 ]; then
  echo "FAILED"
  exit 1
fi
echo "all passed"
