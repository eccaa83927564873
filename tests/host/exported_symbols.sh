#!/usr/bin/env bash
# The shared library exports exactly the thirteen functions the host kit and the queue, with C names.
set -euo pipefail
library=$1
expected="ExitVexaCast GetBalance GetVolume InitVexaCast IsPlay Pause Seek SetBalance SetCastURL SetEQ SetVolume StartCast StopCast VcCreateHostWindow VcDestroyHostWindow VcEnableHostWindow VcPostQuit VcQueueCast VcRecordError VcRunMessages"
actual=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "expected: $expected"
  echo "actual:   $actual"
  exit 1
fi
