#!/usr/bin/python3
"""An independent reading of a file's tempo and loudness, written with numpy from the rules the
analyser follows: at most 180 s decoded by ffmpeg to float, mixed to mono, box-averaged to 11025 Hz
(44.1 kHz by 4, 88.2 kHz by 8, 22.05 kHz by 2; any other rate resampled by ffmpeg), up to three
20-second windows where the first 8 s look rhythmic, an onset envelope per window, its tempo from
the autocorrelation (each lag refined between both neighbours by at most half a frame) and the
inter-onset intervals resolved over octaves by a comb score, the beat salience, and a consensus
tempo with its confidence; loudness is the weighted mean of each window's 10·log10(mean square)
− 0.691 (ungated, unweighted mono).

Usage: analysis-reference.py FILE...   prints one JSON object per file:
       {"file", "bpm" (null below a confidence of 0.32), "confidence", "loudness", "energy"}
"""
import json
import subprocess
import sys

import numpy as np

HOP = 512
RATE = 11025.0
MIN_BEAT = 0.21428571428571427
MAX_BEAT = 1.5
OCTAVES = (1.0, 2.0, 0.5, 1.5, 2.0 / 3.0, 3.0, 1.0 / 3.0)


def probe_rate_channels(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=sample_rate,channels", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    stream = json.loads(out)["streams"][0]
    return int(stream["sample_rate"]), int(stream["channels"])


def decode(path, max_seconds=180.0):
    rate, channels = probe_rate_channels(path)
    factor = next((f for r, f in ((44100, 4), (88200, 8), (22050, 2)) if abs(rate - r) <= 1), None)
    if factor:
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-t", str(max_seconds), "-f", "f32le", "-"],
                             check=True, capture_output=True).stdout
        x = np.frombuffer(raw, dtype="<f4").reshape(-1, channels).mean(axis=1, dtype=np.float32)
        n = len(x) // factor
        return x[: n * factor].reshape(n, factor).mean(axis=1, dtype=np.float32)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-t", str(max_seconds), "-af",
                          "pan=mono|c0=" + "+".join("%g*c%d" % (1.0 / channels, c) for c in range(channels)),
                          "-ar", "11025", "-f", "f32le", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").copy()


def hop_rms(x, hop=HOP):
    n = len(x) // hop
    return np.sqrt((x[: n * hop].reshape(n, hop).astype(np.float64) ** 2).mean(axis=1)) if n else np.zeros(0)


def hop_flux(x, hop=HOP):
    if hop + 1 >= len(x):
        return np.zeros(0)
    n = len(x) // hop
    blocks = x[: n * hop].reshape(n, hop).astype(np.float64)
    return np.abs(np.diff(blocks, axis=1)).sum(axis=1) / (hop - 1)


def quick_score(x, hop=HOP):
    r = hop_rms(x, hop)
    if len(r) < 5:
        return 0.0
    m = r.mean()
    s = np.sqrt(((r - m) ** 2).mean())
    if s <= 1e-8:
        return 0.0
    d = np.maximum(0, np.diff(r))
    peak = d.max() / max(3 * d.mean(), 1e-6)
    return min(min(peak, 1) * 0.55 + min(s / max(m, 1e-6), 1) * 0.45, 1.0)


def levels(x, hop=HOP):
    n = len(x) // hop
    return np.sqrt((x[: n * hop].reshape(n, hop).astype(np.float64) ** 2).mean(axis=1) / hop)


def onset_envelope(x, hop=HOP):
    v = levels(x, hop)
    if len(v) < 3:
        return np.zeros(0)
    e = np.zeros(len(v))
    s = v[0]
    for i in range(1, len(v)):
        e[i] = max(v[i] - s, 0)
        s = 0.12 * v[i] + 0.88 * s
    if hop + 2 >= len(x):
        return e
    y = np.empty_like(x, dtype=np.float64)
    y[0] = 0
    y[1:] = x[1:] - 0.97 * x[:-1]
    lv = np.log1p(levels(y, hop))
    f = np.zeros(len(lv))
    f[1:] = np.maximum(np.diff(lv), 0)
    return 0.45 * e + 0.55 * np.maximum(e, 0.85 * f)


def autocorrelation_candidates(onsets, hop_duration, top_n=6):
    n = len(onsets)
    min_lag = max(int(MIN_BEAT / hop_duration), 1)
    max_lag = min(n - 1, int(MAX_BEAT / hop_duration))
    if min_lag >= max_lag:
        return []
    c = onsets - onsets.mean()
    ms = (c ** 2).mean()
    if ms <= 1e-10:
        return []
    r = {lag: float(np.dot(c[lag:], c[: n - lag]) / (n - lag) / ms) for lag in range(min_lag, max_lag + 1)}
    kept = sorted(((lag, v) for lag, v in r.items() if v > 0), key=lambda p: -p[1])[:top_n]
    out = []
    for lag, v in kept:
        t = float(lag)
        if lag - 1 >= min_lag and lag + 1 <= max_lag:
            denominator = r[lag - 1] - 2 * v + r[lag + 1]
            if abs(denominator) > 1e-8:
                t += min(max(0.5 * (r[lag - 1] - r[lag + 1]) / denominator, -0.5), 0.5)
        out.append((60.0 / (hop_duration * t), v))
    return out


def onset_peaks(onsets):
    n = len(onsets)
    if n < 5:
        return []
    median = np.sort(onsets)[n // 2]
    threshold = max(1.8 * median, 2.4 * onsets.mean())
    min_gap = n // 120 if n > 239 else 2
    peaks = []
    for i in range(1, n - 1):
        x = onsets[i]
        if x >= threshold and x >= onsets[i - 1] and x >= onsets[i + 1]:
            if peaks and i - peaks[-1] < min_gap:
                if onsets[peaks[-1]] < x:
                    peaks[-1] = i
            else:
                peaks.append(i)
    return peaks


def ioi_tempo(onsets, hop_duration):
    peaks = onset_peaks(onsets)
    if len(peaks) < 4:
        return 120.0, 0.0
    intervals = [hop_duration * (b - a) for a, b in zip(peaks, peaks[1:])]
    intervals = [i for i in intervals if MIN_BEAT <= i <= MAX_BEAT]
    if len(intervals) < 3:
        return 120.0, 0.0
    histogram = {}
    for i in intervals:
        b = int(np.floor(60 / i + 0.5))
        if 40 <= b <= 280:
            histogram[b] = histogram.get(b, 0) + 1
    if not histogram:
        return 120.0, 0.0
    mode = min(histogram, key=lambda b: (-histogram[b], b))
    near = sorted(i for i in intervals if abs(60 / i - mode) < 3)
    bpm = 60 / near[len(near) // 2] if near else float(mode)
    agreeing = sum(1 for i in intervals if abs(60 / i - bpm) < 4)
    return bpm, min(agreeing / len(intervals), 1.0)


def prior(d):
    if 75 <= d <= 170:
        return 1.0
    if 60 <= d <= 200:
        return 0.88
    if 45 <= d <= 240:
        return 0.75
    return 0.6


def comb(onsets, bpm, hop_duration):
    n = len(onsets)
    if bpm <= 0 or n == 0:
        return 0.0
    lag = int(60 / bpm / hop_duration)
    if lag <= 0:
        if n == 1:
            return 0.0
        lag = 1
    if lag >= n:
        return 0.0
    mean = onsets.mean()
    if mean <= 1e-8:
        return 0.0
    return min(onsets[lag::lag].mean() / (mean * 2.2), 1.0)


def resolve_octave(base, onsets, hop_duration):
    best, seen = (base, 0.0), set()
    for k in OCTAVES:
        d = base * k
        key = int(np.floor(d * 10 + 0.5))
        if d < 40 or d > 280 or key in seen:
            continue
        seen.add(key)
        s = comb(onsets, d, hop_duration) * prior(d)
        if s > best[1]:
            best = (d, s)
    return best


def window_tempo(onsets, hop_duration):
    if len(onsets) < 5:
        return 120.0, 0.0
    acf = (120.0, 0.0)
    for bpm, _ in autocorrelation_candidates(onsets, hop_duration):
        r = resolve_octave(bpm, onsets, hop_duration)
        if r[1] > acf[1]:
            acf = r
    ioi = resolve_octave(ioi_tempo(onsets, hop_duration)[0], onsets, hop_duration)
    if acf[1] * 1.08 < ioi[1]:
        return ioi
    if ioi[1] * 1.08 < acf[1]:
        return acf
    blend = (acf[0] * acf[1] + ioi[0] * ioi[1]) / max(acf[1] + ioi[1], 1e-8)
    return resolve_octave(blend, onsets, hop_duration)


def salience(onsets, score):
    n = len(onsets)
    if n < 5:
        return 0.0
    mean = onsets.mean()
    peak = min(onsets.max() / (4 * mean), 1) if mean > 1e-8 else 0.0
    density = min(len(onset_peaks(onsets)) / max(n / 40, 1), 1)
    return min(0.55 * score + 0.25 * peak + 0.2 * density, 1.0)


def rel(a, r):
    return abs(a - r) / r if r > 1 else abs(a - r)


def consensus(windows):
    kept = [w for w in windows if w["salience"] >= 0.06 and w["comb"] > 0]
    if not kept:
        return None, 0.0
    kept.sort(key=lambda w: -w["salience"] * w["comb"])
    top = kept[0]
    kept = kept[:5]
    clusters = []
    for w in kept:
        home = next((c for c in clusters if rel(w["bpm"], c[0]["bpm"]) < 0.04), None)
        if home is None:
            clusters.append([w])
        else:
            home.append(w)
    heaviest = max(clusters, key=lambda c: (sum(m["salience"] * m["comb"] for m in c), -clusters.index(c)))
    total = sum(m["salience"] * m["comb"] for m in heaviest)
    if total > 0:
        bpm = sum(m["salience"] * m["comb"] * m["bpm"] for m in heaviest) / total
        cohesion = sum(1 for m in heaviest if rel(m["bpm"], bpm) < 0.05) / len(heaviest)
    else:
        bpm, cohesion = kept[0]["bpm"], 0.5
    agreement = sum(1 for w in kept if rel(w["bpm"], bpm) < 0.05) / len(kept)
    confidence = min(top["salience"] * top["comb"] * agreement * (0.65 + 0.35 * cohesion), 1.0)
    return (min(max(bpm, 40), 280) if confidence >= 0.32 else None), confidence


def window_starts(x, span):
    if span - 20 <= 0:
        return [0.0]
    records, t = [], 0.0
    while t <= span - 20:
        scan = x[int(RATE * t): int(RATE * t) + int(RATE * 8)]
        if len(scan) > 2048:
            records.append((t, quick_score(scan)))
        t += 10
    if not records:
        return [0.0]
    records.sort(key=lambda r: -r[1])
    chosen = []
    for t, score in records:
        if len(chosen) >= 3:
            break
        if score < 0.021 or any(abs(c - t) < 10 for c in chosen):
            continue
        chosen.append(t)
    return sorted(chosen or [records[0][0]])


def analyze(path):
    x = decode(path)
    span = min(len(x) / RATE, 180)
    hop_duration = HOP / RATE
    windows = []
    for s in window_starts(x, span):
        w = x[int(RATE * s): int(RATE * s) + int(RATE * 20)]
        if len(w) <= 2048:
            continue
        onsets = onset_envelope(w)
        if len(onsets) < 5:
            continue
        bpm, score = window_tempo(onsets, hop_duration)
        sal = salience(onsets, score)
        rms = float(np.sqrt((w.astype(np.float64) ** 2).mean()))
        windows.append({"bpm": bpm, "comb": score, "salience": sal, "weight": max(score * sal, 0.05),
                        "energy": min(max(rms / 0.22, 0), 1),
                        "loudness": 10 * np.log10((w.astype(np.float64) ** 2).mean() + 1e-12) - 0.691})
    bpm, confidence = consensus([dict(w) for w in windows])
    total = sum(w["weight"] for w in windows)
    return {"file": path, "bpm": bpm, "confidence": confidence,
            "loudness": sum(w["weight"] * w["loudness"] for w in windows) / total,
            "energy": sum(w["weight"] * w["energy"] for w in windows) / total}


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        print(json.dumps(analyze(path)))
