#!/usr/bin/env bash
# A real tool batch against ImageMagick's mogrify over the same folder of 24
# photographs, side by side in one run, one line per comparison with both
# figures and the ratio:
#   Resize to longest side 1600 (JPEG in, JPEG out at quality 90, the engine's
#   own quality for a resize)            goal: ours at most 0.5 x mogrify's time
#   Convert to JPG at quality 85 (HEIC in) goal: ours at most 1.0 x mogrify's time
# Then a session with the tools (Compress over the 12 MP HEIC and the 24 MP
# JPEG, each twice; Convert of the JPEG to HEIC), after which the process
# stays idle for a minute (IDLE_SECONDS=N sets another time): its resident
# memory then against its own before any work    goal: at most 1.5 x
# Wall time is from adding the files to the batch's completion, its 0.3 s quiet
# period included; peak RSS is the whole process's. Each tool runs three times
# (RUNS=N sets another count) and the fastest run counts.
# The photographs come from the image-fit benchmark's set: 24 JPEGs of
# 6000 x 4000 cut from its 24 MP photograph at different places and mirrored
# in turn, and 24 copies of its 12 MP HEIC.
#
# usage: bench/tool-batch/run.sh [BUILD_DIR] [PHOTOS_DIR]
# BUILD_DIR defaults to build-bench (cmake --preset bench); PHOTOS_DIR holds
# bench/image-fit/photos.sh's output and is made when not given.
set -euo pipefail

here=$(dirname "$0")
build=build-bench
if [ $# -gt 0 ] && [ -x "$1/bin/vandrel-tool-batch" ]; then build=$1; shift; fi
batch="$build/bin/vandrel-tool-batch"
[ -x "$batch" ] || { echo "no $batch: build with cmake --preset bench" >&2; exit 2; }
convert=/usr/bin/convert-im6.q16
mogrify=/usr/bin/mogrify-im6.q16

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=${1:-}
if [ -z "$photos" ]; then
    photos="$work/photos"
    "$here/../image-fit/photos.sh" "$photos" >/dev/null
fi

mkdir -p "$work/jpeg" "$work/heic"
for i in $(seq 1 24); do
    name=$(printf 'photo-%02d' "$i")
    flop=""; [ $((i % 2)) -eq 0 ] && flop="-flop"
    "$convert" "$photos/photo-24mp.jpg" -roll "+$((i * 211))+$((i * 97))" $flop \
        -sampling-factor 2x1 -quality 95 "$work/jpeg/$name.jpg"
    cp "$photos/photo-12mp.heic" "$work/heic/$name.heic"
done

ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print('%.3f' % (a/b if b else float('inf')))" "$1" "$2"; }
holds() { python3 -c "import sys; sys.exit(0 if eval(sys.argv[1]) else 1)" "$1"; }

# timed NAME COMMAND...: the fastest of $RUNS runs as "seconds peak-KB" in $work/NAME.time;
# each run starts from an empty output folder.
timed() {
    local name=$1; shift
    local best=""
    for ((round = 0; round < ${RUNS:-3}; round++)); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f "%e %M" -o "$work/$name.try" "$@" > "$work/$name.out"
        if [ -z "$best" ] || holds "$(cut -d' ' -f1 "$work/$name.try") < $(cut -d' ' -f1 <<< "$best")"; then
            best=$(cat "$work/$name.try")
        fi
    done
    echo "$best" > "$work/$name.time"
}

missed=()
compare() {  # compare LABEL GOAL OURS THEIRS
    local label=$1 goal=$2
    read -r ourTime ourKB < "$work/$3.time"
    read -r theirTime theirKB < "$work/$4.time"
    local r; r=$(ratio "$ourTime" "$theirTime")
    printf '%-32s wall  vandrel %7.2f s   mogrify %7.2f s   ratio %s (goal <= %s)\n' "$label" "$ourTime" "$theirTime" "$r" "$goal"
    printf '%-32s peak  vandrel %7d KB  mogrify %7d KB  ratio %s\n' "$label" "$ourKB" "$theirKB" "$(ratio "$ourKB" "$theirKB")"
    holds "$r <= $goal" || missed+=("$label")
}

timed ours-resize "$batch" resize "$work/out" "$work"/jpeg/*.jpg
timed mogrify-resize "$mogrify" -path "$work/out" -resize '1600x1600>' -quality 90 "$work"/jpeg/*.jpg
compare "Resize 24 JPEGs to 1600" 0.5 ours-resize mogrify-resize

timed ours-convert "$batch" convert "$work/out" "$work"/heic/*.heic
timed mogrify-convert "$mogrify" -path "$work/out" -format jpg -quality 85 "$work"/heic/*.heic
compare "Convert 24 HEICs to JPG" 1.0 ours-convert mogrify-convert

mkdir -p "$work/session"
"$batch" memory "$work/session" "$photos/photo-12mp.heic" "$photos/photo-24mp.jpg" "${IDLE_SECONDS:-60}" \
    > "$work/session.json"
read -r freshKB afterKB idleKB < <(python3 -c "import json,sys; r=json.load(open(sys.argv[1])); print(r['fresh_kb'], r['after_work_kb'], r['idle_kb'])" "$work/session.json")
r=$(ratio "$idleKB" "$freshKB")
printf '%-32s idle  vandrel %7d KB  fresh   %7d KB  ratio %s (goal <= 1.5; %d KB as the work ended)\n' \
    "Tools session, idle ${IDLE_SECONDS:-60} s" "$idleKB" "$freshKB" "$r" "$afterKB"
holds "$r <= 1.5" || missed+=("Tools session idle memory")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ ${#missed[@]} -gt 0 ]; then
    echo "goal missed: ${missed[*]}"
    exit 1
fi
