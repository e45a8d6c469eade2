#!/usr/bin/env bash
# Fails when an object of the loader archive refers to a symbol that neither
# another object of it nor the loader's linker script defines.
set -euo pipefail
archive=$1
script=${2:-}
nm=${NM:-mips-linux-gnu-nm}
[ -f "$archive" ] || { echo "no such archive: $archive" >&2; exit 1; }
defined=$("$nm" --defined-only "$archive" | awk 'NF==3 {print $3}' | sort -u)
if [ -n "$script" ] && [ -f "$script" ]; then
  # Symbols assigned in the linker script: "name = expression;"
  defined=$(printf '%s\n%s\n' "$defined" \
    "$(grep -oE '^[[:space:]]*(PROVIDE\()?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*=' "$script" \
       | sed -E 's/PROVIDE\(//; s/[[:space:]=]//g')" | sort -u)
fi
undefined=$("$nm" -u "$archive" | awk 'NF==2 && $1=="U" {print $2}' | sort -u)
missing=$(comm -23 <(echo "$undefined") <(echo "$defined") | sed '/^$/d')
if [ -n "$missing" ]; then
  echo "target objects need symbols the loader does not define:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "every symbol the target objects need is defined by the loader"
