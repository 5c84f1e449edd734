#!/usr/bin/python3
"""Reference numbers for the visualizer analyser and music drive, computed with numpy in double
precision, independently of the C++ code. Reads one JSON object on stdin, writes one on stdout.

  {"mode": "analyse", "stream": [samples...]}
      -> the raw analysis of the latest 1024 samples of the stream (zeros before it):
         {"waveform": [576], "spectrum": [576], "bass": x, "mid": x, "treb": x}
  {"mode": "drive", "frames": [[samples...], ...], "context": {...}}
      -> the drive's output for each frame in turn, from a fresh drive:
         {"frames": [{"pcm": [1024], "calmness": x, "beat": x, "cycleMultiplier": x, "blendSeconds": x}]}
     context: {"mood": name or null, "vibes": [names], "bpm": x or null, "beatless": bool,
               "mediaSeconds": x, "isPlaying": bool}
"""

import json
import math
import sys

import numpy as np

N = 1024
WAVE = 576


def analyse(stream):
    x = np.zeros(N)
    tail = np.asarray(stream[-N:], dtype=np.float64)
    x[N - len(tail):] = tail
    picks = np.minimum(np.floor(np.arange(WAVE) * (N / WAVE)).astype(int), N - 1)
    waveform = np.clip(x[picks], -1.0, 1.0)

    hann = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N) / N)  # periodic
    spectrum = np.fft.rfft(x * hann)
    power = np.abs(spectrum[:N // 2]) ** 2
    power[0] = abs(spectrum[0]) ** 2 + abs(spectrum[N // 2]) ** 2  # DC and Nyquist share bin 0
    power = power / max(power.max(), 1e-8)

    bins = np.minimum(np.floor(np.arange(WAVE) / WAVE * 510).astype(int) + 1, 511)
    line = np.sqrt(np.maximum(power[bins], 0))

    def level(lo, hi):
        return min(math.sqrt(power[lo:hi].mean()) * 3.2, 2.2)

    return {"waveform": waveform.tolist(), "spectrum": line.tolist(),
            "bass": level(1, 6), "mid": level(6, 36), "treb": level(36, 180)}


MOOD_BASE = {"party": 0.10, "workout": 0.02, "focus": 0.48, "chill": 0.70, "meditation": 0.94,
             "melancholic": 0.60}


def calmness(ctx, flux):
    if ctx.get("mood"):
        calm = MOOD_BASE[ctx["mood"]]
    elif ctx.get("beatless"):
        calm = 0.82
    elif flux < 0.022:
        calm = 0.78
    elif flux > 0.085:
        calm = 0.12
    else:
        calm = 0.30
    vibes = ctx.get("vibes", [])
    for vibe, step in (("meditative", 0.10), ("dreamy", 0.06), ("aggressive", -0.32), ("upbeat", -0.12)):
        if vibe in vibes:
            calm = min(max(calm + step, 0.0), 1.0)
    bpm = ctx.get("bpm")
    if bpm is not None and bpm > 0:
        if bpm < 72:
            calm = min(calm + 0.12, 1.0)
        elif bpm >= 120:
            calm = max(calm - 0.18, 0.0)
    return min(max(calm, 0.0), 1.0)


def pulse(ctx):
    bpm, t = ctx.get("bpm"), ctx.get("mediaSeconds", 0.0)
    if not ctx.get("isPlaying") or bpm is None or bpm <= 0 or not math.isfinite(t) or t < 0:
        return 0.0
    f = (t * bpm / 60.0) % 1.0
    return 1 - f / 0.14 if f < 0.14 else 0.0


def drive(frames, ctx):
    smoothed, agc, has = np.zeros(N), 1.0, False
    out_frames = []
    for pcm in frames:
        x = np.zeros(N)
        x[:min(len(pcm), N)] = pcm[:N]
        flux = float(np.abs(np.diff(x)).mean())
        calm = calmness(ctx, flux)
        energy = 1 - calm
        p = pulse(ctx)
        peak = float(np.abs(x).max())
        target = min((0.28 + 0.42 * energy) / peak, 1.15 + 2.2 * energy) if peak >= 0.018 else 1.0
        if target < agc:
            agc = 0.28 * target + 0.72 * agc
        else:
            r = 0.018 + 0.04 * energy
            agc = r * target + (1 - r) * agc
        g = (0.42 + 0.58 * energy) * agc
        a = 0.1 + 0.58 * energy
        w = 0.22 + 0.72 * calm
        a1, a2 = p * energy * 0.34, calm * (1 - p) * 0.04
        i = np.arange(N)
        u = g * x
        if ctx.get("isPlaying"):
            if a1 > 0.002:
                u = u + a1 * np.sin(2 * np.pi * 1.28 * i / N)
            if a2 > 0.001:
                u = u + a2 * np.sin(2 * np.pi * 0.55 * i / N)
        t = smoothed[0] if has else g * x[0]
        out = np.zeros(N)
        for k in range(N):
            t = t + a * (u[k] - t)
            v = (1 - w) * t + w * smoothed[k] if has else t
            out[k] = min(max(v, -1.0), 1.0)
        smoothed, has = out, True
        out_frames.append({"pcm": out.tolist(), "calmness": calm, "beat": p if ctx.get("isPlaying") else 0.0,
                           "cycleMultiplier": 1 + 3.6 * calm, "blendSeconds": 2.7 + 6 * calm})
    return {"frames": out_frames}


def main():
    request = json.load(sys.stdin)
    if request["mode"] == "analyse":
        result = analyse(request["stream"])
    elif request["mode"] == "drive":
        result = drive(request["frames"], request["context"])
    else:
        sys.exit("unknown mode")
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
