#!/usr/bin/env bash
# Makes a demo directory: a few archives, a comment file, and one archive
# holding the standard anti-virus test file. Usage: make-demo.sh DIR
set -euo pipefail
demo="$1"
rm -rf "$demo"
mkdir -p "$demo/src/docs"
cd "$demo/src"
printf 'VOR demo archive\r\n' > README.TXT
printf 'Release notes\r\n' > docs/NOTES.TXT
printf 'Made by VOR\r\n' > docs/about.txt
zip -q -r ../TOOLS.ZIP README.TXT docs
zip -q ../DOCS.ZIP docs/NOTES.TXT
printf 'a long-named file\r\n' > "Long Name.txt"
zip -q ../"Long Name Archive.zip" "Long Name.txt"
# The published 68-byte anti-virus test file, under a program-file name.
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' > EICAR.COM
zip -q ../VIRUS.ZIP EICAR.COM README.TXT
cd "$demo"
rm -rf src
printf '\r\n    Distributed by the VOR demo BBS\r\n\r\n' > COMMENT.TXT
# A configuration to start from; command 2 changes it.
printf '"Yes","COMMENT.TXT","Yes","No"\r\n"Yes","No","Yes","Yes"\r\n""\r\n' > VOR.CFG
echo "Demo directory: $demo"
