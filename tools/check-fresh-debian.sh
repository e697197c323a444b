#!/usr/bin/env bash
# A developer's check, not a CI step: whether a bare Debian 12 passes the
# README's two commands. Makes a minbase Debian 12 (bookworm) root with
# debootstrap, clones this repository at its current commit into it
# (/root/boxferry; changes not committed are not in it) and runs there, as
# root, "bash tools/run-example.sh" and then "bash tools/run-tests.sh",
# printing each one's status and time, then what the package check of the
# second found (both .deb files and the ZIP made in a fresh clone, installed,
# checked and removed again). Needs root, debootstrap
# (apt-get install debootstrap) and the network.
#
#   tools/check-fresh-debian.sh
#
# Folder: $FRESH_DEBIAN_DIR, else build/fresh-debian: the root (made afresh
# for every check), the logs of both commands, and the cached tarball of the
# bare root (bookworm-minbase.tar; delete it to bootstrap again). Mirror:
# $DEBIAN_MIRROR, else http://deb.debian.org/debian. The mounts the root
# needs (/proc, /sys, /dev) live in a mount namespace of their own, so they
# end with the check.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

die() {
  echo "check-fresh-debian: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null || die "needs debootstrap (apt-get install debootstrap)"
command -v unshare >/dev/null || die "needs unshare (util-linux)"

folder=${FRESH_DEBIAN_DIR:-$repo/build/fresh-debian}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
tarball=$folder/bookworm-minbase.tar
root=$folder/root
commit=$(git rev-parse HEAD)
mkdir -p "$folder"

# Seconds since START, for the lines below.
since() { echo $(($(date +%s) - $1)); }

begin=$(date +%s)
rm -rf "$root"
if [ -f "$tarball" ]; then
  mkdir -p "$root"
  tar -xpf "$tarball" -C "$root"
  echo "check-fresh-debian: bare root from $tarball ($(since "$begin") s)"
else
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$folder/debootstrap.log" 2>&1 ||
    die "debootstrap failed (log: $folder/debootstrap.log)"
  tar -cpf "$tarball.partial" -C "$root" . && mv "$tarball.partial" "$tarball"
  echo "check-fresh-debian: bare root by debootstrap --variant=minbase bookworm ($(since "$begin") s)"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No service of an installed package starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

git clone --quiet "$repo" "$root/root/boxferry"
git -C "$root/root/boxferry" checkout --quiet --detach "$commit"
echo "check-fresh-debian: cloned $commit into /root/boxferry"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "check-fresh-debian: note: this tree has changes that are not committed; the clone lacks them"

# in_root COMMAND: runs it in /root/boxferry of the root, as root, with a
# login's plain environment.
in_root() {
  unshare --mount --propagation private -- /bin/bash -c '
    set -e
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/boxferry && $*"
  ' in_root "$root" "$@"
}

status_all=0
for command in "bash tools/run-example.sh" "bash tools/run-tests.sh"; do
  log=$folder/$(echo "$command" | sed 's/^bash tools\///; s/\.sh$//').log
  begin=$(date +%s)
  status=0
  in_root "$command" >"$log" 2>&1 </dev/null || status=$?
  echo "check-fresh-debian: $command: status $status, $(since "$begin") s (log: $log)"
  [ $status -eq 0 ] || status_all=1
done
echo "check-fresh-debian: the packages (tools/check-packages.sh, in tools/run-tests.sh):"
grep '^check-packages: ' "$folder/run-tests.log" || echo "  (none checked)"
echo "check-fresh-debian: the summary of tools/run-tests.sh:"
sed -n '/^=== summary/,$p' "$folder/run-tests.log"
exit $status_all
