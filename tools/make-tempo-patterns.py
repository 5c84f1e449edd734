#!/usr/bin/python3
"""Makes drum patterns and no-beat signals of known tempo for the tempo check, from a seed: 30 s
mono 44.1 kHz WAV files of synthesised drums and instruments, played a little loose (each hit a
few ms off and its level varied, as a player's are). Patterns, at tempos drawn from 62-186 BPM
away from the ones the older checks use (60, 90, 120, 128, 174):
  backbeat          kick on 1 and 3, snare on 2 and 4
  backbeat-8ths     the same with 8th-note hats
  backbeat-16ths    the same with 16th-note hats
  ghost-8ths        8th hats and quiet ghost snares on some 16ths
  ghost-16ths       16th hats and ghost snares
  swing-16ths       16th hats swung (each second 16th late) at a ratio of 0.55-0.67, ghost snares
  waltz             3/4: a bass note on 1 and a chord on 2 and 3
  band              drums with 8th hats, a bass line in 8ths, chords on each bar and a melody
and the controls, with no beat: a steady tone, a slowly swelling pad of changing chords, and
noise through a slowly sweeping low-pass.

Usage: make-tempo-patterns.py SEED OUTDIR [PATTERN:BPM...]
Writes OUTDIR/s<SEED>-<pattern>-<bpm>.wav (a control's bpm is 0) and prints one line per file:
"<file name> <pattern> <bpm>". With PATTERN:BPM arguments it makes only those, at those tempos.
Same seed, same files.
"""
import os
import sys
import wave

import numpy as np

RATE = 44100
SECONDS = 30.0
BEAT_PATTERNS = ["backbeat", "backbeat-8ths", "backbeat-16ths", "ghost-8ths", "ghost-16ths", "swing-16ths",
                 "waltz", "band"]
CONTROLS = ["tone", "pad", "noise"]
TESTED = [60, 90, 120, 128, 174]


class Track:
    def __init__(self, rng):
        self.rng = rng
        self.out = np.zeros(int(RATE * SECONDS) + RATE)

    def add(self, at, sound, level):
        """Adds a sound at a time in seconds, a few ms early or late and up to 15 % softer."""
        at += self.rng.normal(0, 0.004)
        start = max(int(round(at * RATE)), 0)
        sound = sound[: max(len(self.out) - start, 0)]
        self.out[start: start + len(sound)] += level * self.rng.uniform(0.85, 1.0) * sound

    def samples(self):
        x = self.out[: int(RATE * SECONDS)]
        peak = np.abs(x).max()
        return x * (0.8 / peak) if peak > 0 else x


def decay(seconds, tau):
    return np.exp(-np.arange(int(RATE * seconds)) / (RATE * tau))


def one_pole_lowpass(x, hz):
    a = np.exp(-2 * np.pi * hz / RATE)
    y = np.empty_like(x)
    state = 0.0
    for i, v in enumerate(x):
        state = (1 - a) * v + a * state
        y[i] = state
    return y


def kick(rng):
    t = np.arange(int(RATE * 0.4)) / RATE
    top, bottom = rng.uniform(110, 160), rng.uniform(45, 60)
    hz = bottom + (top - bottom) * np.exp(-t / 0.03)
    return np.sin(2 * np.pi * np.cumsum(hz) / RATE) * decay(0.4, rng.uniform(0.1, 0.2))


def one_pole_highpass(x, hz):
    return x - one_pole_lowpass(x, hz)


def snare(rng):
    n = int(RATE * 0.4)
    t = np.arange(n) / RATE
    # The rattle between 1 and 7 kHz over a body of two drum modes.
    rattle = one_pole_lowpass(one_pole_highpass(rng.uniform(-1, 1, n), 1000), 7000)
    rattle = rattle / np.abs(rattle).max() * decay(0.4, rng.uniform(0.08, 0.15))
    hz = rng.uniform(170, 220)
    body = (np.sin(2 * np.pi * hz * t) + 0.5 * np.sin(2 * np.pi * 1.6 * hz * t)) * decay(0.4, rng.uniform(0.06, 0.1))
    return 0.8 * rattle + 0.6 * body


def hat(rng):
    n = int(RATE * 0.1)
    metal = one_pole_highpass(one_pole_highpass(rng.uniform(-1, 1, n), 5000), 5000)
    return metal / np.abs(metal).max() * decay(0.1, rng.uniform(0.015, 0.035))


def note(hz, seconds, tau, attack=0.004, partials=(1.0, 0.5, 0.25)):
    t = np.arange(int(RATE * seconds)) / RATE
    tone = sum(a * np.sin(2 * np.pi * hz * (k + 1) * t) for k, a in enumerate(partials))
    return tone * np.minimum(t / attack, 1) * np.exp(-t / tau)


def chord(root, seconds, tau, attack=0.006):
    return sum(note(root * r, seconds, tau, attack, (1.0, 0.3)) for r in (1, 1.26, 1.5)) / 3


def drums(track, bpm, hats, ghosts, swing=0.5, kick_level=1.0):
    rng = track.rng
    beat = 60.0 / bpm
    k, s, h = kick(rng), snare(rng), hat(rng)
    snare_level = rng.uniform(0.6, 1.0)
    hat_level = rng.uniform(0.15, 0.35)
    ghost_level = rng.uniform(0.12, 0.25) * snare_level
    ghost_steps = rng.choice([1, 3, 6, 7, 9, 11, 14, 15], size=3, replace=False)
    bar = 0
    while bar * 4 * beat < SECONDS:
        for step in range(16):
            within, sixteenth = divmod(step, 4)
            offset = {0: 0.0, 1: swing * 0.5, 2: 0.5, 3: 0.5 + swing * 0.5}[sixteenth]
            at = (bar * 4 + within + offset) * beat
            if step in (0, 8) or (step == 10 and bar % 2 == 1):
                track.add(at, k, kick_level)
            if step in (4, 12):
                track.add(at, s, snare_level)
            elif ghosts and step in ghost_steps:
                track.add(at, s, ghost_level)
            if hats == 8 and sixteenth in (0, 2) or hats == 16:
                track.add(at, h, hat_level * (1.0 if sixteenth in (0, 2) else 0.7))
        bar += 1


def waltz(track, bpm):
    rng = track.rng
    beat = 60.0 / bpm
    roots = [rng.choice([55.0, 61.7, 65.4, 73.4, 82.4]) for _ in range(4)]
    chord_level = rng.uniform(0.7, 1.0)
    bar = 0
    while bar * 3 * beat < SECONDS:
        root = roots[bar % 4]
        track.add(bar * 3 * beat, note(root, beat, 0.2), 1.0)
        for b in (1, 2):
            track.add((bar * 3 + b) * beat, chord(root * 4, beat, 0.15), chord_level)
        bar += 1


def band(track, bpm):
    rng = track.rng
    beat = 60.0 / bpm
    drums(track, bpm, 8, False, kick_level=0.8)
    roots = [rng.choice([41.2, 49.0, 55.0, 61.7, 65.4]) for _ in range(4)]
    scale = np.array([1, 1.122, 1.26, 1.335, 1.498, 1.682, 1.888, 2])
    # A bass riff in 8ths (1, 2 and, 3, 4 and the like), the same each bar over the changing roots.
    riff = [[0, 2, 4, 6], [0, 3, 4, 6], [0, 3, 4, 7], [0, 4, 5, 6], [0, 2, 3, 4, 6]][rng.integers(5)]
    bar = 0
    while bar * 4 * beat < SECONDS:
        root = roots[bar % 4]
        for eighth in range(8):
            at = (bar * 4 + eighth / 2) * beat
            if eighth in riff:
                track.add(at, note(root * (2 if eighth == 7 else 1), beat / 2, 0.15), 0.5)
            # The melody sings on most beats and some of the 8ths between.
            if rng.uniform() < (0.7 if eighth % 2 == 0 else 0.3):
                track.add(at, note(root * 8 * rng.choice(scale), beat, 0.25, 0.01, (1.0, 0.2)), 0.2)
        track.add(bar * 4 * beat, chord(root * 4, 4 * beat, 1.2, 0.02), 0.35)
        bar += 1


def tone(rng):
    t = np.arange(int(RATE * SECONDS)) / RATE
    hz = rng.uniform(80, 900)
    rate = rng.uniform(3, 6)
    # A slight vibrato: the frequency swings by 0.3 %.
    phase = 2 * np.pi * hz * t - 0.003 * hz / rate * np.cos(2 * np.pi * rate * t)
    return 0.5 * np.sin(phase) + 0.1 * np.sin(2 * phase)


def pad(rng):
    t = np.arange(int(RATE * SECONDS)) / RATE
    out = np.zeros_like(t)
    change = rng.uniform(4, 6)
    for i in range(int(SECONDS / change) + 1):
        root = rng.choice([110.0, 123.5, 130.8, 146.8, 164.8])
        # Each chord fades in over a second and out over the next one's fade-in.
        shape = np.clip((t - i * change) / 1.5 + 1, 0, 1) * np.clip(((i + 1) * change - t) / 1.5 + 1, 0, 1)
        for ratio in (1, 1.26, 1.5, 2):
            for detune in (0.998, 1.002):
                out += shape * np.sin(2 * np.pi * root * ratio * detune * t + rng.uniform(0, 6.28))
    swell = 0.75 + 0.25 * np.sin(2 * np.pi * rng.uniform(0.05, 0.15) * t)
    return out * swell


def noise(rng):
    n = int(RATE * SECONDS)
    t = np.arange(n) / RATE
    x = rng.normal(0, 1, n)
    # Two low-passes in a row whose cutoff sweeps slowly between 300 Hz and 3 kHz.
    cutoff = 300 * 10 ** (0.5 + 0.5 * np.sin(2 * np.pi * rng.uniform(0.03, 0.08) * t))
    a = np.exp(-2 * np.pi * cutoff / RATE)
    y = np.empty(n)
    s1 = s2 = 0.0
    for i in range(n):
        s1 = (1 - a[i]) * x[i] + a[i] * s1
        s2 = (1 - a[i]) * s1 + a[i] * s2
        y[i] = s2
    return y


def draw_tempo(rng):
    while True:
        bpm = round(float(rng.uniform(62, 186)), 1)
        if all(abs(bpm - t) > 2.5 for t in TESTED):
            return bpm


def make(rng, pattern, bpm):
    if pattern in CONTROLS:
        x = {"tone": tone, "pad": pad, "noise": noise}[pattern](rng)
        return x * (0.6 / np.abs(x).max())
    track = Track(rng)
    if pattern == "waltz":
        waltz(track, bpm)
    elif pattern == "band":
        band(track, bpm)
    elif pattern == "swing-16ths":
        drums(track, bpm, 16, True, swing=float(rng.uniform(0.55, 0.67)))
    else:
        hats = {"backbeat": 0, "backbeat-8ths": 8, "backbeat-16ths": 16, "ghost-8ths": 8, "ghost-16ths": 16}[pattern]
        drums(track, bpm, hats, pattern.startswith("ghost"))
    return track.samples()


def write_wav(path, x):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes((np.clip(x, -1, 1) * 32767).astype("<i2").tobytes())


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    seed, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    if sys.argv[3:]:
        cases = [(p, float(b)) for p, b in (a.split(":") for a in sys.argv[3:])]
    else:
        cases = [(p, draw_tempo(rng)) for p in BEAT_PATTERNS] + [(c, 0.0) for c in CONTROLS]
    for pattern, bpm in cases:
        # Each file from its own stream, so one case can be made again alone.
        case_rng = np.random.default_rng([seed, (BEAT_PATTERNS + CONTROLS).index(pattern), int(bpm * 10)])
        name = "s%d-%s-%g.wav" % (seed, pattern, bpm)
        write_wav(os.path.join(folder, name), make(case_rng, pattern, bpm))
        print(name, pattern, "%g" % bpm)


if __name__ == "__main__":
    main()
