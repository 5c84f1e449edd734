#!/usr/bin/python3
"""tools/transport-clicks-analysis.py over two made recordings of a player moving its output from
one sink to the other, pausing and seeking inside an overlap: the clean run passes, and each fault
planted in it (an asked silence that never came, a device stopping or starting mid-wave at the
switch, a gap, a hole between the devices, a mix that restarts after a pause, a switch or a seek,
a dip to a low level, a fault on the right channel alone) fails it, named and dated from when the
sound moved."""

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


def run(a, b, entries, streams=(), b_right=None):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for name, x, right in (("a", a, a), ("b", b, b if b_right is None else b_right)):
            np.stack([x, right], axis=1).astype(np.float32).tofile(work / (name + ".raw"))
        (work / "tracks.json").write_text(json.dumps(TRACKS))
        (work / "actions.log").write_text("".join(json.dumps(e) + "\n" for e in entries))
        log = ['(   0.000|   0.000) I: [pulseaudio] source-output.c: Created output 0 "parec" on a.monitor with',
               '(   0.000|   0.000) I: [pulseaudio] source-output.c: Created output 1 "parec" on b.monitor with',
               '(   0.500|   0.000) I: [pulseaudio] sink.c: Created sink 2 "kavro_clicks_marker" with',
               '(   7.700|   0.000) I: [pulseaudio] sink.c: Created sink 3 "kavro_clicks_marker" with']
        log[2:2] = ['(%8.3f|   0.000) I: [pulseaudio] sink-input.c: Created input %d "QtmPulseStream-7-1" on %s with sample '
                    'spec float32le 2ch 8000Hz' % (at, n + 4, sink) for n, (at, sink) in enumerate(streams)]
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
        # The overlap begun again: the outgoing song back near full, the incoming one from its start.
        begun_again = b.copy()
        line = np.clip((t[after] - 6.0) / 4.0, 0, 1)
        begun_again[after] = np.clip((t[after] - 6.0) / 0.01, 0, 1) * (
            low[after] * (1 - line) + 0.4 * np.sin(2 * np.pi * 600 * (t[after] - 6.0)) * line)
        loud_pause = b.copy()
        during = (t >= 4.99) & (t < 6.01)
        loud_pause[during] = 0.5 * np.sin(2 * np.pi * 400 * (t[during] - 1.0))
        # The last pause, the album's end here, sounding on to the end of the recording.
        loud_end = b.copy()
        loud_end[t >= 6.99] = low[t >= 6.99]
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
            ("the last pause never fell silent", a, loud_end, "missing silence on b"),
            ("the old device stopped mid-wave", a_hard, b, "edge on a"),
            ("the new device started mid-wave", a, b_hard, "edge on b"),
            ("a hole while b plays", a, hole, "gap on b"),
            ("the mix restarted after the pause", a, restarted, "mix on b"),
            ("the overlap began again after the pause", a, begun_again, "mix on b"),
        ]
        for name, ra, rb, fault in cases:
            with self.subTest(name):
                code, report = run(ra, rb, actions())
                if fault is None:
                    self.assertEqual(code, 0, report)
                else:
                    self.assertEqual(code, 1, report)
                    self.assertIn("FAULT: " + fault, report)

    def test_an_overlap_carried_through_a_switch_and_a_seek(self):
        """The low tone fades into the high one from 3 s; the output moves to b inside the overlap
        (noted at 3.8 s, the player's stream on b made at 4 s, when the sound moves); the outgoing
        song is sought back 1 s (noted at 5 s, heard 0.45 s later); b pauses at 7 s for good."""
        seconds = 8.0
        t = np.arange(int(seconds * RATE)) / RATE
        seek = 5.45

        def player(share, low_level=None):
            low = 0.5 * np.sin(2 * np.pi * 400 * (t - 1.0)) * (1 - share if low_level is None else low_level)
            return low + 0.4 * np.sin(2 * np.pi * 600 * (t - 3.0)) * share

        def blend(before, after, at):
            # The player moves levels over 10 ms.
            w = np.clip((t - at) / 0.01, 0, 1)
            return before * (1 - w) + after * w

        share = blend(np.clip((t - 3.0) / 4.0, 0, 1), np.clip((t - 4.0) / 4.0, 0, 1), seek)

        def route(start, end):
            gain = np.zeros_like(t)
            gain[int(start * RATE):int(end * RATE)] = 1.0
            return ramp(ramp(gain, start, False), end, True)

        y = player(share)
        a, b = y * route(1.0, 4.0), y * route(4.0, 7.0)
        began_again = player(blend(share, np.clip((t - 4.0) / 4.0, 0, 1), 4.0)) * route(4.0, 7.0)
        seek_restarted = player(blend(share, np.zeros_like(t), seek)) * route(4.0, 7.0)
        dipped = player(blend(share, np.zeros_like(t), 6.0), blend(1 - share, 0.06 + 0 * t, 6.0))
        dipped = np.where(t < 6.2, dipped, player(blend(np.zeros_like(t), share, 6.2), blend(0.06 + 0 * t, 1 - share, 6.2)))
        dipped *= route(4.0, 7.0)
        right_gap = b.copy()
        right_gap[int(6.0 * RATE):int(6.01 * RATE)] = 0
        clicked = b.copy()
        clicked[int(4.5 * RATE)] += 0.3

        def action(at, name, **more):
            return dict({"t": at + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                   action(0.9, "double-click row", sounds=True),
                   action(3.8, "output", output="b"),
                   {"expect": "overlap", "t": 3.8 + SERVER, "out": 400, "in": 600, "what": "output to b in an overlap"},
                   action(4.45, "volume"),
                   action(5.0, "seek in an overlap"),
                   {"expect": "overlap", "t": 5.0 + SERVER, "out": 400, "in": 600, "what": "seek in an overlap",
                    "steady": True},
                   action(6.9, "pause", quiet=True),
                   {"marker": [SERVER + 7.6, SERVER + 7.8]}]
        # The overlap over before the switch (the low tone gone by 3.5 s): nothing to go on after it.
        over = player(np.clip((t - 3.0) / 0.5, 0, 1))
        cases = [
            ("carried on", a, b, None, None),
            ("the overlap was over before the switch", over * route(1.0, 4.0), over * route(4.0, 7.0), None, None),
            ("the overlap began again on the new device", a, began_again, None, "mix on b"),
            ("the seek restarted the mix", a, seek_restarted, None, "mix on b"),
            ("a hole between the devices", a, y * route(4.3, 7.0), None, "hole on b"),
            ("the tones dipped to a low level", a, dipped, None, "dip on b"),
            ("the right channel alone dropped out", a, b, right_gap, "gap on b (right channel)"),
            # Dated from when the stream on b was made, not from the note before the clicks on the list.
            ("a click after the switch", a, clicked, None, "edge on b at 4.500 s in its recording"),
        ]
        for name, ra, rb, right, fault in cases:
            with self.subTest(name):
                code, report = run(ra, rb, entries, streams=[(4.0, "b")], b_right=right)
                if fault is None:
                    self.assertEqual(code, 0, report)
                else:
                    self.assertEqual(code, 1, report)
                    self.assertIn("FAULT: " + fault, report)
                if rb is clicked:
                    self.assertIn("0.05 s after 'volume'", report)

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

    def test_a_switch_back_soon_after_the_sound_first_came_reads_where_it_came_back(self):
        # a plays from 1 s, the output visits b from 2 s to 3.3 s: a's own start at 1 s is near the
        # switch back too, but the sound came back to a at 3.3 s.
        seconds = 6.0
        low, a_gain = tone(400, 0.5, 1.0, 2.0, seconds)
        a_gain[int(3.3 * RATE):int(5.0 * RATE)] = 1.0
        for at, down in ((1.0, False), (2.0, True), (3.3, False), (5.0, True)):
            a_gain = ramp(a_gain, at, down)
        _, b_gain = tone(400, 0.5, 2.0, 3.3, seconds)
        b_gain = ramp(ramp(b_gain, 2.0, False), 3.3, True)

        def action(t, name, **more):
            return dict({"t": t + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                   action(0.9, "double-click row", sounds=True),
                   action(1.95, "output", output="b"),
                   action(3.25, "output", output="a"),
                   action(4.9, "pause", quiet=True),
                   {"marker": [SERVER + 7.6, SERVER + 7.8]}]
        code, report = run(low * a_gain, low * b_gain, entries)
        self.assertEqual(code, 0, report)

    def test_a_switch_while_paused_resumes_on_the_new_sink(self):
        # a plays from 1 s and pauses at 3 s; the output moves to b at 3.5 s; b resumes at 4 s.
        seconds = 6.0
        low, a_gain = tone(400, 0.5, 1.0, 3.0, seconds)
        a_gain = ramp(ramp(a_gain, 1.0, False), 3.0, True)
        _, b_gain = tone(400, 0.5, 4.0, 5.0, seconds)
        b_gain = ramp(ramp(b_gain, 4.0, False), 5.0, True)

        def action(t, name, **more):
            return dict({"t": t + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                   action(0.9, "double-click row", sounds=True),
                   action(2.9, "pause", quiet=True),
                   action(3.5, "output", output="b"),
                   action(3.9, "resume", sounds=True),
                   action(4.9, "pause", quiet=True),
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

    def test_a_double_click_that_lands_late_after_a_silence_leaves_the_next_dated_right(self):
        # a plays from 1 s and pauses at 3 s; a double click noted at 3.9 s lands and sounds at
        # 4.5 s; at 6 s the low tone is cut and the high one fades in from silence over 0.5 s,
        # the Next's skip when it is noted at 5.8 s, a dip when the only Next comes 1.2 s later.
        seconds = 8.5
        t = np.arange(int(seconds * RATE)) / RATE
        low, a_gain = tone(400, 0.5, 1.0, 3.0, seconds)
        a_gain[int(4.5 * RATE):int(6.0 * RATE)] = 1.0
        for at, down in ((1.0, False), (3.0, True), (4.5, False), (6.0, True)):
            a_gain = ramp(a_gain, at, down)
        fade_in = np.clip((t - 5.995) / 0.5, 0, 1) * (t < 7.5)
        high = 0.4 * np.sin(2 * np.pi * 600 * (t - 5.995)) * ramp(fade_in, 7.5, True)
        a = low * a_gain + high

        def action(at, name, **more):
            return dict({"t": at + SERVER, "sequence": "made", "action": name, "detail": ""}, **more)
        for noted, fault in ((5.8, None), (7.2, "dip on a")):
            with self.subTest(next_noted=noted):
                entries = [{"marker": [SERVER + 0.4, SERVER + 0.6]},
                           action(0.9, "double-click row", sounds=True),
                           action(2.9, "album end", quiet=True),
                           action(3.9, "double-click row", sounds=True),
                           action(noted, "next"),
                           action(7.4, "pause", quiet=True),
                           {"marker": [SERVER + 7.6, SERVER + 7.8]}]
                code, report = run(a, np.zeros_like(a), entries)
                if fault is None:
                    self.assertEqual(code, 0, report)
                else:
                    self.assertEqual(code, 1, report)
                    self.assertIn("FAULT: " + fault, report)


if __name__ == '__main__':
    unittest.main()
