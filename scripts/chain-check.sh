#!/usr/bin/env bash
# The same shop on both storages: for SQLite and for a throwaway PostgreSQL, seeds the demo shop
# at the given scale (default 100), then TILLS program folders (default 4) make their first-time
# login and whole download at once (ledo init), save 50 receipts each offline and upload them at
# once, twice (the second upload must send nothing). Prints the times, checks every receipt is on
# the server exactly once (asking the server database itself), and compares what the tills downloaded from the two storages table by
# table (the local password hashes differ by their salt and are left out).
#   scripts/chain-check.sh [SCALE] [TILLS]      (after bash scripts/build.sh release)
set -euo pipefail
SRC="$(cd "$(dirname "$0")/.." && pwd)"
B="$SRC/build/release"
SCALE="${1:-100}"
TILLS="${2:-4}"
KEY="$(sed -n 's/^set(VANTA_LOCAL_DB_PASSWORD "\(.*\)" CACHE.*/\1/p' "$SRC/CMakeLists.txt")"
WORK="$(mktemp -d /tmp/vanta-chain.XXXXXX)"
PG="$(mktemp -d /tmp/vanta-pg.XXXXXX)"
GW=""
cleanup() {
  [ -n "$GW" ] && kill "$GW" 2>/dev/null || true
  bash "$SRC/scripts/pg-throwaway.sh" stop "$PG" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
[ -n "${CHAIN_KEEP:-}" ] && trap - EXIT
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
local_sql() { printf "PRAGMA key='%s';\n.mode csv\n%s\n" "$KEY" "$2" | sqlcipher -bail "$1"; }

pg_url="$(bash "$SRC/scripts/pg-throwaway.sh" start "$PG")"
for kind in sqlite postgresql; do
  W="$WORK/$kind"
  mkdir -p "$W"
  if [ "$kind" = postgresql ]; then db="${pg_url/\/postgres\?//chain?}"; else db="$W/server.db"; fi
  t=$(now)
  "$B/gateway/vanta-gateway" init --db "$db" --demo --scale "$SCALE" --force >"$W/init.log"
  echo "$kind: demo shop at scale $SCALE seeded in $(since "$t")"
  "$B/gateway/vanta-gateway" serve --db "$db" --port 0 --quiet >"$W/serve.log" 2>&1 &
  GW=$!
  for _ in $(seq 1 200); do grep -q "http://" "$W/serve.log" && break; sleep 0.05; done
  base="$(grep -o 'http://[^ ]*' "$W/serve.log" | head -1)"
  for i in $(seq 1 "$TILLS"); do
    bash "$SRC/scripts/make-program-folder.sh" "$B" "$W/till$i" "${base}Login.aspx?db=A01&lang=cn" >/dev/null
    echo demo123 >"$W/till$i/pw"
  done
  # Runs a ledo command in every till at once; fails when one of them fails.
  all_tills() {
    local pids=() i
    for i in $(seq 1 "$TILLS"); do
      "$B/src/ledo" --dir "$W/till$i" --user demo --password-file "$W/till$i/pw" "$1" >"$W/till$i/$1.out" 2>&1 &
      pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || { echo "$kind: ledo $1 failed" >&2; cat "$W"/till*/"$1".out >&2; exit 1; }; done
  }
  t=$(now)
  all_tills init
  echo "$kind: $TILLS first-time logins with the whole download at once in $(since "$t")"
  # Receipts of demo's own store (城东分店, 2), as its till makes them: on PostgreSQL the demo shop
  # keeps the stores apart.
  for i in $(seq 1 "$TILLS"); do
    {
      printf "PRAGMA key='%s';\nBEGIN;\n" "$KEY"
      for n in $(seq 1 50); do
        no="SK-261216-本地-$i-$n"
        echo "Insert InTo 收付草稿 (单据编号,单据日期,单据类型,摘要,客户ID,客户名称,收款金额,分店ID) Values ('$no','2026-12-16','收款单','chain-$i-$n',1,'客户',10,2);"
        echo "Insert InTo 收付草稿明细 (单据编号,现金银行ID,现金银行名称,金额,分店ID) Values ('$no',1,'现金',10,2);"
      done
      echo "COMMIT;"
    } | sqlcipher "$W/till$i/Ledo.db" >/dev/null
  done
  t=$(now)
  all_tills upload
  echo "$kind: $TILLS uploads of 50 receipts at once in $(since "$t")"
  sent=$(cat "$W"/till*/upload.out | grep -c "成功上传 50 条收付款单到服务器" || true)
  all_tills upload
  again=$(cat "$W"/till*/upload.out | grep -c "成功上传 0 条收付款单到服务器" || true)
  [ "$sent" = "$TILLS" ] && [ "$again" = "$TILLS" ] || { echo "$kind: uploads went wrong ($sent, $again)" >&2; exit 1; }
  # Every receipt once on the server, asked of the server database itself.
  q="Select Count(*), Count(Distinct 摘要) From 收付款单 Where 摘要 Like 'chain-%'"
  if [ "$kind" = postgresql ]; then once="$(psql -At -F, "$db" -c "$q")"; else once="$(sqlite3 -csv "$db" "$q")"; fi
  [ "$once" = "$((TILLS * 50)),$((TILLS * 50))" ] ||
    { echo "$kind: the receipts are not on the server exactly once ($once)" >&2; exit 1; }
  echo "$kind: every receipt on the server exactly once"
  kill "$GW"; wait "$GW" 2>/dev/null || true; GW=""
done

differ=0
# The tables the downloads fill; the drafts are the till's own (their server numbers differ with
# the order the concurrent uploads took).
tables="$(printf "PRAGMA key='%s';\nSelect name From sqlite_master Where type='table' And name Not Like 'sqlite%%' And name Not Like '%%草稿%%' Order By name;\n" "$KEY" |
  sqlcipher "$WORK/sqlite/till1/Ledo.db" | grep -v '^ok$')"
for t in $tables; do
  cols="*"
  [ "$t" = 职员信息 ] && cols="ID,登陆名,姓名,分店ID,角色,停用"
  a="$(local_sql "$WORK/sqlite/till1/Ledo.db" "Select $cols From $t Order By 1;" | md5sum)"
  b="$(local_sql "$WORK/postgresql/till1/Ledo.db" "Select $cols From $t Order By 1;" | md5sum)"
  [ "$a" = "$b" ] || { echo "differs: $t"; differ=1; }
done
[ "$differ" = 0 ] && echo "The tills downloaded the same rows from both storages ($(echo "$tables" | wc -w) tables)."
exit "$differ"
