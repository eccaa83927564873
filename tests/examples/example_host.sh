#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example host against that package,
# once with pkg-config and once with find_package, then plays a WAV with each on the virtual
# output: the installed package is all a host author needs.
#   example_host.sh SOURCE_DIR BUILD_DIR C_COMPILER C_FLAGS
set -euo pipefail
source_dir=$1 build_dir=$2 cc=$3 cflags=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/vexacast-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
for file in include/VexaCast.h lib/pkgconfig/vexacast.pc lib/cmake/VexaCast/VexaCastConfig.cmake \
            bin/vexacast-play bin/vexacast-station; do
  [ -e "$prefix/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
soname=$(readelf -d "$prefix/lib/libvexacast.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ -n "$soname" ] && [ -e "$prefix/lib/$soname" ] || { echo "the library has no SONAME that is installed"; exit 1; }

# Only the package: neither the source tree nor the build folder is seen.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2086  # the flags are words
"$cc" $cflags -o "$work/host-pkgconfig" "$source_dir/examples/host.c" \
  $(pkg-config --cflags --libs vexacast) -Wl,-rpath,"$prefix/lib"
cmake -S "$source_dir/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }

# Two seconds of a 440 Hz tone, 8 kHz mono 16-bit.
python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 8000)))
                           for i in range(16000)))
PY
export VEXACAST_OUTPUT=virtual VEXACAST_VIRTUAL_SPEED=10
unset VEXACAST_RECORD VEXACAST_DIRECTORY_URL
for host in "$work/host-pkgconfig" "$work/build/vexacast-example-host"; do
  timeout 60 "$host" "$work/tone.wav" >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
  for line in "state 3" "position 1 of 2 s, 0 kbit/s, 8000 Hz, mono, 16-bit" "state 1" "done"; do
    grep -qxF "$line" "$work/out.txt" || { echo "$host did not print: $line"; cat "$work/out.txt"; exit 1; }
  done
done
echo "example host: built with pkg-config and with find_package, both played the WAV"
