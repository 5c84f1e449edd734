#!/usr/bin/python3
"""Judges the recordings of the sinks made while tools/transport-clicks-driver.py drove the player
through an album of steady tones (one frequency a track, each starting and ending on a rising zero
crossing, all with the same slope there, so the album's own joins have no edge) and moved its
output between the sinks: any edge, and any silence while a track should sound, is the player's.

Usage: transport-clicks-analysis.py RATE TRACKS ACTIONS PULSE_LOG SINK=RAW...
  RATE       the recordings' sample rate
  TRACKS     the album as the driver read it: JSON list of {"title", "hz", "seconds", "level"}
  ACTIONS    the driver's log
  PULSE_LOG  the sound server's log at debug level with times: the driver's clock markers, when
             each recorder's stream began, when each playback stream was made and every underrun
             of a playback stream
  SINK=RAW   a sink and its monitor's recording: two channels of 32-bit float samples (native
             order) at RATE, the left judged, and the right too wherever it is not the left (the
             album is the same on both). The first sink is where playback starts; an action with
             "output": SINK moves it there, from when the player made its stream on that sink.

In 5 ms windows a least-squares fit of every tone gives each one's level. Each recording fails on:
  - an edge: a sample whose |second difference| exceeds twice the largest a tone heard in or next
    to its window has on its own (level x 2(1 - cos w)), wherever it is: a device that starts or
    stops mid-wave when the output moves there or away clicks as any cut does;
  - a gap: a near-silent run (|x| <= 0.001) over 1 ms while the sink is the output and a track
    should sound, except the one silence each pause or album end asks for (from its action to the
    next action that sounds again);
  - an asked silence that is not found on the sink that was the output then: a pause or an album
    end that never fell silent, its sound running on to the end of the recording too;
  - a dip: the tones' summed level under a tenth of what sounded just before for 20 ms or more,
    without falling silent (a song dropped while the other stays stuck low, or fading in again
    from nothing), away from the asked silences;
  - a hole: at an output switch while a track sounds, the new sink starting more than 0.05 s after
    the old one fell silent (both on the sound server's clock);
  - an overlap the driver expects to go on (after a pause in it, after an output switch in it)
    where, in the first half second the output sounds again, the incoming song is not heard beside
    the outgoing one at a level between theirs, or its share of the two is under 0.7 of what it
    was just before the sound left (the mix restarted: the outgoing song back at full level, the
    incoming one from its start); after a seek in it ("steady": nothing falls silent) the mix is
    read from where the seek moved the levels (the player acts on it a while after the action),
    and the incoming song must also keep a quarter of the level it had just before;
  - a run of songs played through by themselves ("whole") where one of them is never heard at
    full level (of the level the first had as the run began) for 0.1 s, or a level that falls or
    rises by a quarter of full within 10 ms (a song cut short, one that starts without its fade);
  - a double level: a tone over 1.3 times its full level for 20 ms or more (a song played by two
    readers at once).
The edge of a tone's own start from silence, or of its end into one, is allowed at the asked
silences, at the very first sound and at the last. Where the sound server logged that a stream ran
dry (an underrun: a machine too busy to run the player's output thread in time, not a fault of what
it renders), edges and gaps inside it are listed as the sink's, not failed. Each failure prints its
sink, its time in the recording, the sequence (fixed case or seed) and its actions up to it.
Exits 1 when any is found.
"""
import json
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
MIX_LOOK_SECONDS = (0.1, 0.6)  # where, after the output sounds again, an overlap's mix is read (s)
MIX_LOOK_SHORTEST = 0.1       # a seek's mix cut shorter than this by the next action is not read (s)
MIX_SHARE = (0.05, 0.95)       # the incoming song's share of the two levels, read there
STEADY_BEFORE_SECONDS = 0.4    # where the incoming song's level is read before a seek in an overlap (s)
STEADY_KEPT = 0.25             # the least share of that level it keeps after (a seek back 1 s of 2.5 keeps 0.6)
SHARE_KEPT = 0.7               # after a pause or a switch in an overlap, the least part of its share before the
                               # incoming song keeps: the mix only moves on, a restart falls back near nothing
SHARE_BEFORE_SECONDS = (0.45, 0.05)  # where, before the sound left, that share is read (s)
SEEK_JUMP = 0.08               # a seek in an overlap moves a tone's level by this share of full in a window or two
SEEK_LOOK_SECONDS = (-0.1, 1.5)  # where, from its action, the seek's jump is looked for (s)
SWITCH_HOLE_SECONDS = 0.05     # the most the new device may start after the old one fell silent (s), on the
                               # server's clock that ties the recordings together
DIP_SHARE = 0.1                # a dip: the tones' summed level under this share of what sounded just before
DIP_SECONDS = 0.02             # lasting this long or longer
DIP_REFERENCE_WINDOWS = (64, 4)  # the windows before whose median level is "just before"
DIP_LEAST = 0.05               # a level before (of full) below which nothing dips
DIP_EXCUSE_SECONDS = 0.05      # a dip this near an asked silence or the first or last sound is its fade
SKIP_FADE_SECONDS = (-0.2, 1.5)  # from a Next, where the track skipped to fades in from silence (s), and
                                 # the same from where the recording shows the track change it made
SKIP_LATE_SECONDS = 5.0          # the latest after its command a Next's track change is looked for (s)
SKIP_GAP_SECONDS = 0.005         # near a Next, the song skipped from falls over a join (5 ms) as the one
                                 # skipped to rises from silence along its fade-in: at a low volume the
                                 # two pass under the near-silence level together for up to this long
MUTE_CLAIM = (-0.5, 1.5)         # from a mute to the volume back, where its silence may lie (s)
WHOLE_FULL = 0.9                 # in a run played through, each song reaches this share of its full level
WHOLE_FULL_SECONDS = 0.1         # for this long at least
WHOLE_STEP = 0.25                # and no level moves by this share of full across two windows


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
    """The marker sinks' times, the underruns, when each recorder's stream began (by the source
    it records) and when each playback stream was made (by its sink), in server seconds."""
    stamp = re.compile(r"^\(\s*([0-9.]+)\|")
    markers, underruns, recordings, streams = [], [], {}, {}
    opened = None
    with open(path, errors="replace") as f:
        for line in f:
            m = stamp.match(line)
            if not m:
                continue
            t = float(m.group(1))
            created = re.search(r'Created output \d+ "parec" on (\S+)', line)
            playing = re.search(r'Created input \d+ ".*" on (\S+) with', line)
            if playing:
                streams.setdefault(playing.group(1), []).append(t)
            if re.search(r'Created sink \d+ "kavro_clicks_marker"', line):
                markers.append(t)
            elif created:
                recordings.setdefault(created.group(1), t)
            elif re.search(r"(Implicit|Actual) underrun of", line):
                opened = t if opened is None else opened
            elif "end of underrun" in line and opened is not None:
                underruns.append((opened, t))
                opened = None
    if opened is not None:
        underruns.append((opened, float("inf")))
    return markers, underruns, recordings, streams


def read_actions(path):
    markers, actions, expected = [], [], []
    with open(path) as f:
        for line in f:
            entry = json.loads(line)
            if "marker" in entry:
                markers.append(sum(entry["marker"]) / 2)
            elif "expect" in entry:
                expected.append(entry)
            else:
                actions.append(entry)
    return markers, actions, expected


def sounding(samples, rate):
    """The stretches of sound between silences as long as an asked one may be (seconds)."""
    quiet = np.abs(samples) <= QUIET
    loud = [(s, e) for s, e in runs(~quiet)]
    merged = []
    for s, e in loud:
        if merged and s - merged[-1][1] < QUIET_SHORTEST * rate:
            merged[-1] = (merged[-1][0], e)
        else:
            merged.append((s, e))
    return [(s / rate, e / rate) for s, e in merged]


def near(times, at):
    """The first of the times within the claim window around at, else None: the clocks of the
    driver and a recording meet only roughly (a busy machine's server loses time in its sinks)."""
    return next((t for t in times if at + QUIET_CLAIM[0] <= t <= at + QUIET_CLAIM[1]), None)


def named(a):
    return "%s %s" % (a["action"], a["detail"]) if a["detail"] else a["action"]


def sequence_at(actions, t):
    done = [a for a in actions if a["t"] <= t]
    return done[-1]["sequence"] if done else None


def context(actions, t):
    # The player's latency varies by a few tenths of a second: both actions around are named.
    done = [a for a in actions if a["t"] <= t]
    if not done:
        return "before the first action"
    sequence = sequence_at(actions, t)
    steps = [named(a) for a in actions if a["sequence"] == sequence and a["t"] <= t]
    following = next((a for a in actions if a["t"] > t), None)
    return "in %s, %.2f s after '%s'%s (its actions so far: %s)" % (
        sequence, t - done[-1]["t"], named(done[-1]),
        ", %.2f s before '%s'" % (following["t"] - t, named(following)) if following else "", "; ".join(steps))


class Recording:
    def __init__(self, sink, raw, rate, tracks, to_recording):
        self.sink, self.rate = sink, rate
        samples = np.fromfile(raw, dtype=np.float32)
        both = samples[:len(samples) // 2 * 2].reshape(-1, 2).astype(np.float64)
        self.samples = both[:, 0]
        # The album is the same on both channels: the right one is judged too wherever it differs.
        self.right = both[:, 1] if np.any(both[:, 1] != both[:, 0]) else None
        self.levels = None
        self.tones = [float(t["hz"]) for t in tracks]
        self.full = np.asarray([float(t["level"]) for t in tracks])
        self.to_recording = to_recording
        self.stretches = sounding(self.samples if self.right is None else np.maximum(
            np.abs(self.samples), np.abs(self.right)), rate)
        # Where an action's sound was found (recording seconds) and the action's time: a failure is
        # told by the actions around it on the clock these tie it to.
        self.anchors = []

    def seconds(self, driver_seconds):
        return driver_seconds + self.to_recording

    def driver_time(self, seconds):
        before = [(found, t) for found, t in self.anchors if found <= seconds]
        if not before:
            return seconds - self.to_recording
        found, t = max(before)
        return t + (seconds - found)

    def onset_near(self, driver_seconds, after=float("-inf")):
        """The first start of sound within the claim window, and after the given recording seconds
        (where the output last left this sink: a switch back soon after is a new start)."""
        return near([s for s, _ in self.stretches if s > after], self.seconds(driver_seconds))

    def end_near(self, driver_seconds, around=None, after=float("-inf")):
        """Of the ends within the claim window and after the given recording seconds (where the
        output came to this sink), the one closest to around (recording seconds; by default the
        action's own time): a pause a moment before a switch ended the sound too."""
        at = self.seconds(driver_seconds)
        ends = [e for _, e in self.stretches if at + QUIET_CLAIM[0] <= e <= at + QUIET_CLAIM[1] and e > after]
        target = at if around is None else around
        return min(ends, key=lambda e: abs(e - target)) if ends else None


def output_windows(actions, recordings, streams, faults):
    """Where each sink was the output, in its recording's seconds, read from the sound: a switch
    ends the sound on one sink and starts it on the other near the switch's time. Also which sink
    was the output at each action, by their order, and where the sound left the old sink at each
    switch (by the switch's index)."""
    order = list(recordings)
    windows = {sink: [] for sink in order}
    current = order[0]
    stretches = recordings[current].stretches
    since = stretches[0][0] if stretches else 0.0
    at_action, left_at = [], {}
    last_left = {}
    silent = True
    for i, action in enumerate(actions):
        target = action.get("output")
        if target and target != current:
            # The switch took effect when the player made its stream on the new sink (the driver
            # notes the switch before it opens the list and picks the sink): later times are told
            # from there.
            took = next((t for t in streams.get(target, []) if action["t"] <= t <= action["t"] + QUIET_CLAIM[1]),
                        action["t"])
            # The old sink falls silent where the new one starts, tens of ms apart.
            came = recordings[target].onset_near(action["t"], last_left.get(target, float("-inf")))
            left = recordings[current].end_near(action["t"], came, since)
            if left is None:
                faults.append((current, "switch", recordings[current].seconds(action["t"]),
                               "the sound did not leave it at '%s'" % named(action), took))
                left = recordings[current].seconds(action["t"])
            if came is None:
                faults.append((target, "switch", recordings[target].seconds(action["t"]),
                               "'%s' never sounded there" % named(action), took))
            elif not silent:
                # Both recordings on the server's clock: nothing may sound in between.
                hole = (came - recordings[target].to_recording) - (left - recordings[current].to_recording)
                if hole > SWITCH_HOLE_SECONDS:
                    faults.append((target, "hole", came, "the sound left %s %.2f s before it came here at '%s'"
                                   % (current, hole, named(action)), took))
            windows[current].append((since, left))
            left_at[i] = (current, left)
            last_left[current] = left
            # While paused nothing sounds at the switch: the sound found next is the resume's, so
            # it tells no time of the switch.
            if not silent:
                recordings[current].anchors.append((left, took))
                if came is not None:
                    recordings[target].anchors.append((came, took))
            current, since = target, came if came is not None else float("inf")
        if action.get("quiet"):
            silent = True
        elif action.get("sounds"):
            silent = False
        at_action.append(current)
    windows[current].append((since, float("inf")))
    return windows, at_action, left_at


def judge(rec, right, actions, at_action, windows, left_at, started_here, ends_here, underruns, faults, sinks_own):
    """Appends to faults and sinks_own what one channel of the recording shows; returns its summary
    line."""
    rate = rec.rate
    samples = rec.right if right else rec.samples
    where = rec.sink + (" (right channel)" if right else "")
    if not rec.stretches:
        return "%s: no sound recorded" % where
    first, last = int(round(rec.stretches[0][0] * rate)), int(round(rec.stretches[-1][1] * rate)) - 1
    levels, size = tone_levels(samples, rate, rec.tones)
    if not right:
        rec.levels, rec.size = levels, size
    omegas = 2 * np.pi * np.asarray(rec.tones) / rate

    def in_underrun(seconds):
        return any(a - UNDERRUN_MARGIN <= seconds <= b + UNDERRUN_MARGIN for a, b in underruns)

    def judged(seconds):
        return any(a <= seconds < b for a, b in windows)

    # Where a switch took the output away, by the switch's index: a pause's silence that a switch
    # while paused then kept starts there.
    switched_away = {left: j for j, (sink, left) in left_at.items() if sink == rec.sink}

    # The silences asked for while the sink was the output: from each quiet action to the next that sounds.
    asked = []
    for i, action in enumerate(actions):
        if action.get("quiet") and at_action[i] == rec.sink:
            after = next((a for a in actions[i + 1:] if a.get("sounds")), None)
            asked.append((i, action, after))

    quiet = np.abs(samples) <= QUIET
    silences = [(s, e) for s, e in runs(quiet) if s > first and e <= last and e - s > LONGEST_QUIET_SECONDS * rate]
    claimed = set()
    excused_edges = []
    found = 0
    for index, action, after in asked:
        begin = rec.seconds(action["t"])
        end = rec.seconds(after["t"]) if after else len(samples) / rate
        # The first silence long enough to be one asked for, starting near the action and lasting
        # until near the next that sounds; the last one may run to the end of the recording. Only
        # one begun while the sink was the output: the silence it kept while the sound was on the
        # other sink (a switch there and back just before a pause) is no pause of its own.
        candidates = [(s, e) for s, e in silences
                      if begin + QUIET_CLAIM[0] <= s / rate <= begin + QUIET_CLAIM[1] and (s, e) not in claimed
                      and (judged(s / rate) or switched_away.get(s / rate, -1) > index)
                      and e / rate >= min(end, len(samples) / rate) + QUIET_CLAIM[0] and e - s >= QUIET_SHORTEST * rate]
        if candidates:
            chosen = min(candidates)
            claimed.add(chosen)
            excused_edges.extend([chosen[0], chosen[1]])
            if not right:
                rec.anchors.append((chosen[0] / rate, action["t"]))
                if after:
                    # The driver notes an action before it acts: a double click through the list
                    # lands a good while after its note, so the sound coming back dates the note
                    # only where the clock so far would put it before the note.
                    back = chosen[1] / rate
                    rec.anchors.append((back, max(after["t"], rec.driver_time(back))))
            found += 1
        elif ((after is None or switched_away.get((last + 1) / rate, -1) > index)
              and begin + QUIET_CLAIM[0] <= last / rate <= begin + QUIET_CLAIM[1]
              # The sound that ends with the recording never fell silent.
              and len(samples) - (last + 1) >= QUIET_SHORTEST * rate):
            excused_edges.append(last + 1)
            found += 1
        else:
            faults.append((where, "missing silence", begin, "'%s' asked for a silence that never came" % named(action),
                           action["t"]))
    if started_here:
        excused_edges.append(first)
    if ends_here:
        excused_edges.append(last + 1)

    # A mute's silence is asked for, but the volume glides into and out of it: its ends are no
    # tone's own start or end, so their edges are judged as any other.
    mutes = []
    for i, action in enumerate(actions):
        if action.get("mute"):
            back = actions[i + 1]["t"] if i + 1 < len(actions) else action["t"]
            mutes.append((action["t"] + MUTE_CLAIM[0], back + MUTE_CLAIM[1]))

    def in_mute(driver_seconds):
        return any(a <= driver_seconds <= b for a, b in mutes)

    for s, e in silences:
        if (s, e) in claimed or not judged(s / rate) or in_mute(rec.driver_time(s / rate)):
            continue
        at = rec.driver_time(s / rate)
        if e - s <= SKIP_GAP_SECONDS * rate and any(
                a["action"] == "next" and a["t"] + SKIP_FADE_SECONDS[0] <= at <= a["t"] + SKIP_FADE_SECONDS[1]
                for a in actions):
            continue
        what = (where, "gap", s / rate, "%.1f ms of near silence" % (1000.0 * (e - s) / rate), rec.driver_time(s / rate))
        (sinks_own if in_underrun(s / rate) or in_underrun(e / rate) else faults).append(what)

    # Edges everywhere, against the loudest tone next to the window.
    heard = np.maximum(np.maximum(levels, np.roll(levels, 1, axis=0)), np.roll(levels, -1, axis=0))
    bound = 2 * np.max(heard * (2 * (1 - np.cos(omegas)))[None, :], axis=1) + FLOOR
    slope = ONSET_SLOPE * np.max(heard * np.sin(omegas)[None, :], axis=1) + FLOOR
    d2 = np.abs(samples[2:] - 2 * samples[1:-1] + samples[:-2])
    index = np.arange(1, len(samples) - 1)
    window = np.minimum(index // size, len(bound) - 1)
    allowed = bound[window].copy()
    for at in excused_edges:
        near_it = (index >= at - 2) & (index <= at + 1)
        allowed[near_it] = np.maximum(allowed[near_it], slope[window[near_it]])
    over = np.where(d2 > allowed)[0]
    ratios = d2 / allowed
    worst_at = int(np.argmax(ratios)) if len(ratios) else 0
    worst_ratio = float(ratios[worst_at]) if len(ratios) else 0.0
    # One finding per 5 ms of edges.
    reported = -10 ** 9
    for i in over:
        n = int(index[i])
        if n - reported < size:
            continue
        reported = n
        what = (where, "edge", n / rate, "|second difference| %.4f, %.0fx the %.4f a tone heard there allows"
                % (d2[i], d2[i] / bound[window[i]], bound[window[i]]), rec.driver_time(n / rate))
        (sinks_own if in_underrun(n / rate) else faults).append(what)

    # Dips: the tones' summed level falling far under what sounded just before, without the
    # silence a gap is (a song dropped while another stays stuck low, or fades in from nothing).
    total = np.sum(levels / rec.full[None, :], axis=1)
    back, skip = DIP_REFERENCE_WINDOWS
    reference = np.zeros_like(total)
    if len(total) > back:
        reference[back:] = np.median(np.lib.stride_tricks.sliding_window_view(total, back - skip)[:len(total) - back],
                                     axis=1)
    loud = np.zeros(len(total), dtype=bool)
    sized = samples[:len(total) * size].reshape(-1, size)
    loud[:] = np.max(np.abs(sized), axis=1) > QUIET
    low = (total < DIP_SHARE * reference) & (reference > DIP_LEAST) & loud
    excuses = [s for s, e in claimed] + [e for s, e in claimed] + [first, last]
    # Where the recording shows a Next's track change (the tone that leads another than before):
    # a main thread running late acts on the command a while after it was sent.
    dominant = np.argmax(levels / rec.full[None, :], axis=1)
    change_windows = [w for w in range(1, len(dominant)) if loud[w] and loud[w - 1] and dominant[w] != dominant[w - 1]]
    skip_changes = []
    for a in actions:
        if a["action"] != "next":
            continue
        since = (rec.seconds(a["t"]) + SKIP_FADE_SECONDS[0]) * rate / size
        until = (rec.seconds(a["t"]) + SKIP_LATE_SECONDS) * rate / size
        change = next((w for w in change_windows if since <= w <= until), None)
        # Or the silence the cut fell into, where the track skipped to rises from.
        rise = next((w for w in range(int(max(since, 1)), min(int(until), len(loud))) if loud[w] and not loud[w - 1]), None)
        for at_window in (change, rise):
            if at_window is not None:
                skip_changes.append(rec.driver_time(at_window * size / rate))
    dips = 0
    for s, e in runs(low):
        if (e - s) * size < DIP_SECONDS * rate or not judged(s * size / rate):
            continue
        if any(abs(s * size - x) <= DIP_EXCUSE_SECONDS * rate or abs(e * size - x) <= DIP_EXCUSE_SECONDS * rate
               for x in excuses):
            continue
        # With crossfade on, a Next fades the track it skips to in from silence.
        at = rec.driver_time(s * size / rate)
        if any(a["action"] == "next" and a["t"] + SKIP_FADE_SECONDS[0] <= at <= a["t"] + SKIP_FADE_SECONDS[1]
               for a in actions):
            continue
        if any(c + SKIP_FADE_SECONDS[0] <= at <= c + SKIP_FADE_SECONDS[1] for c in skip_changes) or in_mute(at):
            continue
        dips += 1
        what = (where, "dip", s * size / rate, "for %.0f ms the tones sounded at %.2f of their %.2f just before"
                % (1000.0 * (e - s) * size / rate, float(np.min(total[s:e])), float(reference[s])),
                rec.driver_time(s * size / rate))
        (sinks_own if in_underrun(s * size / rate) else faults).append(what)
    return ("%s: recorded %.1f s, sound from %.2f s to %.2f s; %d silences asked for, %d found; %d dips; largest "
            "edge %.2fx what the tones allow, at %.3f s"
            % (where, len(samples) / rate, first / rate, last / rate, len(asked), found, dips, worst_ratio,
               (worst_at + 1) / rate))


def judge_mixes(recordings, actions, at_action, expected, left_at, faults):
    """Overlaps that go on, read where the sound comes back on the sink that is the output against
    what sounded before it left; returns how many were read."""
    mixes = 0
    for e in expected:
        if e["expect"] != "overlap":
            continue
        index_at = max((i for i, a in enumerate(actions) if a["t"] <= e["t"]), default=None)
        if index_at is None:
            continue
        rec = recordings[at_action[index_at]]
        if rec.levels is None:
            continue
        levels, size, rate = rec.levels, rec.size, rec.rate
        out_i, in_i = rec.tones.index(float(e["out"])), rec.tones.index(float(e["in"]))

        def shares(r, a, b):
            lo, hi = max(int(a * rate) // size, 0), max(int(b * rate) // size, 1)
            out_level = np.median(r.levels[lo:hi, out_i]) / r.full[out_i]
            in_level = np.median(r.levels[lo:hi, in_i]) / r.full[in_i]
            return out_level, in_level, in_level / max(in_level + out_level, 1e-9)

        if e.get("steady"):
            # An overlap that never fell silent (a seek in it) is read where the seek moved the
            # levels: the player takes a while to act on it.
            since = rec.seconds(e["t"])
            # Not past the next action, whose own jump (a seek that undoes the overlap) is no
            # sign of this one; and a jump as large as it is for the level that sounds (the volume).
            following = next((a for a in actions if a["t"] > e["t"]), None)
            until = min(since + SEEK_LOOK_SECONDS[1], rec.seconds(following["t"]) if following else float("inf"))
            lo = max(int((since + SEEK_LOOK_SECONDS[0]) * rate) // size, 2)
            hi = min(int(until * rate) // size, len(levels))
            if hi > lo:
                span = levels[lo - 2:hi] / rec.full[None, :]
                jump = np.max(np.abs(span[2:] - span[:-2]), axis=1)
                sounding = float(np.median(np.sum(span[:2], axis=1)))
                moved = np.where(jump > SEEK_JUMP * min(max(sounding, 0.1), 1.0))[0]
                if len(moved):
                    since = (lo + int(moved[0])) * size / rate
            before = shares(rec, since - STEADY_BEFORE_SECONDS, since - 2 * size / rate)
        else:
            since = rec.onset_near(e["t"])
            # Before the silence of a pause on this sink, or before the sound left the old one.
            if index_at in left_at:
                old, left = left_at[index_at]
                before_rec = recordings[old]
            else:
                before_rec = rec
                ends = [b for _, b in rec.stretches if since is not None and b < since]
                left = ends[-1] if ends else None
            before = None
            if left is not None and before_rec.levels is not None:
                before = shares(before_rec, left - SHARE_BEFORE_SECONDS[0], left - SHARE_BEFORE_SECONDS[1])
        if since is None:
            faults.append((rec.sink, "mix", rec.seconds(e["t"]), "no sound came back after '%s'" % e["what"], e["t"]))
            continue
        look = (since + MIX_LOOK_SECONDS[0], since + MIX_LOOK_SECONDS[1])
        if e.get("steady"):
            # A seek's mix is read only until the next action: a pause soon after it is no sign of
            # this one.
            following = next((a for a in actions if a["t"] > e["t"]), None)
            if following:
                look = (look[0], min(look[1], rec.seconds(following["t"])))
            if look[1] - look[0] < MIX_LOOK_SHORTEST:
                continue
        out_level, in_level, share = shares(rec, *look)
        mixes += 1
        # A mix that restarted reads as the incoming song gone (or back near its start) where it
        # had been heard just before.
        dropped = False
        if e.get("steady"):
            dropped = in_level < STEADY_KEPT * before[1]
        elif before is not None:
            dropped = share < SHARE_KEPT * before[2]
        # An overlap that had already ended (or not begun) when the sound left has nothing to go on:
        # on a busy machine the driver's "during the overlap" can come as it ends.
        going = before is None or MIX_SHARE[0] <= before[2] <= MIX_SHARE[1]
        if dropped or (going and not MIX_SHARE[0] <= share <= MIX_SHARE[1]):
            was = " (before: %.2f and %.2f)" % before[:2] if before is not None else ""
            faults.append((rec.sink, "mix", since, "after '%s' the overlap did not go on: the outgoing song at %.2f, the "
                           "incoming one at %.2f of their levels%s" % (e["what"], out_level, in_level, was),
                           rec.driver_time(since)))
    return mixes


def judge_wholes(recordings, actions, at_action, expected, underruns, faults, sinks_own):
    """Runs of songs that played through by themselves: each heard at full level a while, and no
    level jumping; returns how many were read."""
    read = 0
    for e in expected:
        if e["expect"] != "whole":
            continue
        index_at = max((i for i, a in enumerate(actions) if a["t"] <= e["t0"]), default=None)
        if index_at is None:
            continue
        rec = recordings[at_action[index_at]]
        if rec.levels is None:
            continue
        size, rate = rec.size, rec.rate
        lo, hi = int(rec.seconds(e["t0"]) * rate) // size, min(int(rec.seconds(e["t1"]) * rate) // size, len(rec.levels))
        ks = [rec.tones.index(float(hz)) for hz in e["tones"]]
        if hi - lo < 40:
            continue
        span = rec.levels[lo:hi][:, ks] / rec.full[ks][None, :]
        # The volume the run plays at: the first song's steady level as it began.
        scale = float(np.median(span[:20, 0]))
        if scale <= 0.05:
            faults.append((rec.sink, "whole", lo * size / rate, "'%s' began silent" % e["what"], e["t0"]))
            continue
        span = span / scale
        read += 1
        for j, hz in enumerate(e["tones"]):
            longest = max((b - a for a, b in runs(span[:, j] >= WHOLE_FULL)), default=0)
            if longest * size < WHOLE_FULL_SECONDS * rate:
                faults.append((rec.sink, "whole", lo * size / rate, "in '%s' the %s Hz song was heard at full level "
                               "for %.0f ms at most, at %.2f of it at best" % (e["what"], hz, 1000.0 * longest * size / rate,
                                                                              float(np.max(span[:, j]))), e["t0"]))
        jump = np.abs(span[2:] - span[:-2])
        for w, j in zip(*np.where(jump > WHOLE_STEP)):
            at = (lo + int(w) + 1) * size / rate
            what = (rec.sink, "whole", at, "in '%s' the %s Hz song went from %.2f to %.2f of its level at once"
                    % (e["what"], e["tones"][j], float(span[w, j]), float(span[w + 2, j])), rec.driver_time(at))
            underrun = any(a - UNDERRUN_MARGIN <= at <= b + UNDERRUN_MARGIN for a, b in underruns.get(rec.sink, []))
            (sinks_own if underrun else faults).append(what)
            break
    return read


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    rate = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        tracks = json.load(f)
    driver_markers, actions, expected = read_actions(sys.argv[3])
    server_markers, underruns, began, streams = read_pulse_log(sys.argv[4])
    pairs = [a.split("=", 1) for a in sys.argv[5:]]
    if not server_markers or len(server_markers) != len(driver_markers):
        fail("the clock markers do not pair up (server %d, driver %d)" % (len(server_markers), len(driver_markers)))
    if not any(a.get("sounds") for a in actions):
        fail("the driver logged no action that starts playback")
    unknown = sorted({a["output"] for a in actions if a.get("output")} - {sink for sink, _ in pairs})
    if unknown:
        fail("the driver moved the output to sinks not recorded: %s" % ", ".join(unknown))
    # Times in a recording: the markers tie the server's clock to the driver's, and each recorder's
    # stream began at its first frame.
    server_to_driver = sum(d - s for s, d in zip(server_markers, driver_markers)) / len(server_markers)
    recordings = {}
    for sink, raw in pairs:
        if sink + ".monitor" not in began:
            fail("the sound server's log does not say when the recording of %s began" % sink)
        recordings[sink] = Recording(sink, raw, rate, tracks, -(began[sink + ".monitor"] + server_to_driver))
    faults, sinks_own, lines = [], [], []
    shifted_underruns = {}
    streams = {sink: [t + server_to_driver for t in times] for sink, times in streams.items()}
    windows, at_action, left_at = output_windows(actions, recordings, streams, faults)
    final = at_action[-1] if at_action else pairs[0][0]
    for sink, rec in recordings.items():
        shifted = [(a + server_to_driver + rec.to_recording, b + server_to_driver + rec.to_recording) for a, b in underruns]
        shifted_underruns[sink] = shifted
        for right in ([False] if rec.right is None else [False, True]):
            lines.append(judge(rec, right, actions, at_action, windows[sink], left_at, sink == pairs[0][0], sink == final, shifted,
                               faults, sinks_own))
    for sink, rec in recordings.items():
        levels = rec.levels if rec.levels is not None else tone_levels(rec.samples, rate, rec.tones)[0]
        over = levels > 1.3 * rec.full[None, :]
        for k in range(over.shape[1]):
            for s0, e0 in runs(over[:, k]):
                if e0 - s0 >= 4:
                    t = s0 * WINDOW_SECONDS
                    faults.append((sink, "double level", t, "%g Hz at %.2f of its full level for %.0f ms" % (
                        rec.tones[k], levels[s0:e0, k].max() / rec.full[k], (e0 - s0) * 5), rec.driver_time(t)))
    mixes = judge_mixes(recordings, actions, at_action, expected, left_at, faults)
    wholes = judge_wholes(recordings, actions, at_action, expected, shifted_underruns, faults, sinks_own)

    print("%d actions in %d sequences, %d output switches; %d underruns logged by the sound server"
          % (len(actions), len({a["sequence"] for a in actions}), sum(1 for a in actions if a.get("output")),
             len(underruns)))
    for line in lines:
        print(line)
    print("%d overlaps read going on; %d runs of short songs read whole" % (mixes, wholes))
    for sink, kind, seconds, detail, _ in sinks_own:
        print("the sink's: %s on %s at %.3f s (the server logged an underrun there): %s" % (kind, sink, seconds, detail))
    if faults:
        faults.sort(key=lambda f: f[4])
        for sink, kind, seconds, detail, t in faults[:12]:
            print("FAULT: %s on %s at %.3f s in its recording: %s; %s" % (kind, sink, seconds, detail, context(actions, t)))
        if len(faults) > 12:
            print("... and %d more" % (len(faults) - 12))
        sys.exit(1)


main()
