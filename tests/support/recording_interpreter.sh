#!/bin/sh
# Stands in for the command interpreter in tests: appends its one
# argument (the command tail, empty for the interactive interpreter) as a
# line to the file that VOR_RECORD names, runs nothing, and exits 0.
printf '%s\n' "$1" >> "${VOR_RECORD:?VOR_RECORD names the record file}"
