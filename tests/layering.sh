#!/usr/bin/env bash
# Layers point one way, as cmake/layers.txt ranks them: every #include of a module file names the
# public header, a header of its own folder or one of a folder of lower rank, by its path from the
# repository root. include/ holds only the public header, which a host compiles against alone, so
# it includes no header of the module's.
set -euo pipefail
root=$1
table=$root/cmake/layers.txt
failed=0

complain() {
  echo "$1"
  echo "$2" | sed 's/^/  /'
  failed=1
}

folders=$(awk '!/^#/ && NF == 2 { print $2 }' "$table")
for folder in $folders; do
  if [ ! -d "$root/$folder" ]; then
    complain "cmake/layers.txt names a folder that is not there:" "$folder"
  fi
done

# Every include of every file under the layers' folders, as "file:line:text", files relative to
# the root; awk judges each against the table.
if hits=$(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $folders |
          awk -v table="$table" '
  BEGIN {
    while ((getline line < table) > 0) {
      if (line ~ /^#/ || split(line, f, " ") != 2) continue
      rank[f[2]] = f[1]
    }
  }
  {
    colon = index($0, ":"); file = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
    colon = index(rest, ":"); where = file ":" substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
    split(file, part, "/"); layer = part[1]
    quoted = text ~ /include[[:space:]]*"/
    target = text; sub(/^[^"<]*["<]/, "", target); sub(/[">].*$/, "", target)
    slash = index(target, "/")
    top = slash ? substr(target, 1, slash - 1) : ""
    if (!quoted && !(top in rank)) next  # a system or library header
    if (target == "VexaCast.h") next
    if (target ~ /(^|\/)\.\.\//) { print where ": climbs out with ../: " target; next }
    if (top == "") { print where ": names a module header without its folder: " target; next }
    if (!(top in rank)) { print where ": reaches outside the layers: " target; next }
    if (top == layer) next
    if (rank[top] > rank[layer]) { print where ": " layer " includes " target ", a layer above it"; next }
    if (rank[top] == rank[layer]) { print where ": " layer " includes " target ", a layer of its own rank" }
  }' | grep .); then
  complain "includes that go against cmake/layers.txt:" "$hits"
fi

if extra=$(find "$root/include" -mindepth 1 ! -name VexaCast.h | grep .); then
  complain "include/ holds more than the public header:" "$extra"
fi
if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/include"); then
  complain "the public header includes a header of the module's:" "$hits"
fi

exit $failed
