#!/usr/bin/env python3
"""Makes the JPEG decoder's test corpus and its reference outputs.

Pictures are drawn here (gradients, edges, texture and noise from a fixed seed), encoded with
libjpeg-turbo's cjpeg and with ffmpeg's MJPEG encoder, and decoded by djpeg with the integer
inverse DCT and without fancy upsampling (-dct int -nosmooth), which is the upsampling that the
decoder implements (each chroma sample repeated over the pixels it covers).

Written here, committed:
  <name>.jpg          the coded picture
  <name>.ppm          djpeg's output, for pictures of up to 64 x 64 pixels
  manifest.txt        one line per picture: name width height md5-of-djpeg-RGB
  rejected.txt        streams that must fail: name expected-result-code
Run from anywhere: python3 tests/data/jpeg/make_corpus.py
Needs: cjpeg, djpeg (libjpeg-turbo-progs), ffmpeg.
"""
import hashlib
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def draw(w, h, seed):
    """RGB bytes of a w x h picture: smooth areas, hard edges and fine noise."""
    state = seed * 2654435761 % (1 << 32) or 1
    out = bytearray(w * h * 3)
    i = 0
    for y in range(h):
        for x in range(w):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            n = (state >> 16) % 25 - 12
            r = 128 + 100 * math.sin(x * 0.05 + seed) * math.cos(y * 0.03)
            g = (x * 255) // max(w - 1, 1)
            b = (y * 255) // max(h - 1, 1)
            if ((x // 13) + (y // 11)) % 5 == 0:
                r, g, b = 255 - g, 40, 220 - r / 2
            if (x - w / 2) ** 2 + (y - h / 2) ** 2 < (min(w, h) / 4) ** 2:
                r, g, b = 250, 250 - b / 2, 30
            t = 20 * math.sin(x * 0.9) * math.sin(y * 0.7)
            out[i] = max(0, min(255, int(r + n + t)))
            out[i + 1] = max(0, min(255, int(g + n - t)))
            out[i + 2] = max(0, min(255, int(b + n)))
            i += 3
    return bytes(out)


def write_ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(rgb)


def read_ppm(data):
    parts = data.split(b"\n", 3)
    assert parts[0] in (b"P6", b"P5"), parts[0]
    w, h = map(int, parts[1].split())
    pix = parts[3]
    if parts[0] == b"P5":
        pix = bytes(v for v in pix for _ in range(3))
    return w, h, pix


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, **kw).stdout


# name, width, height, cjpeg arguments (None: made by ffmpeg, args are its pixel format and -q:v)
CASES = [
    ("q75_444_17x9", 17, 9, ["-quality", "75", "-sample", "1x1,1x1,1x1"]),
    ("q75_420_17x9", 17, 9, ["-quality", "75", "-sample", "2x2,1x1,1x1"]),
    ("q10_420_33x17", 33, 17, ["-quality", "10", "-sample", "2x2,1x1,1x1"]),
    ("q95_420_33x17", 33, 17, ["-quality", "95", "-sample", "2x2,1x1,1x1"]),
    ("q50_422_23x31", 23, 31, ["-quality", "50", "-sample", "2x1,1x1,1x1"]),
    ("q90_422_64x48", 64, 48, ["-quality", "90", "-sample", "2x1,1x1,1x1"]),
    ("q75_440_31x23", 31, 23, ["-quality", "75", "-sample", "1x2,1x1,1x1"]),
    ("q75_411_45x19", 45, 19, ["-quality", "75", "-sample", "4x1,1x1,1x1"]),
    ("q30_411_64x16", 64, 16, ["-quality", "30", "-sample", "4x1,1x1,1x1"]),
    ("q75_gray_19x21", 19, 21, ["-quality", "75", "-grayscale"]),
    ("q20_gray_64x40", 64, 40, ["-quality", "20", "-grayscale"]),
    ("q60_444_1x1", 1, 1, ["-quality", "60", "-sample", "1x1,1x1,1x1"]),
    ("q85_420_2x64", 2, 64, ["-quality", "85", "-sample", "2x2,1x1,1x1"]),
    ("q75_420_rst1_48x40", 48, 40, ["-quality", "75", "-sample", "2x2,1x1,1x1", "-restart", "1"]),
    ("q75_444_rst3b_41x27", 41, 27, ["-quality", "75", "-sample", "1x1,1x1,1x1", "-restart", "3B"]),
    ("q75_gray_rst2b_25x25", 25, 25, ["-quality", "75", "-grayscale", "-restart", "2B"]),
    ("q75_420_opt_57x35", 57, 35, ["-quality", "75", "-sample", "2x2,1x1,1x1", "-optimize"]),
    ("q95_422_opt_rst1b_40x24", 40, 24, ["-quality", "95", "-sample", "2x1,1x1,1x1", "-optimize", "-restart", "1B"]),
    ("q75_420_scans_37x29", 37, 29, ["-quality", "75", "-sample", "2x2,1x1,1x1", "-scans", "@separate"]),
    ("q75_yuv22_mixed_30x20", 30, 20, ["-quality", "75", "-sample", "2x2,2x1,2x1"]),
    ("q75_420_704x480", 704, 480, ["-quality", "75", "-sample", "2x2,1x1,1x1"]),
    ("q75_420_1920x1080", 1920, 1080, ["-quality", "75", "-sample", "2x2,1x1,1x1"]),
    ("q75_422_rst_opt_352x288", 352, 288, ["-quality", "75", "-sample", "2x1,1x1,1x1", "-optimize", "-restart", "2"]),
    ("ff_420_50x30", 50, 30, None, "yuvj420p", "5"),
    ("ff_422_64x32", 64, 32, None, "yuvj422p", "2"),
    ("ff_444_21x13", 21, 13, None, "yuvj444p", "10"),
]

# Streams that must be refused: name, cjpeg arguments, result code.
REJECTED = [
    ("progressive", ["-quality", "75", "-progressive"], -29),
    ("arithmetic", ["-quality", "75", "-arithmetic"], -29),
]


def main():
    manifest = []
    with tempfile.TemporaryDirectory() as tmp:
        for case in CASES:
            name, w, h, args = case[0], case[1], case[2], case[3]
            src = os.path.join(tmp, name + ".ppm")
            write_ppm(src, w, h, draw(w, h, len(name)))
            jpg = os.path.join(HERE, name + ".jpg")
            if args is None:
                pix, q = case[4], case[5]
                run(["ffmpeg", "-loglevel", "error", "-y", "-i", src, "-frames:v", "1",
                     "-pix_fmt", pix, "-q:v", q, "-f", "mjpeg", jpg])
            else:
                args = list(args)
                if "-scans" in args:
                    script = os.path.join(tmp, "scans.txt")
                    with open(script, "w") as f:
                        f.write("0;\n1;\n2;\n")
                    args[args.index("@separate")] = script
                with open(jpg, "wb") as f:
                    f.write(run(["cjpeg"] + args + [src]))
            ref = run(["djpeg", "-dct", "int", "-nosmooth", "-pnm", jpg])
            rw, rh, rgb = read_ppm(ref)
            assert (rw, rh) == (w, h), (name, rw, rh)
            ppm = os.path.join(HERE, name + ".ppm")
            if w * h <= 64 * 64:
                write_ppm(ppm, w, h, rgb)
            elif os.path.exists(ppm):
                os.remove(ppm)
            manifest.append("%s %d %d %s" % (name, w, h, hashlib.md5(rgb).hexdigest()))
        rejected = []
        for name, args, code in REJECTED:
            src = os.path.join(tmp, name + ".ppm")
            write_ppm(src, 24, 16, draw(24, 16, 7))
            with open(os.path.join(HERE, "bad_" + name + ".jpg"), "wb") as f:
                f.write(run(["cjpeg"] + args + [src]))
            rejected.append("bad_%s %d" % (name, code))
    with open(os.path.join(HERE, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    with open(os.path.join(HERE, "rejected.txt"), "w") as f:
        f.write("\n".join(rejected) + "\n")


if __name__ == "__main__":
    sys.exit(main())
