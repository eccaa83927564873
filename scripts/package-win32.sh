#!/usr/bin/env bash
# Builds the zip a Windows host author uses, from the cross build of the DLL:
#   scripts/package-win32.sh [BUILD_DIR [ZIP]]    (defaults: build-win32, BUILD_DIR/VexaCast-win32-VERSION.zip)
# It holds the stripped VexaCastModule.dll, VexaCast.h, the .def file, import libraries for mingw
# (.dll.a) and for Microsoft's linker (.lib), both made from the .def by binutils' dlltool, the
# example host's source and a README. Prints the zip's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win32}
dll=$build/VexaCastModule.dll
[ -f "$dll" ] || { echo "package-win32: $dll is missing: build the Windows DLL first" >&2; exit 1; }
version=$(sed -n 's/^project(VexaCast VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=${2:-$build/VexaCast-win32-$version.zip}
case $zip in /*) ;; *) zip=$PWD/$zip ;; esac
tools=i686-w64-mingw32
stage=$(mktemp -d "${TMPDIR:-/tmp}/vexacast-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/VexaCast-win32-$version
mkdir -p "$root/examples"

"$tools-strip" -o "$root/VexaCastModule.dll" "$dll"
cp include/VexaCast.h platform/win32/VexaCastModule.def "$root/"
cp examples/host.c "$root/examples/"
cp cmake/win32-package/README.txt "$root/README.txt"
# The exports are cdecl: their import symbols carry the one leading underscore of 32-bit C names,
# which both linkers expect.
(cd "$root" && "$tools-dlltool" -d VexaCastModule.def -D VexaCastModule.dll -l libVexaCastModule.dll.a &&
  "$tools-dlltool" -d VexaCastModule.def -D VexaCastModule.dll -l VexaCastModule.lib)
rm -f "$zip"
(cd "$stage" && zip -qr -X "$zip" "$(basename "$root")")
echo "$zip"
