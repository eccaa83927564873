#!/usr/bin/env bash
# tests/layering.sh on a scratch copy of the module's folders: it passes the copy as it is, and
# fails it, naming the file, for each include below put into it.
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/cmake"
cp "$root/cmake/layers.txt" "$scratch/cmake/"
folders=$(awk '!/^#/ && NF == 2 { print $2 }' "$root/cmake/layers.txt")
for folder in $folders include; do
  cp -r "$root/$folder" "$scratch/"
done
check="$root/tests/layering.sh"

if ! out=$("$check" "$scratch"); then
  echo "the untouched copy fails:"; echo "$out"; exit 1
fi

failed=0
# file that gets the line | the line
while IFS='|' read -r file line; do
  cp "$scratch/$file" "$scratch/$file.orig"
  echo "$line" >> "$scratch/$file"
  if out=$("$check" "$scratch"); then
    echo "passes with $file: $line"; failed=1
  elif ! grep -q "$file:" <<<"$out"; then
    echo "fails with $file: $line, but names another file:"; echo "$out"; failed=1
  fi
  mv "$scratch/$file.orig" "$scratch/$file"
done <<'CASES'
platform/Lock.h|#include "engine/EngineThread.h"
platform/posix/Lock.cpp|#include "common/SplitUrl.h"
platform/win32/Lock.cpp|#include <input/MediaSource.h>
common/SplitUrl.h|#include "input/MediaSource.h"
decoders/MpegDecoder.cpp|#include "engine/SoundOutput.h"
dsp/Equalizer.cpp|#include "input/StreamBuffer.h"
directory/ChannelList.h|#include "dsp/Equalizer.h"
engine/SoundOutput.h|#include "host/ModuleState.h"
host/Exports.cpp|#include "tests/support/TestHost.h"
decoders/WaveHeader.cpp|#include "../engine/SoundOutput.h"
engine/SoundOutput.cpp|#include "SoundOutput.h"
CASES
exit $failed
