#!/bin/bash
# Times `vistamosaicer-stitch --all` on the mixed test set (weir 1-3, flower 1-4 and the weir
# noise photo, interleaved) against stitching each group alone, every run a fresh process, the
# two sides alternating (ABBA) over the rounds. Checks on the way that every run of --all gives
# the same two panoramas (bytes), each within 1 % of the size of its group stitched alone, and
# names the noise photo as joining nothing.
#
#   bench/stitch-all-time.sh [build/bin/vistamosaicer-stitch] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
stitch=${1:-build/bin/vistamosaicer-stitch}
rounds=${2:-6}
w=tests/data/weir
f=tests/data/flower
mixed=("$f/small1.jpg" "$w/weir_1.jpg" "$w/weir_noise.jpg" "$f/small2.jpg" "$w/weir_2.jpg" "$f/small3.jpg"
       "$w/weir_3.jpg" "$f/small4.jpg")
weir=("$w/weir_1.jpg" "$w/weir_2.jpg" "$w/weir_3.jpg")
flower=("$f/small1.jpg" "$f/small2.jpg" "$f/small3.jpg" "$f/small4.jpg")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One run: wall milliseconds and processor seconds (user + system) on stdout.
timed() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$out/cpu" "$stitch" "$@" >"$out/stdout" 2>/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $(awk '{ print $1 + $2 }' "$out/cpu")"
}

runAll() { timed --all -o "$out/all-%d.jpg" "${mixed[@]}"; }
runAlone() {
    local a b
    a=$(timed -o "$out/weir.jpg" "${weir[@]}")
    b=$(timed -o "$out/flower.jpg" "${flower[@]}")
    echo "$a $b" | awk '{ print $1 + $3, $2 + $4 }'
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %12s %12s %8s %12s %12s %8s\n' round "all ms" "alone ms" ratio "all cpu s" "alone cpu s" ratio
ratios=()
cpuRatios=()
firstSums=""
for round in $(seq 1 "$rounds"); do
    if (( round % 4 == 1 || round % 4 == 0 )); then
        all=$(runAll); cp "$out/stdout" "$out/all.out"; alone=$(runAlone)
    else
        alone=$(runAlone); all=$(runAll); cp "$out/stdout" "$out/all.out"
    fi
    sums=$(md5sum "$out/all-1.jpg" "$out/all-2.jpg" | cut -d' ' -f1 | tr '\n' ' ')
    [ -z "$firstSums" ] && firstSums=$sums
    [ "$sums" = "$firstSums" ] || { echo "round $round: different bytes ($sums, first $firstSums)"; exit 1; }
    [ "$(grep -c '^' "$out/all.out")" = 3 ] && grep -q "^joined nothing: $w/weir_noise.jpg$" "$out/all.out" \
        || { echo "round $round: unexpected output:"; cat "$out/all.out"; exit 1; }
    read -r allMs allCpu <<<"$all"
    read -r aloneMs aloneCpu <<<"$alone"
    ratio=$(awk -v a="$allMs" -v b="$aloneMs" 'BEGIN { printf "%.3f", a / b }')
    cpuRatio=$(awk -v a="$allCpu" -v b="$aloneCpu" 'BEGIN { printf "%.3f", a / b }')
    ratios+=("$ratio")
    cpuRatios+=("$cpuRatio")
    printf '%-6s %12s %12s %8s %12s %12s %8s\n' "$round" "$allMs" "$aloneMs" "$ratio" "$allCpu" "$aloneCpu" "$cpuRatio"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
echo "median ratio, wall time: $(median "${ratios[@]}"); processor time: $(median "${cpuRatios[@]}")"

# Sizes: each panorama of --all against its group stitched alone.
size() { identify -format '%w %h' "$1"; }
cat "$out/all.out"
for pair in "all-1.jpg flower.jpg" "all-2.jpg weir.jpg"; do
    set -- $pair
    read -r aw ah <<<"$(size "$out/$1")"
    read -r bw bh <<<"$(size "$out/$2")"
    awk -v n="$1" -v m="$2" -v aw="$aw" -v ah="$ah" -v bw="$bw" -v bh="$bh" 'BEGIN {
        dw = (aw - bw) / bw * 100; dh = (ah - bh) / bh * 100
        printf "%s %d x %d, %s alone %d x %d: %+.2f %% wide, %+.2f %% high\n", n, aw, ah, m, bw, bh, dw, dh
        if (dw > 1 || dw < -1 || dh > 1 || dh < -1) exit 1 }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
