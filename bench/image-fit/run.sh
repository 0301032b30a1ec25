#!/usr/bin/env bash
# Fits photographs into a byte budget as JPEG with vandrel-render and with
# ImageMagick (convert IN -define jpeg:extent=N OUT), side by side in one run,
# and prints one line per comparison with both figures and the ratio:
#   wall time      goal: ours at most 0.5 x ImageMagick's
#   output bytes   goal: within the budget
#   SSIM           goal: ours at least ImageMagick's (both measured by vandrel-ssim on luminance,
#                  the source and the output each scaled to 1500 pixels on the longer side)
#   peak RSS       goal: at most 3 x one decoded RGBA frame of the source
#
# usage: bench/image-fit/run.sh [BUILD_DIR] PHOTO...
# BUILD_DIR defaults to build-bench (cmake --preset bench); the photos should
# be a 24 MP JPEG, a 12 MP HEIC and a large PNG screenshot.
set -euo pipefail

build=build-bench
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
render="$build/bin/vandrel-render"
convert=/usr/bin/convert-im6.q16
ssim="$build/bin/vandrel-ssim"
[ -x "$render" ] && [ -x "$ssim" ] || { echo "no $render or $ssim: build with cmake --preset bench" >&2; exit 2; }
[ $# -gt 0 ] || { echo "usage: $0 [BUILD_DIR] PHOTO..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

json() { python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())[sys.argv[1]])' "$1"; }
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print('%.2f' % (a/b if b else float('inf')))" "$1" "$2"; }

for photo in "$@"; do
    name=$(basename "$photo")
    # One lossless decode of the source, made by our reader, is the reference
    # both results are measured against (ImageMagick 6 reads no HEIC).
    "$render" --format png --out "$work/ref" "$photo" > "$work/ref.json"
    reference=$(json path < "$work/ref.json")
    width=$(json width < "$work/ref.json")
    height=$(json height < "$work/ref.json")
    frame_kb=$(( width * height * 4 / 1024 ))
    imagemagick_input="$photo"
    case "$name" in *.heic|*.HEIC) imagemagick_input="$reference" ;; esac
    for budget in 500000 100000; do
        /usr/bin/time -f "%e %M" -o "$work/ours.time" \
            "$render" --format jpeg --max-bytes "$budget" --out "$work/ours" "$photo" > "$work/ours.json"
        /usr/bin/time -f "%e %M" -o "$work/im.time" \
            "$convert" "$imagemagick_input" -define jpeg:extent="$budget" "$work/im-$budget.jpg"
        read -r our_time our_rss < "$work/ours.time"
        read -r im_time im_rss < "$work/im.time"
        our_bytes=$(json bytes < "$work/ours.json")
        our_path=$(json path < "$work/ours.json")
        encodes=$(json encodes < "$work/ours.json")
        im_bytes=$(stat -c %s "$work/im-$budget.jpg")
        our_ssim=$("$ssim" "$reference" "$our_path")
        im_ssim=$("$ssim" "$reference" "$work/im-$budget.jpg")
        within=no; [ "$our_bytes" -le "$budget" ] && within=yes
        echo "$name -> $budget B | time ours ${our_time}s, imagemagick ${im_time}s, ratio $(ratio "$our_time" "$im_time") (goal <= 0.5)"
        echo "$name -> $budget B | bytes ours $our_bytes ($encodes encodes), imagemagick $im_bytes, within budget: $within"
        echo "$name -> $budget B | ssim ours $our_ssim, imagemagick $im_ssim, ratio $(ratio "$our_ssim" "$im_ssim") (goal >= 1)"
        echo "$name -> $budget B | peak rss ours $((our_rss / 1024)) MB, imagemagick $((im_rss / 1024)) MB, RGBA frame $((frame_kb / 1024)) MB, ratio $(ratio "$our_rss" "$frame_kb") (goal <= 3)"
    done
done
