#!/usr/bin/env bash
# The saves, the browse and the last two operations against their peers, as whole processes
# from an existing build folder (configured with -DZT_BENCH=ON; this script builds nothing),
# printed as one table: pair, our median, the peer's median, the median of the per-round
# ratios ours / peer's, the target, whether it is met, and the machine's 1-minute load
# before and after the pair (whole-process timings follow it).
#
#   bench/run_save_browse_pairs.sh [BUILD_DIR]
#
# BUILD_DIR defaults to ./build. It needs the programs zt_convert, zt_jpeg_codec,
# zt_tiff_write, zt_browse_folder and zt_browse_bench from it, and vips, vipsthumbnail,
# cjpeg, djpeg, tiffcp, pngcheck and ImageMagick's convert on the path.
#
# Every pair runs both sides once untimed (which also checks that both work), then
# ZT_PAIRS_ROUNDS rounds (default 5), the order alternating per round. The peers run with
# their default threads. The fixtures (a 6000 x 4000 photo-like picture as PPM and as
# uncompressed TIFF, ZT_PAIRS_PHOTOS JPEGs of 4000 x 3000 at quality 92, 1000 by default)
# are made once in ZT_PAIRS_DIR
# (default $TMPDIR/zt-save-browse-pairs) and reused by the next runs; the written files are
# read back (pngcheck, djpeg, tiffinfo) and a failure shows in the table. ZT_PAIRS_ONLY, an
# extended regular expression, runs only the pairs whose names it matches ("browse" for the
# first screenful and the warm cache).
#
# The first screenful (24 thumbs after the browse request, cache off) and the browse of the
# whole folder with a warm cache are timed inside zt_browse_bench over as many copies of one
# photo of 4000 x 3000 (its own folder, made once and kept).
set -u
build=${1:-build}
rounds=${ZT_PAIRS_ROUNDS:-5}
photos=${ZT_PAIRS_PHOTOS:-1000}
only=${ZT_PAIRS_ONLY:-.}
work=${ZT_PAIRS_DIR:-${TMPDIR:-/tmp}/zt-save-browse-pairs}
bench=$build/bench
started=$(date +%s)

for p in zt_convert zt_jpeg_codec zt_tiff_write zt_browse_folder zt_browse_bench; do
    [ -x "$bench/$p" ] || { echo "missing: $bench/$p (build it first)" >&2; exit 2; }
done
for p in vips vipsthumbnail cjpeg djpeg tiffcp tiffinfo pngcheck convert python3; do
    command -v "$p" >/dev/null || { echo "missing program: $p" >&2; exit 2; }
done
bench=$(cd "$bench" && pwd)
mkdir -p "$work/photos" "$work/out" "$work/vips_thumbs" || exit 2
cd "$work" || exit 2
results=$work/results.txt
: >"$results"

load1() { cut -d' ' -f1 /proc/loadavg; }

# ---- fixtures, made once ----
if [ ! -s photo.ppm ]; then
    echo "making the 6000 x 4000 picture" >&2
    # Smooth areas of colour with fine grain over them, as a photograph has.
    convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x2 -resize '6000x4000!' -attenuate 0.3 \
        +noise Gaussian -depth 8 photo.tmp.ppm && mv photo.tmp.ppm photo.ppm || exit 1
fi
if [ ! -s photo.tif ]; then
    vips copy photo.ppm photo.tmp.tif && mv photo.tmp.tif photo.tif || exit 1
fi
if [ ! -s "photos/photo$(printf %04d $((photos - 1))).jpg" ]; then
    echo "making $photos JPEGs of 4000 x 3000" >&2
    # Each a different crop of the picture, so that no two files are the same.
    seq 0 $((photos - 1)) | xargs -P 3 -I N sh -c \
        '[ -s "photos/photo$(printf %04d N).jpg" ] || vips crop photo.ppm "photos/photo$(printf %04d N).jpg[Q=92,strip]" $((N * 37 % 2000)) $((N * 23 % 1000)) 4000 3000' \
        || exit 1
fi
# Only the first $photos files take part (a folder made for more keeps them).
mkdir -p "browse_$photos" || exit 2
for ((i = 0; i < photos; ++i)); do
    f=$(printf photo%04d.jpg $i)
    [ -e "browse_$photos/$f" ] || ln "photos/$f" "browse_$photos/$f" || exit 2
done

# ---- timing ----
now() { date +%s.%N; }
# Runs a command, its output dropped; prints its seconds, or -1 when it failed.
timed() {
    local a b
    a=$(now)
    if bash -c "$1" >/dev/null 2>&1; then
        b=$(now)
        python3 -c "print($b - $a)"
    else
        echo -1
    fi
}

# pair NAME TARGET_RATIO OURS PEER CHECK: the pair interleaved; CHECK reads back what was written.
pair() {
    local name=$1 target=$2 ours=$3 peer=$4 check=$5 before after i a b times=""
    echo "$name" | grep -Eqi -- "$only" || return 0
    echo "pair: $name" >&2
    before=$(load1)
    if [ "$(timed "$ours")" = -1 ]; then
        echo "$name|FAIL|ours failed: $ours" >>"$results"
        return
    fi
    if [ "$(timed "$peer")" = -1 ]; then
        echo "$name|FAIL|peer failed: $peer" >>"$results"
        return
    fi
    for ((i = 0; i < rounds; ++i)); do
        if ((i % 2 == 0)); then
            a=$(timed "$ours"); b=$(timed "$peer")
        else
            b=$(timed "$peer"); a=$(timed "$ours")
        fi
        times="$times $a,$b"
    done
    after=$(load1)
    local checked=ok
    bash -c "$check" >/dev/null 2>&1 || checked="OUTPUT NOT READ BACK"
    echo "$name|RATIO|$target|$before|$after|$checked|$times" >>"$results"
}

q() { printf "'%s'" "$1"; }
O=$work/out
C=$(q "$bench/zt_convert")

pair "PNG save L6 all filters vs vips copy [compression=6,filter=all]" 0.25 \
    "$C photo.ppm $O/ours.png PNG_COMPRESSION=6 PNG_FILTER=3" \
    "vips copy photo.ppm '$O/peer.png[compression=6,filter=all]'" \
    "pngcheck -q $O/ours.png"
pair "TIFF deflate vs tiffcp -c zip" "-" \
    "$(q "$bench/zt_tiff_write") zip photo.tif $O/ours_zip.tif" \
    "tiffcp -c zip photo.tif $O/peer_zip.tif" \
    "tiffinfo -D $O/ours_zip.tif | grep -q . && ! tiffinfo -D $O/ours_zip.tif 2>&1 | grep -qi error"
pair "TIFF LZW+predictor vs tiffcp -c lzw:2" "-" \
    "$(q "$bench/zt_tiff_write") lzw photo.tif $O/ours_lzw.tif" \
    "tiffcp -c lzw:2 photo.tif $O/peer_lzw.tif" \
    "tiffinfo -D $O/ours_lzw.tif | grep -q . && ! tiffinfo -D $O/ours_lzw.tif 2>&1 | grep -qi error"
pair "JPEG save q90 4:2:0 vs cjpeg -quality 90" 1.00 \
    "$(q "$bench/zt_jpeg_codec") photo.ppm $O/ours.jpg JPEG_QUALITY=90" \
    "cjpeg -quality 90 -outfile $O/peer.jpg photo.ppm" \
    "djpeg -outfile /dev/null $O/ours.jpg"
pair "Browse $photos JPEGs 4000x3000, cache off, vs vipsthumbnail --size 100" 0.40 \
    "$(q "$bench/zt_browse_folder") $work/browse_$photos" \
    "vipsthumbnail --size 100 -o '$work/vips_thumbs/%s.jpg' $work/browse_$photos/*.jpg" \
    "true"
pair "Gaussian blur r5 vs vips gaussblur 5" 0.80 \
    "$C photo.ppm $O/ours_blur.ppm blur 5" \
    "vips gaussblur photo.ppm $O/peer_blur.ppm 5" \
    "true"
# vips cuts its mask where the Gaussian falls below min-ampl (0.2 by default: 17 taps at
# sigma 5), ours where a weight rounds to 0 in 16 bits (43 taps): the pair beside it gives
# vips the widest mask it allows (min-ampl 0.001: 37 taps), the nearest to the same work.
pair "Gaussian blur r5 vs vips gaussblur 5 --min-ampl 0.001 (37 taps, ours 43)" 0.80 \
    "$C photo.ppm $O/ours_blur.ppm blur 5" \
    "vips gaussblur photo.ppm $O/peer_blur_wide.ppm 5 --min-ampl 0.001" \
    "true"
pair "Rotate 10 deg bicubic vs vips rotate" 0.80 \
    "$C photo.ppm $O/ours_rot.ppm rotate 10 bicubic" \
    "vips rotate photo.ppm $O/peer_rot.ppm 10 --interpolate bicubic" \
    "true"
pair "Rotate 10 deg bilinear vs vips rotate" 0.80 \
    "$C photo.ppm $O/ours_rot.ppm rotate 10 bilinear" \
    "vips rotate photo.ppm $O/peer_rot.ppm 10 --interpolate bilinear" \
    "true"

# JPEG: cjpeg's bytes but for the 5 resolution bytes of the JFIF header (offsets 14 to 18).
jpeg_bytes="JPEG bytes: "
if [ -s "$O/ours.jpg" ] && [ -s "$O/peer.jpg" ]; then
    differing=$(cmp -l "$O/ours.jpg" "$O/peer.jpg" 2>/dev/null | awk '$1 < 14 || $1 > 18' | wc -l)
    if [ "$(stat -c %s "$O/ours.jpg")" = "$(stat -c %s "$O/peer.jpg")" ] && [ "$differing" = 0 ]; then
        jpeg_bytes+="same as cjpeg's but for the JFIF resolution"
    else
        jpeg_bytes+="DIFFER from cjpeg's beyond the JFIF resolution ($differing bytes, sizes $(stat -c %s "$O/ours.jpg") / $(stat -c %s "$O/peer.jpg"))"
    fi
fi

# First screenful and warm cache, timed inside the browse benchmark.
if echo "browse" | grep -Eqi -- "$only"; then
    echo "browse benchmark: first screenful and warm cache" >&2
    before=$(load1)
    ZT_BROWSE_COUNT=$photos "$bench/zt_browse_bench" --benchmark_out="$work/browse.json" --benchmark_out_format=json \
        >"$work/browse.log" 2>&1 || echo "zt_browse_bench failed, see $work/browse.log" >&2
    after=$(load1)
    echo "BROWSEJSON|$before|$after|$photos" >>"$results"
fi

python3 - "$results" "$work/browse.json" <<'EOF'
import json, statistics, sys
rows = []
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("|")
    if f[0] == "BROWSEJSON":
        load = f[1] + " -> " + f[2]
        count = f[3]
        try:
            data = json.load(open(sys.argv[2]))["benchmarks"]
        except Exception as e:
            rows.append(("first screenful / warm cache", "", "", "", "", "FAIL", "no result: %s" % e))
            continue
        for b in data:
            if b.get("error_occurred"):
                rows.append((b["name"], "", "", "", "", "FAIL", b.get("error_message", "")))
            elif b["name"].startswith("BM_BrowseFolderVsVipsthumbnail"):
                fs = b["first_screen_ms"]
                rows.append(("First screenful (24 thumbs), cache off, %s files" % count, "%.0f ms" % fs, "", "",
                             "<= 300 ms", "yes" if fs <= 300 else "no", load))
            elif b["name"].startswith("BM_BrowseFolderWarmCache"):
                ms = b["real_time"] if b.get("time_unit") == "ms" else b["real_time"] / 1e6
                rows.append(("Warm cache, all %s thumbs" % count, "%.0f ms" % ms, "", "", "<= 500 ms",
                             "yes" if ms <= 500 else "no", load))
        continue
    name, kind = f[0], f[1]
    if kind == "FAIL":
        rows.append((name, "", "", "", "", "FAIL", f[2]))
        continue
    target, before, after, checked = f[2], f[3], f[4], f[5]
    pairs = [tuple(float(x) for x in p.split(",")) for p in f[6].split()]
    if any(a < 0 or b <= 0 for a, b in pairs):
        rows.append((name, "", "", "", target, "FAIL", "a timed run failed"))
        continue
    ours = statistics.median(a for a, _ in pairs)
    peer = statistics.median(b for _, b in pairs)
    ratio = statistics.median(a / b for a, b in pairs)
    met = "-" if target == "-" else ("yes" if ratio <= float(target) else "no")
    note = before + " -> " + after + ("" if checked == "ok" else "  " + checked)
    rows.append((name, "%.0f ms" % (1000 * ours), "%.0f ms" % (1000 * peer), "%.2f" % ratio,
                 "-" if target == "-" else "<= " + target, met, note))
head = ("pair", "ours (median)", "peer (median)", "ratio", "target", "met", "load 1 min before -> after")
w = [max(len(r[i]) for r in rows + [head]) for i in range(7)]
fmt = "  ".join("%%-%ds" % x for x in w)
print(fmt % head)
for r in rows:
    print(fmt % r)
EOF
echo "$jpeg_bytes"
echo "TIFF: the issue names no ratio for TIFF (its strips are to be written on all cores); shown against tiffcp."
echo "rounds: $rounds per pair (median of the rounds; ratio = median of the per-round ratios), $(nproc) cores"
echo "load now: $(cat /proc/loadavg); took $(($(date +%s) - started)) s; fixtures kept in $work"
