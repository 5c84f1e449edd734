#!/usr/bin/python3
"""tools/transport-clicks-analysis.py over two made recordings of a player moving its output from
one sink to the other and pausing inside an overlap: the clean run passes, and each fault planted
in it (an asked silence that never came, a device stopping or starting mid-wave at the switch, a
gap, a mix that restarts after the pause) fails it, named."""

import json
import pathlib
import subprocess
import tempfile
import unittest

import numpy as np

ANALYSIS = pathlib.Path(__file__).resolve().parents[2] / 'tools' / 'transport-clicks-analysis.py'
RATE = 8000
SERVER = 100.0  # the driver's clock runs this far ahead of the server's
TRACKS = [{"title": "low", "hz": 400, "seconds": 10, "level": 0.5}, {"title": "high", "hz": 600, "seconds": 10, "level": 0.4}]
FADE = int(0.01 * RATE)


def tone(hz, level, start, end, seconds):
    """A tone sounding from start to end (s) of a recording, its phase the player's own (from its
    start at 1 s), falling in and out over 10 ms unless told to cut."""
    t = np.arange(int(seconds * RATE)) / RATE
    x = level * np.sin(2 * np.pi * hz * (t - 1.0))
    gain = np.zeros_like(t)
    a, b = int(start * RATE), int(end * RATE)
    gain[a:b] = 1.0
    return x, gain


def ramp(gain, at, down, frames=FADE):
    a = int(at * RATE)
    line = np.linspace(1, 0, frames) if down else np.linspace(0, 1, frames)
    gain[a - frames:a] = line if down else gain[a - frames:a]
    if not down:
        gain[a:a + frames] = line
    return gain


def clean():
    """Sink a plays the low tone from 1 s; the output moves to b at 3 s; b pauses at 5 s inside
    an overlap into the high tone, resumes at 6 s and stops at 7 s for good."""
    seconds = 8.0
    low, a_gain = tone(400, 0.5, 1.0, 3.0, seconds)
    a = low * ramp(a_gain, 3.0, True)
    _, b_gain = tone(400, 0.5, 3.0, 5.0, seconds)
    b_gain[int(6.0 * RATE):int(7.0 * RATE)] = 1.0
    for at, down in ((3.0, False), (5.0, True), (6.0, False), (7.0, True)):
        b_gain = ramp(b_gain, at, down)
    # From 4 s the overlap: the low tone falls and the high one rises, held through the pause.
    t = np.arange(int(seconds * RATE)) / RATE
    line = np.clip(np.where(t < 5.0, t - 4.0, t - 5.0) / 4.0, 0, 1)
    mix = np.where(t >= 4.0, line, 0)
    high = 0.4 * np.sin(2 * np.pi * 600 * (t - 4.0))
    b = b_gain * (low * (1 - mix) + high * mix)
    return a, b


def actions():
    def action(t, name, **more):
        return dict({"t": t + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
    return [{"marker": [SERVER + 0.4, SERVER + 0.6]},
            action(0.9, "double-click row", sounds=True),
            action(2.9, "output", output="b"),
            action(4.9, "pause", quiet=True),
            action(5.9, "resume", sounds=True),
            {"expect": "overlap", "t": 5.9 + SERVER, "out": 400, "in": 600, "what": "resume in an overlap"},
            action(6.9, "pause", quiet=True),
            {"marker": [SERVER + 7.6, SERVER + 7.8]}]


def run(a, b, entries):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for name, x in (("a", a), ("b", b)):
            np.stack([x, x], axis=1).astype(np.float32).tofile(work / (name + ".raw"))
        (work / "tracks.json").write_text(json.dumps(TRACKS))
        (work / "actions.log").write_text("".join(json.dumps(e) + "\n" for e in entries))
        log = ['(   0.000|   0.000) I: [pulseaudio] source-output.c: Created output 0 "parec" on a.monitor with',
               '(   0.000|   0.000) I: [pulseaudio] source-output.c: Created output 1 "parec" on b.monitor with',
               '(   0.500|   0.000) I: [pulseaudio] sink.c: Created sink 2 "kavro_clicks_marker" with',
               '(   7.700|   0.000) I: [pulseaudio] sink.c: Created sink 3 "kavro_clicks_marker" with']
        (work / "pulse.log").write_text("\n".join(log) + "\n")
        done = subprocess.run(["/usr/bin/python3", str(ANALYSIS), str(RATE), str(work / "tracks.json"),
                               str(work / "actions.log"), str(work / "pulse.log"), "a=%s" % (work / "a.raw"),
                               "b=%s" % (work / "b.raw")], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class ClicksAnalysis(unittest.TestCase):
    def test_the_clean_run_passes_and_every_planted_fault_fails_it(self):
        a, b = clean()
        t = np.arange(len(b)) / RATE
        low = 0.5 * np.sin(2 * np.pi * 400 * (t - 1.0))
        restarted = b.copy()
        after = (t >= 6.0) & (t < 7.0)
        restarted[after] = low[after] * np.clip((t[after] - 6.0) / 0.01, 0, 1)
        loud_pause = b.copy()
        during = (t >= 4.99) & (t < 6.01)
        loud_pause[during] = 0.5 * np.sin(2 * np.pi * 400 * (t[during] - 1.0))
        hole = b.copy()
        hole[int(3.5 * RATE):int(3.52 * RATE)] = 0
        # Cuts a fifth of a period past a zero crossing, near the tone's peak.
        cut = int(3.0005 * RATE)
        a_hard = np.where((t >= 1.0) & (np.arange(len(a)) < cut), low, 0)
        b_hard = b.copy()
        b_hard[int(3.0 * RATE):cut] = 0
        b_hard[cut:int(3.0 * RATE) + FADE] = low[cut:int(3.0 * RATE) + FADE]
        cases = [
            ("clean", a, b, None),
            ("the pause never fell silent", a, loud_pause, "missing silence on b"),
            ("the old device stopped mid-wave", a_hard, b, "edge on a"),
            ("the new device started mid-wave", a, b_hard, "edge on b"),
            ("a hole while b plays", a, hole, "gap on b"),
            ("the mix restarted after the pause", a, restarted, "mix on b"),
        ]
        for name, ra, rb, fault in cases:
            with self.subTest(name):
                code, report = run(ra, rb, actions())
                if fault is None:
                    self.assertEqual(code, 0, report)
                else:
                    self.assertEqual(code, 1, report)
                    self.assertIn("FAULT: " + fault, report)

    def test_a_pause_just_after_a_switch_there_and_back_claims_its_own_silence(self):
        # a plays from 1 s, the output visits b from 3.6 s to 4.2 s, then a pauses from 5 s to 6 s:
        # the silence a kept while b played is near the pause too, but it is no pause of a's.
        seconds = 10.0
        low, a_gain = tone(400, 0.5, 1.0, 3.6, seconds)
        a_gain[int(4.2 * RATE):int(5.0 * RATE)] = 1.0
        a_gain[int(6.0 * RATE):int(8.6 * RATE)] = 1.0
        for at, down in ((1.0, False), (3.6, True), (4.2, False), (5.0, True), (6.0, False), (8.6, True)):
            a_gain = ramp(a_gain, at, down)
        _, b_gain = tone(400, 0.5, 3.6, 4.2, seconds)
        b_gain = ramp(ramp(b_gain, 3.6, False), 4.2, True)

        def action(t, name, **more):
            return dict({"t": t + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                   action(0.9, "double-click row", sounds=True),
                   action(3.55, "output", output="b"),
                   action(4.15, "output", output="a"),
                   action(4.9, "pause", quiet=True),
                   action(5.9, "resume", sounds=True),
                   action(8.5, "pause", quiet=True),
                   {"marker": [SERVER + 7.6, SERVER + 7.8]}]
        code, report = run(low * a_gain, low * b_gain, entries)
        self.assertEqual(code, 0, report)

    def test_a_switch_soon_after_a_pause_leaves_where_the_sound_left_at_the_switch(self):
        # a plays from 1 s, pauses from 3 s to 4 s, and the output moves to b at 5.2 s, 2.2 s after
        # the pause: the end of sound on a that the switch made is the one at 5.2 s, not the pause's.
        seconds = 8.0
        low, a_gain = tone(400, 0.5, 1.0, 3.0, seconds)
        a_gain[int(4.0 * RATE):int(5.2 * RATE)] = 1.0
        for at, down in ((1.0, False), (3.0, True), (4.0, False), (5.2, True)):
            a_gain = ramp(a_gain, at, down)
        _, b_gain = tone(400, 0.5, 5.2, 7.0, seconds)
        b_gain = ramp(ramp(b_gain, 5.2, False), 7.0, True)

        def action(t, name, **more):
            return dict({"t": t + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                   action(0.9, "double-click row", sounds=True),
                   action(2.9, "pause", quiet=True),
                   action(3.9, "resume", sounds=True),
                   action(5.1, "output", output="b"),
                   action(6.9, "pause", quiet=True),
                   {"marker": [SERVER + 7.6, SERVER + 7.8]}]
        code, report = run(low * a_gain, low * b_gain, entries)
        self.assertEqual(code, 0, report)

if __name__ == '__main__':
    unittest.main()
