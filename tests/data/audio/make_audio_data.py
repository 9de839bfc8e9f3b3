#!/usr/bin/env python3
"""Makes the audio test data: about 10 s of speech-like sound at 8000 Hz and its encodings
and reference decodings by Debian's ffmpeg.

Run from anywhere:  python3 tests/data/audio/make_audio_data.py
Needs python3 and ffmpeg. The outputs are committed, so the tests need neither.

Files (raw, no headers; 16-bit samples little-endian):
  speech.s16             the source: 80000 samples, 8000 Hz mono. Vowel-like voiced sounds
                         (a glottal pulse train through three formant resonators, with pitch
                         glides and jitter), fricative noise, bursts and pauses. Seconds 6 to 8
                         are loud: driven into full scale and clipped.
  speech.ulaw            the source as G.711 mu-law (ffmpeg pcm_mulaw)
  speech_ulaw_ref.s16    ffmpeg's decoding of speech.ulaw
  speech_g726_RR.g726    G.726 at RR = 16, 24, 32, 40 kbit/s from ffmpeg's g726 encoder, code
                         words packed most significant bits first ("left-justified")
  speech_g726le_24.g726  G.726 at 24 kbit/s packed least significant bits first (ffmpeg g726le)
  speech_ima.bin         the source as IMA ADPCM in 256-byte mono WAVE blocks (ffmpeg
                         adpcm_ima_wav, block_size 256), the data chunk only
  speech_ima_ref.s16     ffmpeg's decoding of the IMA WAVE file
The G.726 code streams are decoded at test time by spandsp (the ITU-exact reference).
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

RATE = 8000
SECONDS = 10
HERE = os.path.dirname(os.path.abspath(__file__))

# Formant frequencies (Hz) and bandwidths of a few vowels.
VOWELS = [
    ((730, 1090, 2440), (80, 90, 120)),    # a
    ((270, 2290, 3010), (60, 100, 120)),   # i
    ((300, 870, 2240), (60, 80, 120)),     # u
    ((530, 1840, 2480), (70, 90, 120)),    # e
    ((570, 840, 2410), (70, 80, 120)),     # o
]


class Resonator:
    """Two-pole resonator (a formant)."""

    def __init__(self):
        self.y1 = 0.0
        self.y2 = 0.0
        self.set(500, 100)

    def set(self, freq, bw):
        r = math.exp(-math.pi * bw / RATE)
        self.a1 = 2 * r * math.cos(2 * math.pi * freq / RATE)
        self.a2 = -r * r
        self.g = 1 - r

    def __call__(self, x):
        y = self.g * x + self.a1 * self.y1 + self.a2 * self.y2
        self.y2 = self.y1
        self.y1 = y
        return y


def synthesize():
    rng = random.Random(726)
    out = []
    formants = [Resonator(), Resonator(), Resonator()]
    fric = Resonator()
    phase = 0.0
    t = 0
    total = RATE * SECONDS
    while t < total:
        kind = rng.choice(["voiced", "voiced", "voiced", "fricative", "burst", "pause"])
        length = {"voiced": rng.randint(900, 2600), "fricative": rng.randint(500, 1400),
                  "burst": rng.randint(150, 400), "pause": rng.randint(300, 1500)}[kind]
        length = min(length, total - t)
        loud = 6 * RATE <= t < 8 * RATE
        level = rng.uniform(0.25, 0.6) * (6.0 if loud else 1.0)
        v0, v1 = rng.choice(VOWELS), rng.choice(VOWELS)
        f0a, f0b = rng.uniform(90, 240), rng.uniform(90, 240)
        fric.set(rng.uniform(2500, 3600), rng.uniform(400, 900))
        for i in range(length):
            x = i / max(1, length - 1)
            env = math.sin(math.pi * x) ** 0.6
            if kind == "voiced":
                for k in range(3):
                    f = v0[0][k] + (v1[0][k] - v0[0][k]) * x
                    formants[k].set(f, v0[1][k])
                f0 = (f0a + (f0b - f0a) * x) * (1 + 0.01 * rng.uniform(-1, 1))
                phase += f0 / RATE
                pulse = 0.0
                if phase >= 1.0:
                    phase -= 1.0
                    pulse = 1.0
                src = pulse * 40.0 + rng.uniform(-0.02, 0.02)
                s = formants[0](src) * 1.0 + formants[1](src) * 0.6 + formants[2](src) * 0.3
                s *= 9000 * level * env
            elif kind == "fricative":
                s = fric(rng.uniform(-1, 1)) * 30000 * level * env
            elif kind == "burst":
                s = rng.uniform(-1, 1) * 9000 * level * math.exp(-6 * x)
            else:
                s = rng.uniform(-30, 30)
            out.append(max(-32768, min(32767, int(round(s)))))
        t += length
    return out


def write_s16(path, samples):
    with open(path, "wb") as f:
        f.write(struct.pack("<%dh" % len(samples), *samples))


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + list(args),
                   check=True)


def wav_data_chunk(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise RuntimeError("no data chunk in " + path)


def main():
    samples = synthesize()
    src = os.path.join(HERE, "speech.s16")
    write_s16(src, samples)
    raw_in = ["-f", "s16le", "-ar", str(RATE), "-ac", "1", "-i", src]

    ffmpeg(*raw_in, "-c:a", "pcm_mulaw", "-f", "mulaw", os.path.join(HERE, "speech.ulaw"))
    ffmpeg("-f", "mulaw", "-ar", str(RATE), "-ac", "1", "-i", os.path.join(HERE, "speech.ulaw"),
           "-f", "s16le", os.path.join(HERE, "speech_ulaw_ref.s16"))

    for bits, rate in ((2, 16), (3, 24), (4, 32), (5, 40)):
        ffmpeg(*raw_in, "-c:a", "adpcm_g726", "-code_size", str(bits), "-f", "g726",
               os.path.join(HERE, "speech_g726_%d.g726" % rate))
    ffmpeg(*raw_in, "-c:a", "adpcm_g726le", "-code_size", "3", "-f", "g726le",
           os.path.join(HERE, "speech_g726le_24.g726"))

    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "ima.wav")
        ffmpeg(*raw_in, "-c:a", "adpcm_ima_wav", "-block_size", "256", wav)
        with open(os.path.join(HERE, "speech_ima.bin"), "wb") as f:
            f.write(wav_data_chunk(wav))
        ffmpeg("-i", wav, "-f", "s16le", os.path.join(HERE, "speech_ima_ref.s16"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
