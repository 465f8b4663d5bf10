#!/usr/bin/env bash
# Runs every paired benchmark of the effects, filters, corrections and commands once from an
# existing build folder (configured with -DZT_BENCH=ON; this script builds nothing) and prints
# one table: benchmark, our median, the peer's median, the median of the per-pair ratios.
# The machine's load is printed before and after, since whole-process timings follow it.
#
#   bench/run_paired.sh [BUILD_DIR] [FILTER]
#
# BUILD_DIR defaults to ./build; FILTER is a --benchmark_filter regular expression (default:
# all). ZT_PAIRED_PROGRAMS overrides the list of benchmark programs (names without the
# folder). Programs that are not built are listed as missing; a benchmark whose peer is not
# installed shows its error instead of figures.
set -u
build=${1:-build}
filter=${2:-.}
programs=${ZT_PAIRED_PROGRAMS:-"zt_effects_bench zt_engine_effects_bench zt_be_bench zt_pixlib_bench
  zt_filters_bench zt_adjustments_bench zt_regulations_bench zt_transforms_bench zt_commands_bench
  zt_area_fill_bench zt_picture_dialogs_bench zt_vector_bench zt_plugin_bench zt_batch_commands_bench
  zt_print_picture_bench"}

out=$(mktemp -d "${TMPDIR:-/tmp}/zt-paired-XXXXXX")
trap 'rm -rf "$out"' EXIT

echo "load before: $(uptime)"
for p in $programs; do
    exe="$build/bench/$p"
    if [ ! -x "$exe" ]; then
        echo "missing: $exe" >&2
        continue
    fi
    echo "running $p" >&2
    "$exe" --benchmark_filter="$filter" --benchmark_out="$out/$p.json" --benchmark_out_format=json \
        >"$out/$p.log" 2>&1 || echo "failed: $p (see its output below)" >&2
done
echo "load after:  $(uptime)"

python3 - "$out" <<'EOF'
import json, os, sys
folder = sys.argv[1]
rows = []
for name in sorted(os.listdir(folder)):
    if not name.endswith(".json"):
        continue
    program = name[:-5]
    try:
        data = json.load(open(os.path.join(folder, name)))
    except Exception as e:
        rows.append((program, "(no result: %s)" % e, "", "", "", ""))
        continue
    for b in data.get("benchmarks", []):
        # The name with its arguments, without the iteration count and the timing kind.
        bench = "/".join(part for part in b.get("name", "").split("/")
                         if not part.startswith("iterations:") and part not in ("manual_time", "real_time"))
        if b.get("label"):
            bench += " [" + b["label"] + "]"
        if b.get("error_occurred"):
            rows.append((program, bench, "", "", "", b.get("error_message", "error")))
            continue
        if "ratio" not in b:
            continue
        peers = [k for k in b if k.endswith("_ms") and not k.startswith("ours") and not k.endswith("_min_ms")]
        peer = peers[0] if peers else ""
        peak = ""
        if "ours_peak_MiB" in b and peer and peer[:-3] + "_peak_MiB" in b:
            peak = "%.0f / %.0f" % (b["ours_peak_MiB"], b[peer[:-3] + "_peak_MiB"])
        rows.append((program, bench, "%.1f" % b.get("ours_ms", 0), "%.1f" % b.get(peer, 0) if peer else "",
                     "%.3f" % b["ratio"], peer[:-3] + (" (ABOVE 1.0)" if b["ratio"] > 1.0 else ""), peak))
rows = [r + ("",) * (7 - len(r)) for r in rows]
head = ("program", "benchmark", "ours_ms", "peer_ms", "ratio", "peer", "peak MiB ours / peer")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(7)]
fmt = "  ".join("%%-%ds" % w for w in widths)
print(fmt % head)
for r in rows:
    print(fmt % r)
EOF
for log in "$out"/*.log; do
    grep -qi "error\|fail" "$log" && { echo "--- $(basename "$log")"; grep -i "error\|fail" "$log" | head -5; }
done
exit 0
