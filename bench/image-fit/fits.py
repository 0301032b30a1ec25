#!/usr/bin/env python3
"""Size fits of every encoder against the recorded baseline and the peer encoders.

For each case (a photograph of the image-fit set, an output format, a byte
budget) vandrel-render fits the picture under the budget; the fastest of RUNS
runs counts, as the machine may be busy. Per case it prints the chosen pixel
count, the quality (SSIM of the luminance against the source scaled to the
output's own size, by vandrel-ssim --at-output-size), the bytes, the time and
the number of full-size encodes, and compares them with the baseline file
(fit-baseline.tsv beside this script):

  pixels    at least 97 % of the baseline's
  SSIM      at least the baseline's less 0.005
  bytes     within the budget

Goals, each a ratio to a peer timed in the same run:
  photo-12mp.heic kept as HEIC under 1 MB  at most 3 x one `heif-enc -q 50` encode
                                           (of our lossless decode), and at most 3 full-size encodes
  photo-24mp.jpg as WebP under 1 MB        at most 3 x one `cwebp -q 75` encode

usage: bench/image-fit/fits.py [--build DIR] [--photos DIR] [--runs N] [--record] [--also RENDER]
  --record   writes the figures of this run as the new baseline file
  --also     a second vandrel-render (an older build) run side by side, its time printed as a ratio
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BASELINE = os.path.join(HERE, "fit-baseline.tsv")

# (photo, output format, byte budget)
CASES = [
    ("photo-12mp.heic", "heic", 1000000),
    ("photo-24mp.jpg", "webp", 1000000),
    ("screenshot.png", "png", 500000),
    ("photo-12mp.heic", "heic", 150000),
    ("photo-12mp.heic", "webp", 300000),
    ("screenshot.png", "webp", 500000),
    ("photo-24mp.jpg", "png", 3000000),
    ("photo-24mp.jpg", "jpeg", 500000),
    ("screenshot.png", "jpeg", 100000),
]


def case_name(case):
    photo, fmt, budget = case
    return "%s->%s<=%d" % (photo, fmt, budget)


def timed(command, runs):
    """The fastest of `runs` runs: (seconds, stdout of that run)."""
    best = None
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        seconds = time.monotonic() - start
        if best is None or seconds < best[0]:
            best = (seconds, done.stdout)
    return best


def render_line(stdout):
    lines = [line for line in stdout.decode().splitlines() if line.strip()]
    return json.loads(lines[-1])


def read_baseline():
    rows = {}
    if not os.path.exists(BASELINE):
        return rows
    with open(BASELINE) as file:
        for line in file:
            if line.startswith("#") or not line.strip():
                continue
            name, pixels, ssim, size, seconds, encodes = line.split("\t")
            rows[name] = {"pixels": int(pixels), "ssim": float(ssim), "bytes": int(size),
                          "seconds": float(seconds), "encodes": int(encodes)}
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--photos")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "3")))
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--also")
    parser.add_argument("--only", help="run only the cases whose name holds this text")
    args = parser.parse_args()

    render = os.path.join(args.build, "bin", "vandrel-render")
    ssim = os.path.join(args.build, "bin", "vandrel-ssim")
    for tool in (render, ssim):
        if not os.access(tool, os.X_OK):
            sys.exit("no %s: build with cmake --preset bench" % tool)
    for tool in ("heif-enc", "cwebp"):
        if shutil.which(tool) is None:
            sys.exit("no %s: scripts/install-deps installs it" % tool)

    work = tempfile.mkdtemp(prefix="vandrel-fits-")
    try:
        photos = args.photos
        if not photos:
            photos = os.path.join(work, "photos")
            subprocess.run([os.path.join(HERE, "photos.sh"), photos], stdout=subprocess.DEVNULL, check=True)

        # One lossless decode per photograph, by our reader, is the reference.
        references = {}
        for photo in sorted({case[0] for case in CASES}):
            out = os.path.join(work, "ref-" + photo)
            done = subprocess.run([render, "--format", "png", "--out", out, os.path.join(photos, photo)],
                                  stdout=subprocess.PIPE, check=True)
            references[photo] = render_line(done.stdout)["path"]

        baseline = read_baseline()
        recorded = []
        missed = []
        print("case | pixels, ssim at output size, bytes, seconds, full-size encodes | against the baseline")
        for case in CASES:
            name = case_name(case)
            if args.only and args.only not in name:
                continue
            photo, fmt, budget = case
            source = os.path.join(photos, photo)
            # Each run writes a folder of its own: the fastest one's output is measured.
            runs = []
            for index in range(args.runs):
                out = os.path.join(work, "out-%d" % index)
                shutil.rmtree(out, ignore_errors=True)
                command = [render, "--format", fmt, "--max-bytes", str(budget), "--out", out, source]
                runs.append(timed(command, 1))
            seconds, stdout = min(runs, key=lambda run: run[0])
            line = render_line(stdout)
            pixels = line["width"] * line["height"]
            quality = float(subprocess.run([ssim, "--at-output-size", references[photo], line["path"]],
                                           stdout=subprocess.PIPE, check=True).stdout)
            size = line["bytes"]
            encodes = line["encodes"]
            recorded.append((name, pixels, quality, size, seconds, encodes))
            text = "%s | %d px (%dx%d), ssim %.4f, %d B, %.2f s, %d full-size encodes" % (
                name, pixels, line["width"], line["height"], quality, size, seconds, encodes)
            if args.also:
                other = [timed([args.also] + command[1:], 1) for _ in range(args.runs)]
                other_seconds = min(run[0] for run in other)
                text += " | --also %.2f s, ratio %.2f" % (other_seconds, seconds / other_seconds)
            within = size <= budget
            if not within:
                missed.append(name + ":bytes")
            base = baseline.get(name)
            if base:
                pixels_hold = pixels >= 0.97 * base["pixels"]
                ssim_hold = quality >= base["ssim"] - 0.005
                text += " | baseline %d px, ssim %.4f, %d B, %.2f s, %d encodes: pixels %.3f (>= 0.97 %s), " \
                        "ssim %+.4f (>= -0.005 %s), bytes within budget %s" % (
                            base["pixels"], base["ssim"], base["bytes"], base["seconds"], base["encodes"],
                            pixels / base["pixels"], "held" if pixels_hold else "MISSED", quality - base["ssim"],
                            "held" if ssim_hold else "MISSED", "held" if within else "MISSED")
                if not pixels_hold:
                    missed.append(name + ":pixels")
                if not ssim_hold:
                    missed.append(name + ":ssim")
            else:
                text += " | no baseline; bytes within budget %s" % ("held" if within else "MISSED")
            print(text, flush=True)

            if case == ("photo-12mp.heic", "heic", 1000000):
                peer = timed(["heif-enc", "-q", "50", "-o", os.path.join(work, "peer.heic"), references[photo]],
                             args.runs)[0]
                ratio = seconds / peer
                holds = ratio <= 3 and encodes <= 3
                print("goal: %s | ours %.2f s, heif-enc -q 50 %.2f s, ratio %.2f (<= 3), %d full-size encodes (<= 3): %s"
                      % (name, seconds, peer, ratio, encodes, "held" if holds else "MISSED"), flush=True)
                if not holds:
                    missed.append(name + ":goal")
            if case == ("photo-24mp.jpg", "webp", 1000000):
                peer = timed(["cwebp", "-quiet", "-q", "75", source, "-o", os.path.join(work, "peer.webp")],
                             args.runs)[0]
                ratio = seconds / peer
                holds = ratio <= 3
                print("goal: %s | ours %.2f s, cwebp -q 75 %.2f s, ratio %.2f (<= 3): %s"
                      % (name, seconds, peer, ratio, "held" if holds else "MISSED"), flush=True)
                if not holds:
                    missed.append(name + ":goal")

        if args.record:
            with open(BASELINE, "w") as file:
                file.write("# case\tpixels\tssim at output size\tbytes\tseconds\tfull-size encodes\n")
                for row in recorded:
                    file.write("%s\t%d\t%.4f\t%d\t%.2f\t%d\n" % row)
            print("recorded %s" % BASELINE)
        print("goals hold" if not missed else "goals missed: " + " ".join(missed))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
