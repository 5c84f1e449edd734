#!/usr/bin/python3
"""An independent reading of a file's tempo and loudness, written with numpy from the rules the
analyser follows: at most 180 s decoded by ffmpeg to float, mixed to mono, box-averaged to 11025 Hz
(44.1 kHz by 4, 88.2 kHz by 8, 22.05 kHz by 2; any other rate resampled by ffmpeg), up to three
20-second windows where the first 8 s look rhythmic, an onset envelope per window (the rises of
each frame's compressed level over the lower of the two frames before, in a low band counted at
0.4, a middle and a high one), the strongest beat grid over 40-280 BPM (best phase, the envelope
read between frames by straight lines), or a half or a third of it that meets more, and from it
the fastest level of its metre (2, 3, 4, 6 ... times it) whose every 2nd, 3rd and 4th beat holds at
least half their mean, whose new points carry half of the old ones', that meets half as much and
whose new points fall straight (not swung) between the old; none when the weaker half of its beats
rises less than 0.1; then the fastest regular pulse above it up to 420 BPM, and up to 760 BPM on
the window's envelope at half the hop (every point a hit
carrying 22 % of its accents' or the envelope's mean rise, straight, a grid that meets 1.6 times
its mean over all phases): the beat is that pulse where its new points carry 70 % of the old, else
the level it divides, at most 210 BPM; scored by the clearest of those levels (its weaker half of
points over the envelope's mean, or over what its grid meets a frame and a half away) times the
tempo prior; a half bar in place of a grid across the bar where its grid with its halves, quarters
and eighths meets more, and the first level whose points, each with its half (or its quarters)
after it, hold even hits as the beat where its halves would be counted instead (its own points
uneven, or its halves above 180 BPM), where the pulse is it or nothing is found (syncopation);
the beat salience, and a consensus tempo
with its confidence; loudness is the weighted mean of each window's 10·log10(mean square) − 0.691
(ungated, unweighted mono).

Usage: analysis-reference.py FILE...   prints one JSON object per file:
       {"file", "bpm" (null below a confidence of 0.32), "confidence", "loudness", "energy"}
"""
import json
import subprocess
import sys

import numpy as np

HOP = 512
RATE = 11025.0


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


def frame_rms(x, hop=HOP):
    n = len(x) // hop
    return np.sqrt((x[: n * hop].reshape(n, hop).astype(np.float64) ** 2).mean(axis=1))


def box(x, n):
    """The mean of the n samples around each one (n // 2 before it), of those there are."""
    c = np.concatenate([[0.0], np.cumsum(x, dtype=np.float64)])
    i = np.arange(len(x))
    lo, hi = np.clip(i - n // 2, 0, len(x)), np.clip(i - n // 2 + n, 0, len(x))
    return (c[hi] - c[lo]) / (hi - lo)


def onset_envelope(x, hop=HOP):
    n = len(x) // hop
    if n < 3:
        return np.zeros(0)
    x = x.astype(np.float64)
    total = frame_rms(x, hop).mean()
    out = np.zeros(n)
    if total <= 1e-12:
        return out
    low = box(box(x, 24), 24)
    high = x - box(box(x, 3), 3)
    for band, weight in ((low, 0.4), (x - low - high, 1.0), (high, 1.0)):
        c = (weight * frame_rms(band, hop) / total) ** 0.7
        before = np.minimum(c[:-1], np.concatenate([c[:1], c[:-2]]))
        out[1:] += np.maximum(c[1:] - before, 0)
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


def prior(d):
    if 75 <= d <= 170:
        return 1.0
    if 60 <= d <= 200:
        return 0.88
    if 45 <= d <= 240:
        return 0.75
    return 0.6


def grid_values(onsets, bpm, hop_duration, phases):
    """The envelope on a grid of beats at bpm from each phase (frames), read between frames by
    straight lines: one row per phase, NaN past the end."""
    n = len(onsets)
    period = 60.0 / (bpm * hop_duration)
    pos = np.asarray(phases, dtype=np.float64)[:, None] + period * np.arange(int((n - 1) / period) + 1)[None, :]
    on = pos <= n - 1
    pos = np.where(on, pos, 0)
    i0 = pos.astype(int)
    fraction = pos - i0
    values = onsets[i0] * (1 - fraction) + onsets[np.minimum(i0 + 1, n - 1)] * fraction
    return np.where(on, values, np.nan)


def best_grid(onsets, bpm, hop_duration, step):
    """(mean, phase) of the grid at bpm at its best phase, phases step frames apart."""
    if bpm <= 0 or len(onsets) < 2:
        return 0.0, 0.0
    phases = np.arange(0, 60.0 / (bpm * hop_duration), step)
    means = np.nanmean(grid_values(onsets, bpm, hop_duration, phases), axis=1)
    best = int(np.argmax(means))
    return float(max(means[best], 0.0)), float(phases[best])


def refined(onsets, bpm, hop_duration):
    tempos = [bpm * (1 + (-0.004 + k * 0.0002)) for k in range(41)]
    means = [best_grid(onsets, t, hop_duration, 0.5)[0] for t in tempos]
    return tempos[int(np.argmax(means))]


def evenness(points):
    """The weakest of the grid's beats against their mean, taken every 2nd, 3rd and 4th beat."""
    worst = 1.0
    for m in (2, 3, 4):
        if len(points) >= 2 * m:
            means = [points[j::m].mean() for j in range(m)]
            worst = min(worst, min(means) / np.mean(means) if max(means) > 0 else 0.0)
    return worst


def share(points, m):
    """The weakest of m classes of points (every m-th, from each start) against the strongest."""
    if len(points) < 2 * m:
        return 0.0
    means = [points[j::m].mean() for j in range(m)]
    return min(means) / max(means) if max(means) > 0 else 0.0


def level(onsets, bpm, hop_duration):
    """The refined tempo of a level, its grid's mean and its points at the best phase."""
    t = refined(onsets, bpm, hop_duration)
    mean, phase = best_grid(onsets, t, hop_duration, 0.5)
    points = grid_values(onsets, t, hop_duration, [phase])[0]
    return t, mean, points[~np.isnan(points)]


def straight(onsets, t, hop_duration, m):
    """Whether the points a level at t adds to the one it divides by m fall a half (or the thirds)
    of the slower beat after it, as a straight division's do, not late as swung ones."""
    slow = t / m
    phase = best_grid(onsets, slow, hop_duration, 0.5)[1]
    period = 60.0 / (slow * hop_duration)
    for j in range(1, m):
        aim = j / m
        offsets = aim - 0.2 + 0.02 * np.arange(21)
        means = np.nanmean(grid_values(onsets, slow, hop_duration, phase + offsets * period), axis=1)
        top = means >= 0.8 * means.max()
        found = (offsets[top] * means[top]).sum() / means[top].sum() if means.max() > 0 else aim
        if abs(found - aim) > max(0.06, 0.6 / period):
            return False
    return True


def phase_contrast(onsets, t, hop_duration):
    phases = np.arange(0, 60.0 / (t * hop_duration), 0.5)
    means = np.nanmean(grid_values(onsets, t, hop_duration, phases), axis=1)
    return means.max() / means.mean() if means.mean() > 0 else 0.0


def level_clarity(onsets, t, hop_duration, average, floor=None):
    mean, phase = best_grid(onsets, t, hop_duration, 0.5)
    period = 60.0 / (t * hop_duration)
    if floor is None:
        points = grid_values(onsets, t, hop_duration, [phase])[0]
        points = np.sort(points[~np.isnan(points)])
        floor = points[: max(len(points) // 2, 1)].mean()
    offsets = np.arange(1.5, period - 1.5 + 1e-9, 0.5)
    between = np.nanmean(grid_values(onsets, t, hop_duration, phase + offsets)) if len(offsets) else 0.0
    return min(max((floor / max(between, 0.5 * average) - 1) / 2, 0.0), 1.0)


def spans_evenly(onsets, t, phase, hop_duration, least):
    """Whether each point of the level at t with the half after it, or else with its three
    quarters, holds a hit of about one strength (at its loudest phase or half a point off it)."""
    period = 60.0 / (t * hop_duration)
    for parts in (2, 4):
        for start in (phase, phase - period / 2 if phase >= period / 2 else phase + period / 2):
            rows = grid_values(onsets, t, hop_duration, [start + period * j / parts for j in range(parts)])
            spans = rows.sum(axis=0)
            spans = spans[~np.isnan(spans)]
            if len(spans) and evenness(spans) >= 0.5 and share(spans, 2) >= 0.5 and spans.mean() / 2 >= least:
                return True
    return False


def paired_floor(onsets, t, hop_duration):
    """The weaker half of a level's points each taken with the half after it."""
    points = grid_values(onsets, 2 * t, hop_duration, [best_grid(onsets, 2 * t, hop_duration, 0.5)[1]])[0]
    points = points[~np.isnan(points)]
    points = np.sort((points[0:len(points) // 2 * 2:2] + points[1:len(points) // 2 * 2:2]) / 2)
    return points[: max(len(points) // 2, 1)].mean() if len(points) else 0.0


def window_tempo(onsets, hop_duration, fine=None):
    if len(onsets) < 5:
        return 120.0, 0.0
    average = onsets.mean()
    if average <= 1e-8:
        return 0.0, 0.0
    coarse = np.convolve(onsets, np.array([1, 2, 3, 2, 1]) / 9.0, mode="same")
    tempos = [40 * np.exp(k * 0.002) for k in range(int(np.ceil(np.log(7) / 0.002)))]
    base = tempos[int(np.argmax([best_grid(coarse, t, hop_duration, 1.0)[0] for t in tempos]))]
    base = refined(onsets, base, hop_duration)
    # A half or a third of the strongest grid that meets more, prior weighed, is the base instead.
    strength = best_grid(onsets, base, hop_duration, 0.5)[0] * prior(base)
    slowest = base
    for d in (2, 3):
        if base / d >= 40:
            t = refined(onsets, base / d, hop_duration)
            m = best_grid(onsets, t, hop_duration, 0.5)[0] * prior(t)
            if m > strength:
                strength, slowest = m, t
    base = slowest
    # A half bar whose grid with its halves, quarters and eighths meets more than one across the bar.
    divisions = lambda t: sum(best_grid(onsets, t * d, hop_duration, 0.5)[0] for d in (1, 2, 4, 8))
    across, divided = base, divisions(base)
    for r in (4 / 3, 2 / 3):
        if 40 <= across * r <= 140:
            t = refined(onsets, across * r, hop_duration)
            if divisions(t) > divided:
                base, divided = t, divisions(t)
    bpm = base
    syncopated, last_syncopated, uneven, backbeat, in_pairs = None, None, False, False, False
    for k in (2, 3, 4, 5, 6, 8, 9, 12, 16):
        if base * k > 280:
            break
        # A fifth of the beat as the base: looked at only where nothing below five held.
        if k == 5 and bpm != base:
            continue
        t, mean, points = level(onsets, base * k, hop_duration)
        m = 5 if k == 5 else 3 if k % 3 == 0 else 2
        if evenness(points) >= 0.5 and share(points, m) >= 0.5 and mean * prior(t) >= 0.5 * strength \
                and straight(onsets, t, hop_duration, m):
            if syncopated and syncopated[0] * 2 == k \
                    and ((uneven and not backbeat) or t > 180):
                bpm, in_pairs = syncopated[1], True
                break
            bpm = t
            if k == 5:
                break
        elif m == 2 and spans_evenly(onsets, t, best_grid(onsets, t, hop_duration, 0.5)[1],
                                     hop_duration, 0.5 * strength / prior(t)):
            if syncopated is None:
                # The points its halves add, even: a backbeat on them, its halves the beat.
                phase = best_grid(onsets, t, hop_duration, 0.5)[1]
                added = grid_values(onsets, t, hop_duration, [phase + 30.0 / (t * hop_duration)])[0]
                syncopated, uneven = (k, t), evenness(points) < 0.5
                backbeat = evenness(added[~np.isnan(added)]) >= 0.5
            last_syncopated = (k, t)
    points = grid_values(onsets, bpm, hop_duration, [best_grid(onsets, bpm, hop_duration, 0.5)[1]])[0]
    points = np.sort(points[~np.isnan(points)])
    floor = points[: max(len(points) // 2, 1)].mean()
    if floor < 0.1 and not in_pairs and syncopated and syncopated[0] == 2 and bpm == base:
        bpm, in_pairs = syncopated[1], True
    if in_pairs:
        floor = paired_floor(onsets, bpm, hop_duration)
    if floor < 0.1:
        return 0.0, 0.0
    clarity = min(max((floor / average - 1) / 2, 0.0), 1.0)
    fastest, ratio = bpm, 1
    for k in (2, 3, 4, 6, 8):
        on_fine = bpm * k > 420
        if on_fine and (fine is None or bpm * k > 760):
            break
        env, hop, env_average = (fine, hop_duration / 2, fine.mean()) if on_fine else (onsets, hop_duration, average)
        t, mean, points = level(env, bpm * k, hop)
        m = 3 if k % 3 == 0 else 2
        if len(points) < 2 * m:
            continue
        weakest = min(np.median(points[j::m]) for j in range(m))
        strongest = max(points[j::m].mean() for j in range(m))
        if (weakest >= 0.22 * strongest or weakest >= env_average) and weakest >= 0.1 \
                and straight(env, t, hop, m) and phase_contrast(env, t, hop) >= 1.6:
            fastest, ratio, fastest_env, fastest_hop = t, k, env, hop
    beat, itself = bpm, False
    if ratio > 1:
        m = 3 if ratio % 3 == 0 else 2
        itself = share(level(fastest_env, fastest, fastest_hop)[2], m) >= 0.7
        beat = max(fastest if itself else fastest / m, bpm)
    while beat > 210:
        beat /= 2
    # A syncopated level is the beat where the pulse counted as itself is its halves or it, or where
    # nothing was found below it and no pulse above: the last such level the walk passed.
    if not in_pairs:
        syncopated = last_syncopated
    if syncopated and (bpm == syncopated[1] or (bpm == base and syncopated[0] == 2)) \
            and ((itself and rel(beat, 2 * syncopated[1]) < 0.02) or (itself and rel(fastest, syncopated[1]) < 0.02)
                 or (ratio == 1 and bpm == base)):
        beat = bpm = syncopated[1]
        in_pairs = True
    for t in {bpm, beat, fastest}:
        clarity = max(clarity, level_clarity(onsets, t, hop_duration, average))
    if in_pairs:
        clarity = max(clarity, level_clarity(onsets, 2 * bpm, hop_duration, average, paired_floor(onsets, bpm, hop_duration)))
    # Fewer than four of its beats in the window: none can be judged.
    if len(onsets) * hop_duration < 4 * 60 / beat:
        return 0.0, 0.0
    return beat, clarity * prior(beat)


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
    return dict(analyze_samples(decode(path)), file=path)


def analyze_samples(x):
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
        bpm, score = window_tempo(onsets, hop_duration, onset_envelope(w, HOP // 2))
        sal = salience(onsets, score)
        rms = float(np.sqrt((w.astype(np.float64) ** 2).mean()))
        windows.append({"bpm": bpm, "comb": score, "salience": sal, "weight": max(score * sal, 0.05),
                        "energy": min(max(rms / 0.22, 0), 1),
                        "loudness": 10 * np.log10((w.astype(np.float64) ** 2).mean() + 1e-12) - 0.691})
    bpm, confidence = consensus([dict(w) for w in windows])
    total = sum(w["weight"] for w in windows)
    return {"bpm": bpm, "confidence": confidence,
            "loudness": sum(w["weight"] * w["loudness"] for w in windows) / total,
            "energy": sum(w["weight"] * w["energy"] for w in windows) / total}


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for path in sys.argv[1:]:
        print(json.dumps(analyze(path)))
