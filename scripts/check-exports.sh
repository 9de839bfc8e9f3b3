#!/usr/bin/env bash
# Checks that a Windows DLL exports exactly the names listed in its .def file, and that it
# needs no DLL beyond those Windows itself provides.
#   scripts/check-exports.sh build/mingw/Pavo.dll interface/Pavo.def
set -euo pipefail
dll=$1
def=$2
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

expected=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d; s/;.*//' | awk 'NF {print $1}' | sort)
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)

if [ "$expected" != "$actual" ]; then
  echo "check-exports: $dll does not export exactly the names of $def" >&2
  diff <(echo "$expected") <(echo "$actual") | sed 's/^</  missing:/; s/^>/  extra:  /' | grep -E 'missing|extra' >&2
  exit 1
fi

# Only the system's own DLLs may be imported: a host has no MinGW runtime beside it.
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed='^(kernel32|user32|gdi32|advapi32|ddraw|dsound|winmm|msvcrt|ole32|api-ms-win-.*)\.dll$'
bad=$(echo "$imports" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "check-exports: $dll imports DLLs that Windows does not provide: $bad" >&2
  exit 1
fi
echo "check-exports: $(basename "$dll") exports the $(echo "$expected" | wc -l) names of $(basename "$def")"
