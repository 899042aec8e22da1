#!/usr/bin/env bash
# Installs what is missing, builds, starts a local vanta-gateway with a demo shop and runs the
# client against it from a fresh program folder in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
BIN=build/release
DEMO=build/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/program"
"$BIN/gateway/vanta-gateway" init --db "$DEMO/server.db" --demo
"$BIN/gateway/vanta-gateway" serve --db "$DEMO/server.db" --port 0 > "$DEMO/gateway.log" 2>&1 &
GW=$!
trap 'kill $GW 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q 'http://' "$DEMO/gateway.log" && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' "$DEMO/gateway.log" | head -1)
cmake --install "$BIN" --prefix "$DEMO/install" >/dev/null 2>&1 || true
bash scripts/make-program-folder.sh "$BIN" "$DEMO/program" "${URL%/}/Login.aspx?db=A01&lang=cn"
echo "Gateway: $URL"
echo "Demo accounts: demo / demo123 (branch store), boss / boss123 (head office), clerk / clerk123"
"$DEMO/program/VantaLedo"
