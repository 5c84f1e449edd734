#!/usr/bin/python3
"""Judges a recording of the sink made while tools/transport-clicks-driver.py drove the player
through an album of steady tones (one frequency a track, each starting and ending on a rising zero
crossing, all with the same slope there, so the album's own joins have no edge): any edge, and any
silence while a track should sound, is the player's.

Usage: transport-clicks-analysis.py RAW RATE TRACKS ACTIONS PULSE_LOG
  RAW        two channels of 32-bit float samples (native order) at RATE; the left is judged
  TRACKS     the album as the driver read it: JSON list of {"title", "hz", "seconds"}
  ACTIONS    the driver's log
  PULSE_LOG  the sound server's log at debug level with times: the driver's clock markers, when the
             recorder's stream began and every underrun of a playback stream

In 5 ms windows a least-squares fit of every tone gives each one's level. It fails on:
  - an edge: a sample whose |second difference| exceeds twice the largest a tone heard in or next
    to its window has on its own (level x 2(1 - cos w));
  - a gap: a near-silent run (|x| <= 0.001) over 1 ms while a track should sound: from the first
    sound to the last, except the one silence each pause or album end asks for (from its action to
    the next action that sounds again).
The edge of a tone's own start from silence, or of its end into one, is allowed at those silences.
Where the sound server logged that the player's stream ran dry (an underrun: a machine too busy to
run the player's output thread in time, not a fault of what it renders), edges and gaps inside it
are listed as the sink's, not failed. Each failure prints its time in the recording, the sequence
(fixed case or seed) and its actions up to it. Exits 1 when any is found.
"""
import json
import math
import re
import sys

import numpy as np

WINDOW_SECONDS = 0.005
QUIET = 1e-3
LONGEST_QUIET_SECONDS = 0.001
FLOOR = 2e-5             # the recording's own noise on a second difference
ONSET_SLOPE = 1.5        # a tone starting from silence: its first step, at most its level x sin w, and some
QUIET_CLAIM = (-2.5, 4.0)  # where, from its action, a pause's or an album end's silence may start (s):
                           # a queue that runs out is noticed a little after its end
QUIET_SHORTEST = 0.25    # the driver holds each such silence longer (s)
UNDERRUN_MARGIN = 0.5    # around an underrun the server logged (s): the clocks meet only as closely as the
                         # player's output latency varies


def fail(message):
    print(message)
    sys.exit(1)


def tone_levels(samples, rate, tones):
    """Each tone's amplitude in every whole window, fitted together: (windows, tones)."""
    size = int(round(rate * WINDOW_SECONDS))
    count = len(samples) // size
    omegas = 2 * np.pi * np.asarray(tones, dtype=np.float64) / rate
    n = np.arange(size)
    out = np.zeros((count, len(tones)))
    for first in range(0, count, 2000):
        windows = np.arange(first, min(count, first + 2000))
        t = windows[:, None] * size + n[None, :]
        phase = t[:, :, None] * omegas[None, None, :]
        basis = np.concatenate([np.sin(phase), np.cos(phase)], axis=2)
        y = samples[t]
        gram = np.einsum("wnk,wnj->wkj", basis, basis)
        right = np.einsum("wnk,wn->wk", basis, y)
        x = np.linalg.solve(gram, right[:, :, None])[:, :, 0]
        out[windows] = np.hypot(x[:, :len(tones)], x[:, len(tones):])
    return out, size


def runs(mask):
    """Start and end (exclusive) of each run of True."""
    edges = np.diff(np.concatenate([[0], mask.astype(np.int8), [0]]))
    return list(zip(np.where(edges == 1)[0], np.where(edges == -1)[0]))


def read_pulse_log(path):
    """The marker sinks' times, the underruns and when the recorder's stream began, in server
    seconds (None if the log does not say)."""
    stamp = re.compile(r"^\(\s*([0-9.]+)\|")
    markers, underruns = [], []
    opened = recording = None
    with open(path, errors="replace") as f:
        for line in f:
            m = stamp.match(line)
            if not m:
                continue
            t = float(m.group(1))
            if re.search(r'Created sink \d+ "kavro_clicks_marker"', line):
                markers.append(t)
            elif recording is None and re.search(r'Created output \d+ "parec"', line):
                recording = t
            elif re.search(r"(Implicit|Actual) underrun of", line):
                opened = t if opened is None else opened
            elif "end of underrun" in line and opened is not None:
                underruns.append((opened, t))
                opened = None
    if opened is not None:
        underruns.append((opened, float("inf")))
    return markers, underruns, recording


def read_actions(path):
    markers, actions = [], []
    with open(path) as f:
        for line in f:
            entry = json.loads(line)
            if "marker" in entry:
                markers.append(sum(entry["marker"]) / 2)
            else:
                actions.append(entry)
    return markers, actions


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    raw, rate = sys.argv[1], int(sys.argv[2])
    with open(sys.argv[3]) as f:
        tracks = json.load(f)
    tones = [float(t["hz"]) for t in tracks]
    samples = np.fromfile(raw, dtype=np.float32)
    samples = samples[:len(samples) // 2 * 2].reshape(-1, 2)[:, 0].astype(np.float64)
    server_markers, underruns, recording_began = read_pulse_log(sys.argv[5])
    driver_markers, actions = read_actions(sys.argv[4])
    if not server_markers or len(server_markers) != len(driver_markers):
        fail("the clock markers do not pair up (server %d, driver %d)" % (len(server_markers), len(driver_markers)))
    starts = [a for a in actions if a.get("sounds")]
    if not starts:
        fail("the driver logged no action that starts playback")

    sound = np.where(np.abs(samples) > QUIET)[0]
    if len(sound) == 0:
        fail("no sound recorded")
    first, last = int(sound[0]), int(sound[-1])
    levels, size = tone_levels(samples, rate, tones)
    omegas = 2 * np.pi * np.asarray(tones) / rate

    # Times in the recording: the markers tie the server's clock to the driver's, and the recorder's
    # stream began at its first frame. (Without that line, the onset of the first action that plays
    # stands in: on busy cores a first start can take seconds, which would shift every time after.)
    server_to_driver = sum(d - s for s, d in zip(server_markers, driver_markers)) / len(server_markers)
    if recording_began is not None:
        to_recording = -(recording_began + server_to_driver)
    else:
        to_recording = first / rate - starts[0]["t"]
    underruns = [(a + server_to_driver + to_recording, b + server_to_driver + to_recording) for a, b in underruns]

    def driver_time(seconds):
        return seconds - to_recording

    # The silences asked for: from each quiet action to the next that sounds again.
    asked = []
    for i, action in enumerate(actions):
        if action.get("quiet"):
            after = next((a for a in actions[i + 1:] if a.get("sounds")), None)
            asked.append((action, after))

    def in_underrun(seconds):
        return any(a - UNDERRUN_MARGIN <= seconds <= b + UNDERRUN_MARGIN for a, b in underruns)

    # Gaps.
    quiet = np.abs(samples) <= QUIET
    silences = [(s, e) for s, e in runs(quiet) if s > first and e <= last and e - s > LONGEST_QUIET_SECONDS * rate]
    claimed = set()
    excused_edges = []
    for action, after in asked:
        begin = action["t"] + to_recording
        end = after["t"] + to_recording if after else len(samples) / rate
        # The first silence long enough to be one asked for, starting near the action and lasting
        # until near the next that sounds.
        candidates = [(s, e) for s, e in silences
                      if begin + QUIET_CLAIM[0] <= s / rate <= begin + QUIET_CLAIM[1] and (s, e) not in claimed
                      and e / rate >= min(end, len(samples) / rate) + QUIET_CLAIM[0] and e - s >= QUIET_SHORTEST * rate]
        if candidates:
            chosen = min(candidates)
            claimed.add(chosen)
            excused_edges.extend([chosen[0], chosen[1]])
    excused_edges.extend([first, last + 1])

    faults, sinks = [], []
    for s, e in silences:
        if (s, e) in claimed:
            continue
        what = ("gap", s / rate, "%.1f ms of near silence" % (1000.0 * (e - s) / rate))
        (sinks if in_underrun(s / rate) or in_underrun(e / rate) else faults).append(what)

    # Edges, away from the first sound and the last, against the loudest tone next to the window.
    heard = np.maximum(np.maximum(levels, np.roll(levels, 1, axis=0)), np.roll(levels, -1, axis=0))
    bound = 2 * np.max(heard * (2 * (1 - np.cos(omegas)))[None, :], axis=1) + FLOOR
    slope = ONSET_SLOPE * np.max(heard * np.sin(omegas)[None, :], axis=1) + FLOOR
    d2 = np.abs(samples[2:] - 2 * samples[1:-1] + samples[:-2])
    index = np.arange(1, len(samples) - 1)
    window = np.minimum(index // size, len(bound) - 1)
    allowed = bound[window].copy()
    for at in excused_edges:
        near = (index >= at - 2) & (index <= at + 1)
        allowed[near] = np.maximum(allowed[near], slope[window[near]])
    inside = (index > first) & (index < last)
    over = np.where(inside & (d2 > allowed))[0]
    ratios = np.where(inside, d2 / allowed, 0)
    worst_at = int(np.argmax(ratios)) if len(ratios) else 0
    worst_ratio = float(ratios[worst_at]) if len(ratios) else 0.0
    # One finding per 5 ms of edges.
    reported = -10 ** 9
    for i in over:
        n = int(index[i])
        if n - reported < size:
            continue
        reported = n
        what = ("edge", n / rate, "|second difference| %.4f, %.0fx the %.4f a tone heard there allows"
                % (d2[i], d2[i] / bound[window[i]], bound[window[i]]))
        (sinks if in_underrun(n / rate) else faults).append(what)

    def named(a):
        return "%s %s" % (a["action"], a["detail"]) if a["detail"] else a["action"]

    def context(seconds):
        # The player's latency varies by a few tenths of a second: both actions around are named.
        t = driver_time(seconds)
        done = [a for a in actions if a["t"] <= t]
        if not done:
            return "before the first action"
        sequence = done[-1]["sequence"]
        steps = [named(a) for a in actions if a["sequence"] == sequence and a["t"] <= t]
        following = next((a for a in actions if a["t"] > t), None)
        return "in %s, %.2f s after '%s'%s (its actions so far: %s)" % (
            sequence, t - done[-1]["t"], named(done[-1]),
            ", %.2f s before '%s'" % (following["t"] - t, named(following)) if following else "", "; ".join(steps))

    print("recorded %.1f s, sound from %.2f s to %.2f s; %d actions in %d sequences; %d silences asked for, "
          "%d found; largest edge %.2fx what the tones allow, at %.3f s; %d underruns logged by the sound server"
          % (len(samples) / rate, first / rate, last / rate, len(actions), len({a["sequence"] for a in actions}),
             len(asked), len(claimed), worst_ratio, (worst_at + 1) / rate, len(underruns)))
    for kind, seconds, detail in sinks:
        print("the sink's: %s at %.3f s (the server logged an underrun of the player's stream there): %s"
              % (kind, seconds, detail))
    if faults:
        for kind, seconds, detail in faults[:12]:
            print("FAULT: %s at %.3f s in the recording: %s; %s" % (kind, seconds, detail, context(seconds)))
        if len(faults) > 12:
            print("... and %d more" % (len(faults) - 12))
        sys.exit(1)


main()
