#!/usr/bin/env bash
# Checks the packages of tools/make-packages.sh as a new user gets them: it
# clones the current commit into build/package-check/clone (changes not
# committed are not in it), runs tools/make-packages.sh there, on nothing
# built before, and checks the packages it wrote against the native converter
# of build/native:
#  - lintian finds no error and no warning in either .deb;
#  - the ZIP unpacks to Boxferry.exe, boxferry-convert.exe, README.txt and
#    LICENSE.txt; its
#    Boxferry.exe, started under Wine by the window test UiTest.ConvertsTheExample
#    of build/mingw, and its boxferry-convert.exe convert examples/becky into
#    the same memo files as the native converter;
#  - the .deb boxferry holds the ZIP's programs;
#  - both .deb files install with dpkg -i, with their manual pages, copyright
#    files and the converter's user's README; the desktop entry validates,
#    the icons have their sizes, /usr/bin/boxferry tells its version and finds
#    the program in /usr/lib/boxferry, /usr/bin/boxferry-convert converts the
#    example alike, and dpkg -r removes both, leaving none of their files.
#    Needs root; otherwise that part is skipped with a message.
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
# README.txt holds the changelog as its history of changes.
grep -qF "  $(head -n 1 packaging/changelog)"$'\r' "$unpacked/README.txt" ||
  fail "the ZIP's README.txt lacks the changelog"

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

# --- the Debian packages ------------------------------------------------------
convert_debs=("$packages"/boxferry-convert_*_amd64.deb)
wine_debs=("$packages"/boxferry_*_all.deb)
convert_deb=${convert_debs[0]}
wine_deb=${wine_debs[0]}
[ -f "$convert_deb" ] || fail "no boxferry-convert_<version>_amd64.deb in $packages"
[ -f "$wine_deb" ] || fail "no boxferry_<version>_all.deb in $packages"
command -v lintian >/dev/null || fail "no lintian (tools/setup-debian.sh installs it)"
for deb in "$convert_deb" "$wine_deb"; do
  # Lintian's notes about running as root go to standard error; its findings
  # to standard output.
  status=0
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" || status=$?
  [ $status -le 1 ] || fail "lintian did not run (status $status)"
  if grep -E '^(E|W): ' "$work/lintian.log"; then
    fail "lintian finds errors or warnings in $deb"
  fi
  echo "check-packages: lintian finds no error and no warning in $deb"
done
# The program in the package is the ZIP's.
mkdir -p "$work/wine-deb"
dpkg-deb -x "$wine_deb" "$work/wine-deb"
for file in Boxferry.exe boxferry-convert.exe; do
  cmp -s "$unpacked/$file" "$work/wine-deb/usr/lib/boxferry/$file" ||
    fail "the .deb's /usr/lib/boxferry/$file is not the ZIP's"
done
if [ "$(id -u)" -ne 0 ]; then
  echo "check-packages: not root, so the .deb files are not installed and checked"
  exit 0
fi
for package in boxferry-convert boxferry; do
  if dpkg-query -W -f='${Status}' $package 2>/dev/null | grep -q 'install ok installed'; then
    fail "$package is installed already; this check would remove it"
  fi
done
trap 'dpkg -r boxferry boxferry-convert >/dev/null 2>&1 || true' EXIT
dpkg -i "$convert_deb" "$wine_deb" >/dev/null || fail "dpkg -i $convert_deb $wine_deb failed"
for file in /usr/share/doc/boxferry-convert/README /usr/share/doc/boxferry-convert/copyright \
  /usr/share/man/man1/boxferry-convert.1.gz /usr/bin/boxferry /usr/lib/boxferry/Boxferry.exe \
  /usr/lib/boxferry/boxferry-convert.exe /usr/share/applications/boxferry.desktop \
  /usr/share/man/man1/boxferry.1.gz /usr/share/doc/boxferry/copyright \
  /usr/share/doc/boxferry/changelog.gz; do
  [ -f "$file" ] || fail "the packages lack $file"
done
for size in 16 32 48 256; do
  icon=/usr/share/icons/hicolor/${size}x$size/apps/boxferry.png
  [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] ||
    fail "$icon is not a $size x $size PNG"
done
desktop-file-validate /usr/share/applications/boxferry.desktop ||
  fail "the desktop entry does not validate"
echo "check-packages: the desktop entry validates"
[ "$(/usr/bin/boxferry --version)" = "boxferry $(dpkg-deb -f "$wine_deb" Version)" ] ||
  fail "/usr/bin/boxferry --version says $(/usr/bin/boxferry --version)"
/usr/bin/boxferry --help | grep -qx 'from /usr/lib/boxferry/Boxferry.exe' ||
  fail "/usr/bin/boxferry does not find the program in /usr/lib/boxferry"
mkdir -p "$work/deb"
/usr/bin/boxferry-convert --becky examples/becky --infocarry "$work/deb" --title 1111 --detail 11 \
  --decode 0 >/dev/null || fail "/usr/bin/boxferry-convert failed"
same_memos "/usr/bin/boxferry-convert" "$work/native" "$work/deb"
files=$(dpkg -L boxferry boxferry-convert)
dpkg -r boxferry boxferry-convert >/dev/null || fail "dpkg -r boxferry boxferry-convert failed"
trap - EXIT
while IFS= read -r path; do
  [ -d "$path" ] && continue  # a folder of the system, or one other packages share
  [ ! -e "$path" ] || fail "$path stays after dpkg -r"
done <<<"$files"
echo "check-packages: dpkg -r removes both packages, leaving none of their files"
echo "check-packages: all passed"
