#!/usr/bin/env bash
# Layers point one way. host/ is the top: it uses engine/, directory/, common/ and platform/, and
# nothing below it includes a host/ header. include/ holds only the public header, which a host
# compiles against alone, so it includes no header of the module's.
set -euo pipefail
root=$1
failed=0

complain() {
  echo "$1"
  echo "$2" | sed 's/^/  /'
  failed=1
}

for folder in common decoders directory dsp engine input platform; do
  if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\./)*host/' "$root/$folder"); then
    complain "$folder/ includes a host/ header:" "$hits"
  fi
done

if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\./)*(input|decoders|dsp)/' "$root/host"); then
  complain "host/ reaches past engine/ and directory/:" "$hits"
fi

if extra=$(find "$root/include" -mindepth 1 ! -name VexaCast.h | grep .); then
  complain "include/ holds more than the public header:" "$extra"
fi
if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/include"); then
  complain "the public header includes a header of the module's:" "$hits"
fi

exit $failed
