#!/usr/bin/env bash
# Installs what is missing, builds the programs the demo runs (not the tests and benchmarks:
# scripts/test.sh builds those), starts a local vanta-gateway with a demo shop and runs the client
# against it from a fresh program folder in build/demo/. The gateway (and, with
# VANTA_DEMO_XVFB=1, the virtual display) stays until the demo is stopped with Ctrl+C, whatever
# the client does: 软件升级 ends the client and Update starts it again on the same gateway.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release VantaLedo update ledo vanta-gateway ledo-setini ledo-initdb ledo_db
BIN=build/release
DEMO=build/demo
rm -rf "$DEMO" && mkdir -p "$DEMO/program" "$DEMO/files"
"$BIN/gateway/vanta-gateway" init --db "$DEMO/server.db" --demo | tee "$DEMO/init.log"
"$BIN/gateway/vanta-gateway" serve --db "$DEMO/server.db" --port 0 --files "$DEMO/files" > "$DEMO/gateway.log" 2>&1 &
GW=$!
XVFB=""
stop_demo() {
  kill -TERM "$GW" 2>/dev/null && wait "$GW" 2>/dev/null || true
  if [ -n "$XVFB" ]; then kill -TERM "$XVFB" 2>/dev/null && wait "$XVFB" 2>/dev/null || true; fi
}
trap stop_demo EXIT
trap 'exit 130' INT TERM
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
  if command -v Xvfb >/dev/null && [ "${VANTA_DEMO_XVFB:-0}" = 1 ]; then
    # A display of the demo's own, for as long as the demo runs: the client that Update starts
    # again after 软件升级 opens its windows on it too.
    exec 3> "$DEMO/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 > "$DEMO/xvfb.log" 2>&1 &
    XVFB=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$DEMO/display" ] && break; sleep 0.1; done
    [ -s "$DEMO/display" ] || { echo "Xvfb did not start:" >&2; cat "$DEMO/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(head -1 "$DEMO/display")"
    echo "Virtual display: $DISPLAY (screenshot: import -window root -display $DISPLAY shot.png)"
  else
    echo "No display: the client cannot open a window here. The gateway keeps running; press Ctrl+C to stop it."
    wait "$GW"
    exit 0
  fi
fi
"$DEMO/program/VantaLedo" || true
echo
echo "The client has ended (after 软件升级, Update starts it again by itself). The demo gateway"
echo "keeps running at $URL; start the client again with $DEMO/program/VantaLedo."
echo "Press Ctrl+C to stop the demo."
wait "$GW"
