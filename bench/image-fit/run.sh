#!/usr/bin/env bash
# Fits photographs into a byte budget as JPEG with vandrel-render and with
# ImageMagick (convert IN -define jpeg:extent=N OUT), side by side in one run,
# and prints one line per comparison with both figures and the ratio:
#   wall time      goal: ours at most 0.5 x ImageMagick's
#   output bytes   goal: within the budget
#   SSIM           goal: ours at least ImageMagick's at the same byte budget (both
#                  measured by vandrel-ssim on luminance, the source and the output
#                  each scaled to 1500 pixels on the longer side). ImageMagick only
#                  lowers the quality, so for a budget its lowest quality misses it
#                  keeps the whole size and ends above the budget; it is then also
#                  run on the source scaled to our output's size, and that result,
#                  within the budget, is the one compared.
#   peak RSS       goal: at most 3 x one decoded RGBA frame of the source
# Each tool runs five times per case (RUNS=N sets another count) and the
# fastest run counts, as the machine may be busy; peak RSS is that run's. For reading the figures, the time each
# tool takes to start and end on a one-pixel picture is printed too: our
# start is mostly the dynamic loader binding libvips' hundred-odd libraries,
# which the application pays once, not per picture.
#
# usage: bench/image-fit/run.sh [BUILD_DIR] [PHOTO...]
# BUILD_DIR defaults to build-bench (cmake --preset bench). Without photos the
# benchmark's own set is made first (bench/image-fit/photos.sh: a 24 MP JPEG, a
# 12 MP HEIC and a large PNG screenshot, from real sources).
set -euo pipefail

here=$(dirname "$0")
build=build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
render="$build/bin/vandrel-render"
convert=/usr/bin/convert-im6.q16
ssim="$build/bin/vandrel-ssim"
[ -x "$render" ] && [ -x "$ssim" ] || { echo "no $render or $ssim: build with cmake --preset bench" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    "$here/photos.sh" "$work/photos" >/dev/null
    set -- "$work/photos/photo-24mp.jpg" "$work/photos/photo-12mp.heic" "$work/photos/screenshot.png"
fi

json() { python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())[sys.argv[1]])' "$1"; }
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print('%.3f' % (a/b if b else float('inf')))" "$1" "$2"; }
holds() { python3 -c "import sys; sys.exit(0 if eval(sys.argv[1]) else 1)" "$1"; }

missed=()
# timed NAME COMMAND...: runs the command $RUNS times, keeps the fastest run's
# "seconds peak-KB" in $work/NAME.time.
timed() {
    local name=$1; shift
    local best=""
    for ((round = 0; round < ${RUNS:-5}; round++)); do
        /usr/bin/time -f "%e %M" -o "$work/$name.try" "$@" > "$work/$name.out"
        if [ -z "$best" ] || holds "$(cut -d' ' -f1 "$work/$name.try") < $(cut -d' ' -f1 <<< "$best")"; then
            best=$(cat "$work/$name.try")
            cp "$work/$name.out" "$work/$name.best"
        fi
    done
    echo "$best" > "$work/$name.time"
}

"$convert" -size 1x1 xc:white "$work/pixel.png"
timed ours "$render" --format jpeg --out "$work/pixel" "$work/pixel.png"
timed im "$convert" "$work/pixel.png" "$work/pixel.jpg"
echo "start and end on one pixel | ours $(cut -d' ' -f1 "$work/ours.time")s, imagemagick $(cut -d' ' -f1 "$work/im.time")s"

for photo in "$@"; do
    name=$(basename "$photo")
    # One lossless decode of the source, made by our reader, is the reference
    # both results are measured against.
    "$render" --format png --out "$work/ref" "$photo" > "$work/ref.json"
    reference=$(json path < "$work/ref.json")
    width=$(json width < "$work/ref.json")
    height=$(json height < "$work/ref.json")
    frame_kb=$(( width * height * 4 / 1024 ))
    for budget in 500000 100000; do
        rm -rf "$work/ours"
        timed ours "$render" --format jpeg --max-bytes "$budget" --out "$work/ours" "$photo"
        timed im "$convert" "$photo" -define jpeg:extent="$budget" "$work/im-$budget.jpg"
        read -r our_time our_rss < "$work/ours.time"
        read -r im_time im_rss < "$work/im.time"
        our_bytes=$(json bytes < "$work/ours.best")
        our_path=$(json path < "$work/ours.best")
        our_size="$(json width < "$work/ours.best")x$(json height < "$work/ours.best")"
        encodes=$(json encodes < "$work/ours.best")
        im_bytes=$(stat -c %s "$work/im-$budget.jpg")
        our_ssim=$("$ssim" "$reference" "$our_path")
        im_ssim=$("$ssim" "$reference" "$work/im-$budget.jpg")
        within=no; [ "$our_bytes" -le "$budget" ] && within=yes
        time_ratio=$(ratio "$our_time" "$im_time")
        rss_ratio=$(ratio "$our_rss" "$frame_kb")
        echo "$name -> $budget B | time ours ${our_time}s, imagemagick ${im_time}s, ratio $time_ratio (goal <= 0.5)"
        echo "$name -> $budget B | bytes ours $our_bytes ($encodes encodes, $our_size), imagemagick $im_bytes, within budget: $within"
        compared_ssim=$im_ssim
        if [ "$im_bytes" -gt "$budget" ]; then
            "$convert" "$photo" -resize "$our_size!" -define jpeg:extent="$budget" "$work/im-sized.jpg"
            compared_ssim=$("$ssim" "$reference" "$work/im-sized.jpg")
            echo "$name -> $budget B | imagemagick is above the budget at its lowest quality (ssim $im_ssim at $im_bytes B);" \
                 "given our size it makes $(stat -c %s "$work/im-sized.jpg") B"
        fi
        ssim_ratio=$(ratio "$our_ssim" "$compared_ssim")
        echo "$name -> $budget B | ssim ours $our_ssim, imagemagick $compared_ssim, ratio $ssim_ratio (goal >= 1)"
        echo "$name -> $budget B | peak rss ours $((our_rss / 1024)) MB, imagemagick $((im_rss / 1024)) MB, RGBA frame $((frame_kb / 1024)) MB, ratio $rss_ratio (goal <= 3)"
        holds "$our_time <= 0.5 * $im_time" || missed+=("$name/$budget:time")
        [ "$within" = yes ] || missed+=("$name/$budget:bytes")
        holds "$our_ssim >= $compared_ssim" || missed+=("$name/$budget:ssim")
        holds "$our_rss <= 3 * $frame_kb" || missed+=("$name/$budget:memory")
    done
done
if [ ${#missed[@]} -eq 0 ]; then
    echo "goals hold"
else
    echo "goals missed: ${missed[*]}"
fi
