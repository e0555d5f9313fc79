#!/bin/sh
# embed.sh MODULE OUT: writes OUT, a script that hands the page the module's
# bytes as base64.
set -eu
{
  printf '// Generated from orvalt.wasm by embed.sh.\nglobalThis.orvaltModuleBase64 = "'
  base64 -w0 "$1"
  printf '";\n'
} >"$2.tmp"
mv "$2.tmp" "$2"
