#!/usr/bin/env bash
# Makes the image-fit benchmark's pictures in DIR from real sources:
#   photo-24mp.jpg   a photograph (Sony DSC-RX100M4, from Debian's mate-backgrounds
#                    package), cropped to 3:2 and brought to 6000 x 4000 the way a
#                    camera writes it: baseline JPEG, quality 95, 4:2:2, EXIF kept
#   photo-12mp.heic  the same photograph at 4032 x 3024 (4:3), HEIC as a phone
#                    writes it (libheif/x265 through ImageMagick, about 2 MB)
#   screenshot.png   a headless Chromium screenshot of a page with two photos and
#                    a Debian HTML manual, 5120 x 2880 (a 27-inch 5K display at
#                    twice its 2560 x 1440 points)
# Needs network access to Debian's archive (apt-get download), ImageMagick and
# Chromium (scripts/install-deps installs both).
#
# usage: bench/image-fit/photos.sh DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
out=$(realpath -m "$1")
mkdir -p "$out"
convert=/usr/bin/convert-im6.q16

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download -qq mate-backgrounds >/dev/null 2>&1)
dpkg-deb -x "$work"/mate-backgrounds_*.deb "$work/deb"
source="$work/deb/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg"
[ -f "$source" ] || { echo "the photograph is not in mate-backgrounds any more" >&2; exit 1; }

"$convert" "$source" -gravity center -crop 4758x3172+0+0 +repage -resize '6000x4000!' \
    -sampling-factor 2x1 -quality 95 -interlace none "$out/photo-24mp.jpg"
"$convert" "$source" -gravity center -crop 4229x3172+0+0 +repage -resize '4032x3024!' \
    -quality 50 "$out/photo-12mp.heic"

manual=/usr/share/doc/zlib1g-dev/examples/zlib_how.html
[ -f "$manual" ] || manual=$(find /usr/share/doc -name '*.html' -size +20k | head -1)
cp "$source" "$work/photo.jpg"
cat > "$work/page.html" <<EOF
<html><body style="margin:0;font-family:sans-serif;display:flex">
<div style="width:45%;padding:20px"><h1>Holiday pictures</h1><img src="photo.jpg" style="width:100%">
<p>Uploaded pictures, 2024</p><img src="photo.jpg" style="width:100%;filter:hue-rotate(90deg)"></div>
<iframe src="file://$manual" style="width:55%;height:1800px;border:0"></iframe>
</body></html>
EOF
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" --allow-file-access-from-files \
    --hide-scrollbars --window-size=2560,1440 --force-device-scale-factor=2 \
    --screenshot="$out/screenshot.png" "file://$work/page.html" >/dev/null 2>&1
[ -s "$out/screenshot.png" ] || { echo "Chromium made no screenshot" >&2; exit 1; }
ls -l "$out"
