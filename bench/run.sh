#!/usr/bin/env bash
# Builds the release benchmarks, seeds the demo shop at scale 100 (kept in build/release/bench-data
# between runs), runs every bench of bench/ and prints each figure beside its goal.
#   bench/run.sh [BENCH...]      e.g. bench/run.sh startup kcsp   (default: all)
# The JSON of each bench goes to build/release/bench-results/. Figures are wall times of one run
# on this machine; the benches never fail on time.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
BIN=build/release
OUT=$BIN/bench-results
ALL=(startup kcsp dataset lists import gateway)
BENCHES=("$@")
[ ${#BENCHES[@]} -eq 0 ] && BENCHES=("${ALL[@]}")

cmake --preset release >/dev/null
targets=()
for b in "${BENCHES[@]}"; do targets+=("${b}_bench"); done
cmake --build --preset release -j2 --target "${targets[@]}" VantaLedo ledo ledo-setini vanta-gateway >/dev/null
mkdir -p "$OUT"

for b in "${BENCHES[@]}"; do
  echo "== ${b}_bench" >&2
  # The start-up bench seeds scale 100 itself on its first run (vanta-gateway init --demo --scale
  # 100, then ledo init into a program folder) and starts the gateway for the run.
  "$BIN/bench/${b}_bench" --benchmark_out="$OUT/$b.json" --benchmark_out_format=json \
    > "$OUT/$b.txt" 2> "$OUT/$b.err" || { echo "${b}_bench failed:" >&2; tail -20 "$OUT/$b.err" >&2; }
done

python3 - "$OUT" "${BENCHES[@]}" <<'EOF'
import json, os, sys

out, benches = sys.argv[1], sys.argv[2:]

def load(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    return {b["name"]: b for b in data.get("benchmarks", [])}

def ms(b):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * unit

rows = []
def row(what, value, unit, goal, ok=None):
    mark = "" if ok is None else ("met" if ok else "NOT MET")
    rows.append((what, f"{value:,.3g} {unit}" if isinstance(value, float) else f"{value} {unit}", goal, mark))

def find(results, prefix):
    for name, b in results.items():
        if name.startswith(prefix):
            return b
    return None

if "startup" in benches:
    r = load("startup")
    b = find(r, "BM_LoginToPosReady")
    if b:
        row("start: Enter -> POS ready to scan", b["ready_ms"], "ms", "<= 1000 ms", b["ready_ms"] <= 1000)
        row("  password check (Argon2id, kept as costly)", b["password_ms"], "ms", "shown apart")
        row("  login (staff row, password, gateway login)", b["login_ms"], "ms", "-")
        row("  main window", b["main_ms"], "ms", "-")
        row("  session datasets and windows", b["session_ms"], "ms", "-")
        row("  main window shown -> POS ready", b["pos_ms"], "ms", "-")
        row("  before Enter: Set.ini and folder lock", b["settings_ms"], "ms", "-")
        row("  before Enter: startup lists (first key derivation)", b["lists_ms"], "ms", "-")
        row("start: peak memory when the POS is ready", b["rss_ready_MB"], "MB", "<= 150 MB", b["rss_ready_MB"] <= 150)
        row("start: peak memory with every list in", b["rss_peak_MB"], "MB", "<= 150 MB", b["rss_peak_MB"] <= 150)
        row("start: first scan at once (reads its rows by index)", b["scan1_ms"], "ms", "never lost")
        shell = find(r, "BM_ShellGoodsStatement")
        if shell:
            ratio = b["complete_ms"] / shell["median_ms"]
            row("start: Enter -> first scanned line shown", b["complete_ms"], "ms", "-")
            row("sqlcipher shell: the goods-with-stock statement once", shell["median_ms"], "ms", "-")
            row("first scanned line / shell statement", ratio, "x", "<= 0.6", ratio <= 0.6)
        row("start: Enter -> pickers' lists in", b["lists_in_ms"], "ms", "-")
        row("start: resident with the lists in (every picker usable)", b["rss_now_MB"], "MB", "<= 120 MB", b["rss_now_MB"] <= 120)
        row("scan to line shown", b["scan_ms"], "ms", "<= 5 ms", b["scan_ms"] <= 5)
        for k, label in (("seed_server_s", "seed: vanta-gateway init --demo --scale 100"), ("ledo_init_s", "seed: ledo init (first download)")):
            if k in b:
                row(label, b[k], "s", "-")
    b = find(r, "BM_SoakSales")
    if b:
        row(f"soak: {b['sales']:.0f} sales in a row, per sale", b["sale_ms"], "ms", "-")
        row("soak: resident after the first 50 sales", b["rss_soak_start_MB"], "MB", "-")
        row("soak: resident growth over the sales", b["rss_growth_MB"], "MB", "<= 5 MB", b["rss_growth_MB"] <= 5)
        if "heap_growth_MB" in b:
            row("soak: heap in use (malloc), growth over the sales", b["heap_growth_MB"], "MB", "-")
    b = find(r, "BM_FirstTimeLogin")
    if b:
        row("first-time login through the window", ms(b) / 1000, "s", "<= 5 s", ms(b) <= 5000)
        if "client_cpu_ms" in b:
            row("  processor time: client / gateway", f'{b["client_cpu_ms"] / 1000:.1f} / {b["gateway_cpu_ms"] / 1000:.1f}', "s", "-")

if "kcsp" in benches:
    r = load("kcsp")
    for arg, label in (("1", "compact"), ("0", "a Value per cell")):
        b = find(r, f"BM_OpenKcsp/{arg}/")
        if b:
            row(f"Q_KCSP open, 300 000 rows ({label})", ms(b), "ms", "about the shell's statement time")
            row(f"  its cells ({label})", b["cells_MB"], "MB", "a fraction of a Value per cell")
    b = find(r, "BM_KcspStatementOnly")
    if b:
        row("Q_KCSP statement alone (one thread, every value read)", ms(b), "ms", "-")
    for args, label in (("1/1", "name, compact"), ("2/1", "barcode, compact"), ("1/0", "name, Values"), ("2/0", "barcode, Values")):
        b = r.get(f"BM_FilterKeystroke/{args}/repeats:5_median")
        if b:
            goal = "<= 15 ms" if args.endswith("/1") else "-"
            row(f"picker keystroke filter, median ({label})", ms(b), "ms", goal, ms(b) <= 15 if args.endswith("/1") else None)
    for arg, label in (("1", "compact"), ("0", "Values")):
        b = r.get(f"BM_BarcodeLookup/{arg}")
        if b:
            row(f"barcode lookup ({label})", ms(b) * 1000, "us", "about 1 us", ms(b) * 1000 <= 2 if arg == "1" else None)
    b = find(r, "BM_BarcodeRowsFromFile")
    if b:
        row("a scan's rows read by index from the file", ms(b) * 1000, "us", "-")
    b = find(r, "BM_WarehouseAndStockFilter")
    if b:
        row("picker warehouse and stock filter", ms(b), "ms", "<= 15 ms", ms(b) <= 15)

if "dataset" in benches:
    r = load("dataset")
    # A Dataset with a Value per cell (the picker's list is compact: its goals are under kcsp).
    goals = {"BM_LocateIndexedBarcode300k": ("about 1 us", None)}
    for name, b in r.items():
        base = name.split("/")[0]
        unit = b.get("time_unit", "ns")
        value = b["real_time"]
        goal, limit = goals.get(base, ("-", None))
        ok = None if limit is None else ms(b) <= limit
        row(f"dataset {base[3:]} (Values)", value, unit, goal, ok)

if "lists" in benches:
    r = load("lists")
    for name, b in r.items():
        if "_stddev" in name or "_cv" in name or "_mean" in name:
            continue
        row(f"lists {name[3:]}", ms(b), "ms", "-")

if "import" in benches:
    r = load("import")
    ours, shell = find(r, "BM_Import100k"), find(r, "BM_ShellImport100k")
    if ours:
        row("import 100 000 goods rows", ms(ours), "ms", "-")
    if shell:
        row("sqlcipher shell .import of the same rows", ms(shell), "ms", "-")
    plain = find(r, "BM_PlainShellImport100k")
    if plain:
        row("plain sqlite3 shell .import, unencrypted file", ms(plain), "ms", "-")
    if ours and shell:
        row("import cost ratio ours / sqlcipher shell", ms(ours) / ms(shell), "x", "-")
    if ours and plain:
        ratio = ms(ours) / ms(plain)
        row("import cost ratio ours / plain sqlite3 shell", ratio, "x", "<= 1.0", ratio <= 1.0)
    b = find(r, "BM_ImportPass1000")
    if b:
        row("import one 1000-row pass", ms(b), "ms", "-")

if "gateway" in benches:
    r = load("gateway")
    b = find(r, "BM_SeedScale100")
    if b:
        row("gateway seed at scale 100", ms(b) / 1000, "s", "-")
    b = find(r, "BM_TableQuery1000Goods")
    if b:
        row("gateway table query, 1000 goods", ms(b), "ms", "-")

w = max(len(r[0]) for r in rows) if rows else 10
print(f"{'figure':<{w}}  {'measured':>14}  {'goal':<32} ")
for what, value, goal, mark in rows:
    print(f"{what:<{w}}  {value:>14}  {goal:<32} {mark}")
EOF
