#!/usr/bin/env bash
# Fills a program folder from a build: the client, a blank Ledo.db, Set.ini with the given login
# page address, the report templates and the skins.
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

mkdir -p "$FOLDER"
cp "$BIN/src/VantaLedo" "$FOLDER/"
[ -x "$BIN/src/updater/Update" ] && cp "$BIN/src/updater/Update" "$FOLDER/" || true
[ -x "$BIN/src/Update" ] && cp "$BIN/src/Update" "$FOLDER/" || true
if [ ! -f "$BIN/Ledo.db" ]; then
  "$BIN/src/ledo-initdb" "$SRC/data/ledo_schema.sql" "$BIN/Ledo.db"
fi
cp "$BIN/Ledo.db" "$FOLDER/Ledo.db"
cp "$SRC/data/Set.ini" "$FOLDER/Set.ini"
"$BIN/src/ledo-setini" "$FOLDER/Set.ini" "Vanta登陆页面地址" "$URL"
shopt -s nullglob
for f in "$SRC"/data/*.frf "$SRC"/data/*.doc "$SRC"/data/桌面端操作说明.html; do
  cp "$f" "$FOLDER/"
done
if [ -d "$SRC/data/skins" ]; then
  rm -rf "$FOLDER/skins"
  cp -r "$SRC/data/skins" "$FOLDER/skins"
fi
echo "Program folder ready: $FOLDER"
