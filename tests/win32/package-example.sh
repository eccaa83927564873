#!/usr/bin/env bash
# The Windows package as a host author gets it: makes the zip, builds the example host from its
# source against the package's header and mingw import library alone, and plays a WAV with it
# under Wine (the prefix of WINEPREFIX, its sound device set up).
#   package-example.sh SOURCE_DIR BUILD_DIR WAV
set -euo pipefail
source_dir=$1 build_dir=$2 wav=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vexacast-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
zip=$("$source_dir/scripts/package-win32.sh" "$build_dir" "$work/package.zip")
(cd "$work" && unzip -q "$zip")
package=$(echo "$work"/VexaCast-win32-*)
for file in VexaCastModule.dll VexaCast.h VexaCastModule.def libVexaCastModule.dll.a VexaCastModule.lib \
            examples/host.c README.txt; do
  [ -f "$package/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
if i686-w64-mingw32-objdump -h "$package/VexaCastModule.dll" | grep -q '\.debug_'; then
  echo "the packaged DLL is not stripped"; exit 1
fi
# Both import libraries name the DLL and its thirteen exports.
for lib in libVexaCastModule.dll.a VexaCastModule.lib; do
  count=$(i686-w64-mingw32-nm "$package/$lib" | grep -c ' T _[A-Z][A-Za-z]*$' || true)
  [ "$count" -eq 13 ] || { echo "$lib holds $count exports, not 13"; exit 1; }
done
i686-w64-mingw32-gcc -Wall -Wextra -Werror -I"$package" -o "$package/host.exe" "$package/examples/host.c" \
  -L"$package" -lVexaCastModule -static-libgcc
cp "$wav" "$package/clip.wav"
(cd "$package" && "$source_dir/tests/win32/wine-run.sh" --exec host.exe clip.wav) \
  >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
tr -d '\r' <"$work/out.txt" >"$work/lines.txt"
for line in "state 3" "state 1" "done"; do
  grep -qxF "$line" "$work/lines.txt" || { echo "the example host did not print: $line"; cat "$work/lines.txt"; exit 1; }
done
echo "package: the example host built against it played the WAV"
