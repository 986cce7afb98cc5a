#!/bin/sh
# The work of one processing run done by VOR's own tools, as
# bench/passes/infozip.sh does it with Info-ZIP and clamscan: stamp and
# comment every archive of DIR, extract it, scan each directory that came
# out (deepest first, as VOR does) and remove it again. DIR is drive C:.
# Usage: vor_tools.sh TOOLS DIR NULLFILE COMMENT SIGNATURES
set -eu
tools=$1 dir=$2 null=$3 comment=$4
export VOR_DRIVE_C="$dir" VOR_SCAN_DB="$5" VOR_CLAMD_SOCKET=
cd "$dir"
for zip in *.ZIP; do
  "$tools/PKZIP" -!a "$zip" "$null" > /dev/null
  "$tools/PKZIP" -z "$zip" < "$comment" > /dev/null
  "$tools/PKUNZIP" -dq "$zip" VRO-DIR > /dev/null
  find VRO-DIR -depth -type d | while read -r d; do
    "$tools/SCAN" "C:\\$(printf %s "$d" | tr / '\\\\')" /NOPAUSE > /dev/null || [ $? -eq 1 ]
  done
  rm -rf VRO-DIR
done
