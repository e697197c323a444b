#!/usr/bin/env bash
# The native boxferry-convert and boxferry-convert.exe under Wine exclude one
# another from an infoCarry Manager home folder: while either converts into
# it, the other refuses with its message. A probe is a run of the other
# program with no mailbox at all, which holds the folder for no longer than
# it takes to look: it says either that another run holds the folder, or that
# no slot has a mailbox.
#
#   lock_across_wine.sh NATIVE WINDOWS.exe RUNNER WORK
set -euo pipefail
native=$1 windows=$2 runner=$3 work=$4
rm -rf "$work"
mkdir -p "$work/becky/User0" "$work/empty" "$work/ic"
awk 'BEGIN {
  line = sprintf("%060d", 0)
  for (m = 1; m <= 300; m++) {
    printf "Subject: m%d\r\n\r\n", m
    for (i = 0; i < 2000; i++) printf "%s\r\n", line
    printf ".\r\n"
  }
}' >"$work/becky/User0/InBox.mbx"
# Ten slots of it, so that a native run lasts long enough for Wine to start.
for slot in 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$work/becky/User$slot"
  ln -s ../User0/InBox.mbx "$work/becky/User$slot/InBox.mbx"
done
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }
# The refusal as either program words it: the native one in English (the C
# locale), boxferry-convert.exe in Japanese, in code page 932 on a pipe.
export LC_ALL=C
refused_english="another run is converting into the infoCarry Manager home folder"
refused_japanese=$(printf '別の変換処理が' | iconv -f UTF-8 -t CP932)

# Runs "$@" in the background, probes with the other program until it is
# refused or the run has ended, and fails unless the run converted in full;
# status 1 when no probe came while the run held the folder (a loaded
# machine may start the probe too late), so the caller tries again.
holds_once() {
  local what=$1 probe=$2
  shift 2
  "$@" >"$work/run.out" 2>&1 &
  local run=$! refused=no
  while kill -0 "$run" 2>/dev/null; do
    eval "$probe" >"$work/probe.out" 2>&1 || true
    if grep -q -e "$refused_english" -e "$refused_japanese" "$work/probe.out"; then
      refused=yes
      break
    fi
    sleep 0.1
  done
  if ! wait "$run"; then
    echo "FAIL: the $what run failed:" >&2
    cat "$work/run.out" >&2
    exit 1
  fi
  [ "$refused" = yes ] || return 1
  echo "ok: the $what run holds the folder against the other program"
}

holds() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    holds_once "$@" && return 0
    echo "no probe was refused while the $1 run converted (attempt $attempt)" >&2
  done
  echo "FAIL: no probe was refused while the $1 run converted" >&2
  exit 1
}

holds native \
  '"$runner" "$windows" --becky "$(windows_path "$work/empty")" --infocarry "$(windows_path "$work/ic")"' \
  "$native" --becky "$work/becky" --infocarry "$work/ic"
holds Windows \
  '"$native" --becky "$work/empty" --infocarry "$work/ic"' \
  "$runner" "$windows" --becky "$(windows_path "$work/becky")" --infocarry "$(windows_path "$work/ic")"
rm -rf "$work"
