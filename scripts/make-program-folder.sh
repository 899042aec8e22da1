#!/usr/bin/env bash
# Makes a program folder from a build with `cmake --install` (the client, Update, ledo, a blank
# Ledo.db, Set.ini, the report templates, the skins and the manual) and puts the given login
# page address into its Set.ini.
#   make-program-folder.sh BIN_DIR FOLDER LOGIN_URL
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 BIN_DIR FOLDER LOGIN_URL" >&2
  exit 2
fi
BIN=$1
FOLDER=$2
URL=$3
SRC="$(cd "$(dirname "$0")/.." && pwd)"

# A build that never wrote its blank Ledo.db (only some targets built) gets it now.
if [ ! -f "$BIN/Ledo.db" ]; then
  "$BIN/src/ledo-initdb" "$SRC/data/ledo_schema.sql" "$BIN/Ledo.db"
fi
mkdir -p "$FOLDER"
cmake --install "$BIN" --prefix "$FOLDER" >/dev/null
"$BIN/src/ledo-setini" "$FOLDER/Set.ini" "Vanta登陆页面地址" "$URL"
echo "Program folder ready: $FOLDER"
