#!/usr/bin/env bash
# Checks the packages of tools/make-packages.sh as a new user gets them: it
# clones the current commit into build/package-check/clone (changes not
# committed are not in it), runs tools/make-packages.sh there, on nothing
# built before, and checks the packages it wrote against the native converter
# of build/native:
#  - lintian finds no error and no warning in the .deb;
#  - the ZIP unpacks to Boxferry.exe, boxferry-convert.exe, README.txt and
#    LICENSE.txt; its
#    Boxferry.exe, started under Wine by the window test UiTest.ConvertsTheExample
#    of build/mingw, and its boxferry-convert.exe convert examples/becky into
#    the same memo files as the native converter;
#  - the .deb installs with dpkg -i, with its manual page, copyright file and
#    user's README; its /usr/bin/boxferry-convert converts the example alike,
#    and dpkg -r removes it again. Needs root; otherwise that part is skipped
#    with a message.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=$root/build/native/src/cli/boxferry-convert
work=$root/build/package-check
clone=$work/clone
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

# same_memos LABEL EXPECTED ACTUAL: the same folders, names and bytes.
same_memos() {
  [ -n "$(ls -A "$3" 2>/dev/null)" ] || fail "$1: no memos in $3"
  diff -r "$2" "$3" >/dev/null || fail "$1: the memos differ from the native ones ($2, $3)"
  echo "check-packages: $1 converts the example as the native converter does"
}

# --- the packages, made in a fresh clone ----------------------------------------
git clone --quiet --no-hardlinks "$root" "$clone" || fail "cannot clone $root"
git -C "$clone" checkout --quiet --detach "$(git rev-parse HEAD)"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "check-packages: note: this tree has changes that are not committed; the clone lacks them"
(cd "$clone" && bash tools/make-packages.sh) >"$work/make-packages.log" 2>&1 ||
  { cat "$work/make-packages.log"; fail "tools/make-packages.sh failed in a fresh clone"; }
echo "check-packages: tools/make-packages.sh built the packages in a fresh clone"
packages=$clone/build/packages

# The options on, as both programs start without a settings file.
mkdir -p "$work/native"
"$native" --becky examples/becky --infocarry "$work/native" --title 1111 --detail 11 \
  --decode 0 >/dev/null || fail "the native converter failed"

# --- the ZIP -----------------------------------------------------------------
zips=("$packages"/Boxferry-*-win64.zip)
[ -f "${zips[0]}" ] || fail "no Boxferry-<version>-win64.zip in $packages"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "${zips[0]}")
unpacked=$work/zip/$(basename "${zips[0]}" .zip)
for file in Boxferry.exe boxferry-convert.exe README.txt LICENSE.txt; do
  [ -f "$unpacked/$file" ] || fail "the ZIP lacks $file"
done

cmake --build build/mingw --target ui_e2e_test >/dev/null || fail "the window test does not build"
rm -rf build/mingw/tests/ui/work/ConvertsTheExample
BOXFERRY_TEST_EXE=$unpacked/Boxferry.exe tools/wine-run build/mingw/tests/ui/ui_e2e_test.exe \
  --gtest_filter=UiTest.ConvertsTheExample >"$work/e2e.log" 2>&1 ||
  { cat "$work/e2e.log"; fail "the ZIP's Boxferry.exe did not convert the example"; }
same_memos "the ZIP's Boxferry.exe" "$work/native" build/mingw/tests/ui/work/ConvertsTheExample/infoCarry

mkdir -p "$work/zip-convert"
z_becky="Z:$(echo "$root/examples/becky" | tr / '\\')"
z_out="Z:$(echo "$work/zip-convert" | tr / '\\')"
BOXFERRY_BUILD_DIR=build/mingw tools/wine-run "$unpacked/boxferry-convert.exe" --becky "$z_becky" \
  --infocarry "$z_out" --title 1111 --detail 11 --decode 0 >/dev/null ||
  fail "the ZIP's boxferry-convert.exe failed"
same_memos "the ZIP's boxferry-convert.exe" "$work/native" "$work/zip-convert"

# --- the Debian package -------------------------------------------------------
debs=("$packages"/boxferry-convert_*.deb)
[ -f "${debs[0]}" ] || fail "no boxferry-convert_<version>_<arch>.deb in $packages"
command -v lintian >/dev/null || fail "no lintian (tools/setup-debian.sh installs it)"
# Lintian's notes about running as root go to standard error; its findings
# to standard output.
status=0
lintian --tag-display-limit 0 "${debs[0]}" >"$work/lintian.log" || status=$?
[ $status -le 1 ] || fail "lintian did not run (status $status)"
if grep -E '^(E|W): ' "$work/lintian.log"; then
  fail "lintian finds errors or warnings in ${debs[0]}"
fi
echo "check-packages: lintian finds no error and no warning in ${debs[0]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "check-packages: not root, so ${debs[0]} is not installed and checked"
  exit 0
fi
if dpkg-query -W -f='${Status}' boxferry-convert 2>/dev/null | grep -q 'install ok installed'; then
  fail "boxferry-convert is installed already; this check would remove it"
fi
trap 'dpkg -r boxferry-convert >/dev/null 2>&1 || true' EXIT
dpkg -i "${debs[0]}" >/dev/null || fail "dpkg -i ${debs[0]} failed"
for file in /usr/share/doc/boxferry-convert/README /usr/share/doc/boxferry-convert/copyright \
  /usr/share/man/man1/boxferry-convert.1.gz; do
  [ -f "$file" ] || fail "the .deb lacks $file"
done
mkdir -p "$work/deb"
/usr/bin/boxferry-convert --becky examples/becky --infocarry "$work/deb" --title 1111 --detail 11 \
  --decode 0 >/dev/null || fail "/usr/bin/boxferry-convert failed"
same_memos "/usr/bin/boxferry-convert" "$work/native" "$work/deb"
dpkg -r boxferry-convert >/dev/null || fail "dpkg -r boxferry-convert failed"
trap - EXIT
[ ! -e /usr/bin/boxferry-convert ] || fail "/usr/bin/boxferry-convert stays after dpkg -r"
echo "check-packages: all passed"
