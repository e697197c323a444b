#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, and generates
# the ja_JP.UTF-8 locale (Wine takes the ANSI code page 932 from it).
# dpkg-dev and file: dpkg-shlibdeps and the file utility, with which CPack
# fills in the dependencies of the .deb; lintian checks the .deb;
# desktop-file-utils checks the launcher's desktop entry.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build libgtest-dev googletest
  g++-mingw-w64-x86-64 wine wine64 xvfb xauth locales
  fonts-ipafont-gothic imagemagick clang libclang-rt-14-dev
  # A taller Japanese UI font, against which the window tests fit the captions, too.
  fonts-noto-cjk
  dpkg-dev file lintian desktop-file-utils
  # Draws the program's icon again for the check that it is what is committed.
  python3
  # The package check makes the packages in a fresh clone of the commit.
  git
  # The C library's Japanese texts of system errors, which boxferry-convert
  # names under a Japanese locale.
  libc-l10n
)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  # "install ok installed": a removed package may still be known to dpkg.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-debian: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup-debian: generating the ja_JP.UTF-8 locale"
  "${as_root[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen
fi

# The 64-bit Wine loader: Debian puts it at /usr/lib/wine/wine64 and links
# wine64 onto PATH only in some releases; tools/wine-run looks in both places.
if ! command -v wine64 >/dev/null 2>&1 && [ ! -x /usr/lib/wine/wine64 ]; then
  echo "setup-debian: no 64-bit Wine loader found" >&2
  exit 1
fi
