#!/usr/bin/env bash
# Builds the 32-bit Windows DLL, VexaCastModule.dll, with the mingw-w64 cross toolchain and runs
# its host tests under Wine inside Xvfb. Installs what is missing first (the cross toolchain, Wine,
# the decoder libraries built for Windows from Debian's sources). The radio tests listen to the
# native demo station, the https ones to the native https front and the HLS ones to the native
# HLS origin, all built in the POSIX build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-win32-deps.sh
./scripts/build-win32-deps.sh
build=${VEXACAST_WIN32_BUILD_DIR:-build-win32}
native=${VEXACAST_BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$native" -DVEXACAST_WERROR=ON >/dev/null
cmake --build "$native" -j"$jobs" --target vexacast-station vexacast-https-front vexacast-hls-origin vexacast-make-he-aac
station=$(cd "$native" && pwd)/tools/vexacast-station
https_front=$(cd "$native" && pwd)/tests/input/vexacast-https-front
hls_origin=$(cd "$native" && pwd)/tests/input/vexacast-hls-origin
make_he_aac=$(cd "$native" && pwd)/tests/decoders/vexacast-make-he-aac
deps=${VEXACAST_WIN32_DEPS:-$PWD/../win32-deps}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DVEXACAST_WERROR=ON \
  -DVEXACAST_WIN32_DEPS="$deps/prefix" -DVEXACAST_STATION="$station" -DVEXACAST_HTTPS_FRONT="$https_front" \
  -DVEXACAST_HLS_ORIGIN="$hls_origin" \
  -DVEXACAST_MAKE_HE_AAC="$make_he_aac" >/dev/null
cmake --build "$build" -j"$jobs"
status=0
xvfb-run -a -s "-nolisten tcp" \
  ctest --test-dir "$build" -L win32 --output-on-failure -j4 --timeout 300 || status=$?
WINEPREFIX=$(cd "$build" && pwd)/wineprefix wineserver -k 2>/dev/null || true
exit "$status"
