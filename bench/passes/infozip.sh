#!/bin/sh
# The work of one processing run, done by Info-ZIP's zip and unzip and by
# clamscan: stamp every archive of DIR with NULLFILE, set its comment
# from COMMENT, extract it, scan what came out and remove it again.
# Usage: infozip.sh DIR NULLFILE COMMENT SIGNATURES
set -eu
dir=$1 null=$2 comment=$3 sigs=$4
cd "$dir"
for zip in *.ZIP; do
  zip -q "$zip" "$null"
  zip -qz "$zip" < "$comment"
  unzip -qo "$zip" -d VRO-DIR
  clamscan --quiet --no-summary -d "$sigs" -r VRO-DIR || [ $? -eq 1 ]
  rm -rf VRO-DIR
done
