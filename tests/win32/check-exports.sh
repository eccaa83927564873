#!/usr/bin/env bash
# The DLL is a 32-bit x86 PE DLL that exports exactly the thirteen functions, by name and without
# decoration, and needs no DLL beyond those Windows ships.
set -euo pipefail
dll=$1
objdump=${VEXACAST_OBJDUMP:-i686-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll")
fail=0
grep -q 'file format pei-i386' <<<"$dump" || { echo "not a PE32 i386 image"; fail=1; }
grep -Eq '^Characteristics .*' <<<"$dump" && grep -q 'DLL' <<<"$dump" || { echo "not a DLL"; fail=1; }
names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -nE 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' | sort)
expected=$(printf '%s\n' InitVexaCast ExitVexaCast SetCastURL StartCast StopCast Pause Seek SetVolume \
  GetVolume SetBalance GetBalance SetEQ IsPlay | sort)
if [ "$names" != "$expected" ]; then
  echo "exports differ from the thirteen:"; diff <(echo "$expected") <(echo "$names") || true; fail=1
fi
system='^(kernel32|user32|gdi32|ole32|dsound|winmm|wininet|ws2_32|msvcrt|bcrypt)\.dll$'
while read -r name; do
  if ! grep -Eqi "$system" <<<"$name"; then
    echo "needs a DLL that Windows does not ship: $name"; fail=1
  fi
done < <(sed -nE 's/^\s*DLL Name: (.*)$/\1/p' <<<"$dump")
[ "$fail" -eq 0 ] && echo "exports: the thirteen, undecorated"
exit "$fail"
