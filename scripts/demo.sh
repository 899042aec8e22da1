#!/usr/bin/env bash
# Installs what is missing, builds, starts a local vanta-gateway with a demo shop and runs the
# client against it from a fresh program folder in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
BIN=build/release
DEMO=build/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/program" "$DEMO/files"
"$BIN/gateway/vanta-gateway" init --db "$DEMO/server.db" --demo | tee "$DEMO/init.log"
"$BIN/gateway/vanta-gateway" serve --db "$DEMO/server.db" --port 0 --files "$DEMO/files" > "$DEMO/gateway.log" 2>&1 &
GW=$!
stop_gateway() { kill -TERM "$GW" 2>/dev/null && wait "$GW" 2>/dev/null || true; }
trap stop_gateway EXIT
for _ in $(seq 100); do
  grep -q 'http://' "$DEMO/gateway.log" && break
  kill -0 "$GW" 2>/dev/null || { cat "$DEMO/gateway.log" >&2; exit 1; }
  sleep 0.1
done
URL=$(grep -o 'http://[^ ]*' "$DEMO/gateway.log" | head -1)
[ -n "$URL" ] || { echo "vanta-gateway did not start:" >&2; cat "$DEMO/gateway.log" >&2; exit 1; }
bash scripts/make-program-folder.sh "$BIN" "$DEMO/program" "${URL%/}/Login.aspx?db=A01&lang=cn"
# An upgrade for 软件升级: the same client and templates, served by the gateway (a tar archive under
# the system's name; Update reads archives by their contents).
tar -C "$DEMO/program" -cf "$DEMO/files/Update.rar" VantaLedo 业务单.frf 财务单.frf POS销售.frf 桌面端操作说明.html
"$BIN/src/ledo-setini" "$DEMO/program/Set.ini" "桌面端升级" "${URL%/}/Update.rar"
echo
echo "Gateway:    $URL (log: $DEMO/gateway.log; upgrade files: $DEMO/files)"
echo "Login page: ${URL%/}/Login.aspx?db=A01&lang=cn"
echo "Demo accounts (login / password):"
echo "  demo  / demo123   城东分店 (branch store, every permission)"
echo "  boss  / boss123   总店 (head office, every permission)"
echo "  clerk / clerk123  城东分店 (销售单 but not 进货单)"
echo "  gone  / gone123   disabled: the login is refused"
echo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null && [ "${VANTA_DEMO_XVFB:-0}" = 1 ]; then
    xvfb-run -a "$DEMO/program/VantaLedo"
  else
    echo "No display: the client cannot open a window here. The gateway keeps running; press Ctrl+C to stop it."
    wait "$GW"
  fi
else
  "$DEMO/program/VantaLedo"
fi
