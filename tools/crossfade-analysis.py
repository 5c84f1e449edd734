#!/usr/bin/python3
"""Reads a recording of an album of steady sine tones (one frequency each, in album order) and
judges each change of tone by what the ear hears.

Usage: crossfade-analysis.py RAW RATE HZ...
  RAW   one channel of 32-bit float samples (native order)
  RATE  its sample rate
  HZ    the tones' frequencies in the order they play

In 5 ms windows a least-squares fit of every tone gives each one's amplitude. For each change to the
next tone it finds where the incoming tone starts and where it reaches the level the first tone
held alone, and requires:
  - the incoming tone at or below the straight line from silence at its start to that level at its
    end, within 0.02, in every window (a tone that enters loud, or leaps, is a click);
  - no second difference of the recording above twice the largest a tone of that level has on its
    own (an edge in the wave);
  - no near-silent run (|x| <= 0.001) over 1 ms from the first sound to the last.
Prints one line of figures; exits 1 with the reason on the first failure.
"""
import array
import math
import sys

WINDOW_SECONDS = 0.005
LINE_SLACK = 0.02
QUIET = 1e-3
LONGEST_QUIET_SECONDS = 0.001
ONSET = 0.002       # an amplitude the fit never reads in silence, far below any audible level
FULL = 0.98         # a tone at this share of the held level has arrived
SETTLED = 0.1       # ...and stays there this long
LEAP = 0.05         # a change of another tone across two windows no fade of 0.25 s or longer makes


def fail(message):
    print(message)
    sys.exit(1)


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting on a small dense system."""
    n = len(vector)
    m = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        if abs(m[col][col]) < 1e-12:
            return [0.0] * n
        for r in range(col + 1, n):
            f = m[r][col] / m[col][col]
            for c in range(col, n + 1):
                m[r][c] -= f * m[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][c] * x[c] for c in range(r + 1, n))) / m[r][r]
    return x


def amplitudes(samples, start, size, rate, tones):
    """Each tone's amplitude in samples[start:start+size], fitted together."""
    basis = []
    for hz in tones:
        w = 2 * math.pi * hz / rate
        basis.append([math.sin(w * (start + i)) for i in range(size)])
        basis.append([math.cos(w * (start + i)) for i in range(size)])
    chunk = samples[start:start + size]
    gram = [[sum(a * b for a, b in zip(p, q)) for q in basis] for p in basis]
    right = [sum(a * b for a, b in zip(p, chunk)) for p in basis]
    x = solve(gram, right)
    return [math.hypot(x[2 * k], x[2 * k + 1]) for k in range(len(tones))]


def main():
    path, rate, tones = sys.argv[1], int(sys.argv[2]), [float(hz) for hz in sys.argv[3:]]
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    sound = [i for i, x in enumerate(samples) if abs(x) > QUIET]
    if not sound:
        fail("no sound recorded")
    first, last = sound[0], sound[-1]

    size = int(rate * WINDOW_SECONDS)
    starts = list(range(first, last + 1 - size, size))
    levels = [amplitudes(samples, s, size, rate, tones) for s in starts]
    seconds = [(s - first) / rate for s in starts]

    # The level the first tone holds alone, away from the start and from any change.
    alone = [lv[0] for lv in levels[10:] if all(v < ONSET for v in lv[1:])]
    if len(alone) < 10:
        fail("the first tone never played alone")
    held = sorted(alone)[len(alone) // 2]

    findings = []
    begin = 0
    for k in range(1, len(tones)):
        onset = next((i for i in range(begin, len(levels)) if levels[i][k] > ONSET), None)
        if onset is None:
            fail("the %g Hz tone never started" % tones[k])
        settled = SETTLED / WINDOW_SECONDS
        full = next((i for i in range(onset, len(levels))
                     if all(lv[k] >= FULL * held for lv in levels[i:i + int(settled)])
                     and len(levels) - i >= settled), None)
        if full is None:
            fail("the %g Hz tone never reached the held level %.3f" % (tones[k], held))
        # The line starts a window before the first one that reads the tone: it may start anywhere in it.
        t0 = seconds[onset] - WINDOW_SECONDS
        t1 = seconds[full] + WINDOW_SECONDS
        # A window in which another tone leaps (a skipped track's 5 ms fade-out) is no steady sine:
        # the fit leaks it into the other tones, so the line is read only where the others hold.
        def steady(i):
            return all(abs(levels[min(i + 1, len(levels) - 1)][j] - levels[max(i - 1, 0)][j]) <= LEAP
                       for j in range(len(tones)) if j != k)
        judged = [i for i in range(onset, full + 1) if steady(i)] or [onset]
        worst = max(judged,
                    key=lambda i: levels[i][k] - held * min(1.0, (seconds[i] + WINDOW_SECONDS / 2 - t0) / (t1 - t0)))
        line = held * min(1.0, (seconds[worst] + WINDOW_SECONDS / 2 - t0) / (t1 - t0))
        above = levels[worst][k] - line
        findings.append("%g Hz in at %.3f s, full at %.3f s, at most %.3f over its line" %
                        (tones[k], t0, t1, above))
        if above > LINE_SLACK:
            fail("the %g Hz tone reads %.3f at %.3f s, %.3f above its fade-in line (%s)" %
                 (tones[k], levels[worst][k], seconds[worst], above, "; ".join(findings)))
        begin = full

    # Edges: away from the first sound and the last (the start and the stop of playback).
    margin = int(0.01 * rate)
    allowed = 2 * held * (2 * math.pi * max(tones) / rate) ** 2
    worst_d2, worst_at = 0.0, first
    for i in range(first + margin, last - margin):
        d2 = abs(samples[i + 1] - 2 * samples[i] + samples[i - 1])
        if d2 > worst_d2:
            worst_d2, worst_at = d2, i
    # Gaps: the longest near-silent run between the first sound and the last.
    longest = run = 0
    gap_at = first
    for i in range(first, last + 1):
        run = run + 1 if abs(samples[i]) <= QUIET else 0
        if run > longest:
            longest, gap_at = run, i - run + 1
    summary = "; ".join(findings) + "; largest second difference %.4f at %.3f s (allowed %.4f); " \
        "longest near silence %.2f ms at %.3f s" % (worst_d2, (worst_at - first) / rate, allowed,
                                                     1000.0 * longest / rate, (gap_at - first) / rate)
    if worst_d2 > allowed:
        fail("an edge in the wave: " + summary)
    if longest > LONGEST_QUIET_SECONDS * rate:
        fail("a gap: " + summary)
    print(summary)


main()
