#!/usr/bin/python3
"""Drives the running Kavro through its transport as a listener would, while the sink is recorded:
fixed cases, then seeded random sequences of actions, each logged with its time.

Usage: transport-clicks-driver.py APP TRACKS LOG OUTPUTS SEED...
  APP     the application's name on the accessibility bus
  TRACKS  a JSON list of the album's tracks in play order: {"title", "hz", "seconds", "level"}
  LOG     where the actions go, one JSON object a line: {"t": monotonic seconds, "sequence",
          "action", "detail", "quiet": true when the player should fall silent from here until the
          next action with "sounds": true, "output": the sink an output switch moved it to}, and
          {"expect": "overlap", "t", "out", "in", "what"} where an overlap of those two tones
          should go on (after a pause or an output switch in it), {"expect": "whole", "t0", "t1",
          "tones", "what"} where those tones played through one after another by themselves, each
          to be heard at full level and none falling or rising at once; a first line {"marker": [t0, t1]}
          brackets the loading of the sink "kavro_clicks_marker", which the sound server logs with
          its own clock
  OUTPUTS the sinks and the names Settings lists them by: "SINK=NAME,SINK=NAME", the first where
          playback starts
  SEED    one random sequence per seed, after the fixed cases

With KAVRO_EDGE_SEED set, KAVRO_EDGE_COUNT actions (4 by default) follow the sequences, each drawn
from that seed's own stream of the kinds in KAVRO_EDGE_KINDS (comma-separated, all by default: EQ
once or twice, the EQ switched and then switched back or Next 3 to 30 ms later, an output switch dry or after the EQ, pause and resume, a seek, volume bursts, repeat
one, crossfade off, Next, Previous, a double click on another row or on the overlap's incoming one, the volume to 0 with the EQ
switched 3 to 30 ms later and the volume back 3 to 30 ms after that) and done where the position reads
an overlap's start or end (KAVRO_EDGE_WHICH: "start,end" by default) plus -0.6 to +0.3 s: the
moments of its first lines and of its hand-over; or ("gapless volume") volume bursts, or ("gapless
mute") the volume to 0 and back to 1 10 to 300 ms later, or ("gapless mute eq") the volume to 0,
"EQ enabled" switched 3 to 30 ms later and the volume back 3 to 30 ms after that, or ("gapless volume
eq") volume bursts with "EQ enabled" switched 3 to 30 ms after one of them, with the crossfade off
where the position reads a song's end plus -0.35 to +0.1 s (-0.1 to +0.25 s for the last two): a
gapless join.

The actions: Next and Previous (early: goes back; late: restarts) through playerctl; a seek by a
click on the now-playing bar's position bar and by "playerctl position"; "Play Next" from a row's
context menu, in an overlap and out of one; pause and resume, in an overlap and out of one; a
double click on another row; the volume; the Equalizer window's "EQ enabled", in an overlap (late in
one too, then a seek back) and out of one; repeat one ("playerctl loop Track") in an overlap and out
of one, through the song's wrap; Settings' "Crossfade between tracks"; the output moved to the other sink with Settings' "Select source", in an overlap
and out of one, dry and with the EQ on, and while paused; inside an overlap a seek back 1 s and a
seek past the outgoing song's end; the volume in an overlap; a track's natural end and the album's
end; a run of songs shorter than the crossfade played through by itself. Actions that need a long
overlap or a long song first play one that has it. Every wait is on a state the app reports
(playerctl, AT-SPI).
Exits 1 with the reason when the app does not do what an action asks.
"""
import json
import os
import random
import subprocess
import sys
import time

import pyatspi

import atspi_reader as at

PLAYER = ["playerctl", "--player=kavro"]
CROSSFADE_SECONDS = 5.0
# No overlap takes more than this share of either song, and it ends this long before the outgoing
# one (a quarter of a shorter overlap).
OVERLAP_SHARE = 1.0 / 3
OVERLAP_END_LEAD = 0.25


def end_lead(overlap):
    return min(OVERLAP_END_LEAD, overlap / 4)
# Overlaps at least this long hold the actions done inside them; songs this long the others.
LONG_OVERLAP = 3.0
LONG_SONG = 6.0
# What the edge cases draw from, done where the position reads an overlap's start or end.
EDGE_KINDS = ["eq", "eq twice", "output", "output eq", "pause", "seek", "volume", "repeat", "crossfade", "next",
              "previous", "jump", "jump in", "gapless volume", "gapless mute", "gapless mute eq", "mute eq",
              "gapless volume eq", "eq back", "eq next"]


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=20).stdout.strip()


def ctl(*args):
    return run(*PLAYER, *args)


def position():
    try:
        return float(ctl("position"))
    except ValueError:
        return -1.0


def wait(what, probe, timeout=30):
    found = within(probe, timeout)
    if not found:
        at.fail(what)
    return found


def within(probe, timeout):
    """The first truthy result of probe() within the time, else None."""
    deadline = time.monotonic() + timeout
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            return None
        time.sleep(0.03)


def retried(what, act, landed, attempts=4, patience=6, explain=None):
    """Does act() until landed() holds: a click the window missed on busy cores is made again."""
    for _ in range(attempts):
        act()
        found = within(landed, patience)
        if found:
            return found
    at.fail(what + (" (%s)" % explain() if explain else ""))


class Driver:
    def __init__(self, app_name, tracks, log, outputs):
        self.tracks = tracks
        self.log = log
        # The sinks and their names in Settings, and the one playing now.
        self.outputs = outputs
        self.output = outputs[0][0]
        self.sequence = ""
        self.app = at.poll("no application named %r on the accessibility bus" % app_name,
                           lambda: at.application(app_name), 60)
        self.main = wait("the main window never showed", lambda: self.window("^Kavro — "))
        self.crossfade = True
        self.equaliser = False
        self.paused = False
        # What the driver asked the queue to be (album indexes) and where it stands in it.
        self.queue = []
        self.at = 0

    # ---- the log ----

    def note(self, action, detail="", quiet=False, sounds=False, output=None, mute=False):
        entry = {"t": time.monotonic(), "sequence": self.sequence, "action": action, "detail": detail}
        if quiet:
            entry["quiet"] = True
        if mute:
            entry["mute"] = True
        if sounds:
            entry["sounds"] = True
        if output:
            entry["output"] = output
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()
        print("%8.3f  %-28s %-22s %s" % (entry["t"], self.sequence, action, detail), flush=True)
        return entry["t"]

    def expect_overlap(self, t, what, steady=False):
        """The overlap between what plays and what follows should go on from t, if enough of it is
        left to be read (the outgoing track's last 1.2 s hand over); steady: the sound never fell
        silent there (a seek)."""
        if self.is_last() or self.track()["seconds"] - position() < 1.2:
            return
        entry = {"expect": "overlap", "t": t, "out": self.track()["hz"], "in": self.tracks[self.queue[self.at + 1]]["hz"],
                 "what": what}
        if steady:
            entry["steady"] = True
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def mark_clock(self):
        before = time.monotonic()
        index = run("pactl", "load-module", "module-null-sink", "sink_name=kavro_clicks_marker")
        after = time.monotonic()
        run("pactl", "unload-module", index)
        self.log.write(json.dumps({"marker": [before, after]}) + "\n")

    # ---- windows and widgets ----

    @staticmethod
    def window(pattern):
        found = run("xdotool", "search", "--onlyvisible", "--name", pattern).split()
        return found[0] if found else None

    def top_level(self, name):
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is not None and child.name == name:
                return child
        return None

    def activate_main(self):
        run("xdotool", "windowactivate", "--sync", self.main)

    def click(self, x, y, button=1, repeat=1):
        run("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "--repeat", str(repeat),
            "--delay", "60", str(button))

    def open_songs(self):
        row = at.poll("no sidebar button named \"Songs\"", lambda: at.find(
            self.app, lambda n: n.name == "Songs" and n.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        action = row.queryAction()
        action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
        self.row_centre(self.tracks[0]["title"])

    def row_centre(self, title):
        """Where to click the title cell of the row holding the track, read anew (rows move)."""
        def cell():
            node = at.find(self.app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and at.showing(n))
            if not node:
                return None
            table = node.queryTable()
            columns = [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]
            for r in range(table.nRows):
                found = table.getAccessibleAt(r, columns.index("Title"))
                # The focused cell reads as its whole row ("1, Tone 1 (400 Hz), …"), the others as their text.
                if found.name == title or ", " + title + ", " in ", " + found.name + ", ":
                    return found
            return None
        x, y, width, height = at.extents(at.poll("Songs shows no row holding %r" % title, cell))
        return x + min(width // 2, 60), y + height // 2

    def open_settings_and_equaliser(self):
        self.activate_main()
        run("xdotool", "key", "--clearmodifiers", "ctrl+comma")
        settings = at.poll("Ctrl+, opened no Settings window", lambda: self.top_level("Kavro Settings"))
        pane = at.poll("Settings has no Playback tab", lambda: at.find(
            settings, lambda n: n.name == "Playback" and n.getRole() == pyatspi.ROLE_PAGE_TAB and at.showing(n)))
        self.click(*at.centre(pane))

        # The switch is named by the label beside it.
        self.crossfade_switch = at.poll("Settings' Playback pane shows no crossfade switch", lambda: at.find(
            settings, lambda n: n.name == "Crossfade between tracks" and n.getRole() == pyatspi.ROLE_CHECK_BOX
            and at.showing(n)))
        self.settings = settings
        # Tall enough for the pane's "Audio output" section below the crossfade's.
        run("xdotool", "windowsize", wait("the Settings window is not mapped", lambda: self.window("^Kavro Settings$")),
            "900", "1060")
        # The picker is named by its row's title, or reads as the device it shows beside its label.
        def source_picker():
            named = at.find(settings, lambda n: n.name == "Select source" and n.getRole() == pyatspi.ROLE_COMBO_BOX
                            and at.showing(n))
            if named:
                return named
            labels = at.walk(settings, lambda n: n.name == "Select source" and n.getRole() == pyatspi.ROLE_LABEL
                             and at.showing(n))
            if not labels:
                return None
            _, ly, _, lh = at.extents(labels[0])
            return next((n for n in at.walk(settings, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX and at.showing(n))
                         if ly <= at.extents(n)[1] + at.extents(n)[3] // 2 <= ly + lh), None)
        self.source_picker = at.poll("Settings' Playback pane shows no \"Select source\" list", source_picker)
        opener = at.poll("Settings shows no \"Open Parametric EQ…\"", lambda: at.find(
            settings, lambda n: n.name == "Open Parametric EQ…" and at.showing(n)))
        opener.queryAction().doAction(0)
        equaliser = at.poll("no Equalizer window opened", lambda: self.top_level("Equalizer"))
        self.eq_switch = at.poll("the Equalizer window shows no \"EQ enabled\"", lambda: at.find(
            equaliser, lambda n: n.name == "EQ enabled" and n.getRole() == pyatspi.ROLE_CHECK_BOX))
        # Beside the main window, so clicks on its rows and bar land on it.
        for name in ("^Kavro Settings$", "^Equalizer$"):
            win = wait("the %s window is not mapped" % name, lambda: self.window(name))
            run("xdotool", "windowmove", win, "1320", "0" if "Settings" in name else "480")
        self.crossfade = self.checked(self.crossfade_switch)
        self.equaliser = self.checked(self.eq_switch)
        self.activate_main()

    @staticmethod
    def checked(node):
        return node.getState().contains(pyatspi.STATE_CHECKED)

    def toggle(self, node, want):
        node.queryAction().doAction(0)
        wait("a switch did not turn %s" % ("on" if want else "off"), lambda: self.checked(node) == want, 10)

    # ---- what plays ----

    def title(self):
        return ctl("metadata", "xesam:title")

    def index(self):
        """The album index of the track the queue stands at."""
        return self.queue[self.at] if self.queue else -1

    def track(self):
        return self.tracks[max(self.index(), 0)]

    def is_last(self):
        return self.at >= len(self.queue) - 1

    def overlap(self, index=None):
        """The overlap from the album track at index (the current one) into the one after it."""
        if index is None:
            if self.is_last():
                return 0.0
            here, after = self.index(), self.queue[self.at + 1]
        else:
            here, after = index, index + 1
        if after >= len(self.tracks):
            return 0.0
        return min(CROSSFADE_SECONDS, OVERLAP_SHARE * self.tracks[here]["seconds"],
                   OVERLAP_SHARE * self.tracks[after]["seconds"])

    def long_overlaps(self):
        return [i for i in range(len(self.tracks) - 1) if self.overlap(i) >= LONG_OVERLAP]

    def follow(self, near=None):
        """Finds the place in the queue of what plays, nearest where it was expected (tracks also
        begin by themselves: a short one's end in an overlap); one the queue does not hold starts
        a queue of its own, which the driver knows nothing after."""
        playing = self.title()
        near = self.at if near is None else near
        places = [i for i, a in enumerate(self.queue) if self.tracks[a]["title"] == playing]
        if places:
            self.at = min(places, key=lambda i: (abs(i - near), i < near))
        else:
            titles = [t["title"] for t in self.tracks]
            self.queue, self.at = ([titles.index(playing)] if playing in titles else []), 0

    def where(self):
        """What plays and where, to tell when it moves on."""
        return self.title(), position()

    def moved_to(self, at, what, before, timeout=30):
        """Waits until playback moved on from where it was before the command (to the place
        expected, or one a track that began by itself left), and finds where the queue stands."""
        title, seconds = before
        wait("%s: playback did not move on from %r" % (what, title),
             lambda: self.title() != title or position() < seconds - 0.5, timeout)
        self.follow(at)

    def playing(self):
        return ctl("status") == "Playing"

    def wait_position(self, test, what, timeout=30):
        wait(what, lambda: test(position()), timeout)

    def hold(self, seconds):
        """Lets it play; a queue that runs out meanwhile ends as an album does, and is played again."""
        deadline = time.monotonic() + seconds
        # Looked at once even for no time: hold(0) is how an action first learns the queue ran out.
        while True:
            status = self.ended_by_itself()
            if status:
                self.note("album end", "the queue ran out (%s)" % status, quiet=True)
                time.sleep(0.5)
                self.double_click(random.randrange(len(self.tracks) - 1), sounds=True)
                return
            if time.monotonic() >= deadline:
                return
            time.sleep(0.05)

    def ended_by_itself(self):
        """The status read when playback stopped by itself, else None."""
        status = ctl("status")
        return status or "no status" if not self.paused and status != "Playing" else None

    # ---- actions ----

    def double_click(self, index, sounds=False):
        title = self.tracks[index]["title"]
        self.note("double-click row", title, sounds=sounds)

        def double_click():
            self.activate_main()
            self.click(*self.row_centre(title), repeat=2)
        retried("a double click on %r did not play it" % title, double_click,
                lambda: self.title() == title and self.playing())
        self.wait_position(lambda p: p > 0.05, "%r never moved on" % title)
        # Songs plays its rows from the one double-clicked.
        self.queue, self.at = list(range(len(self.tracks))), index

    def next(self):
        if self.is_last():
            return self.double_click(0)
        self.note("next", "from %r" % self.track()["title"])
        before = self.where()
        ctl("next")
        self.moved_to(self.at + 1, "Next", before)

    def seek(self, seconds, how="position"):
        if how == "bar":
            bar = at.poll("the now-playing bar shows no position bar", lambda: at.find(
                self.app, lambda n: n.name == "Playback position" and n.getRole() == pyatspi.ROLE_SLIDER and at.showing(n)))
            x, y, width, height = at.extents(bar)
            fraction = seconds / self.track()["seconds"]
            self.note("seek bar", "%.2f s (%.0f %% of the bar)" % (seconds, 100 * fraction))

            def click():
                self.activate_main()
                self.click(int(x + fraction * width), y + height // 2)
            retried("a click on the position bar did not seek to %.2f s" % seconds, click,
                    lambda: abs(position() - seconds) < 1.0)
        else:
            self.note("seek position", "%.2f s" % seconds)
            ctl("position", "%.3f" % seconds)
            self.wait_position(lambda p: abs(p - seconds) < 1.0, "a seek to %.2f s did not land" % seconds)

    def previous_early(self):
        if self.at <= 0:
            self.double_click(random.randrange(1, len(self.tracks)))
        if position() > 2.0:
            self.seek(0.5)
        self.note("previous early", "from %r at %.2f s" % (self.track()["title"], position()))
        before = self.where()
        ctl("previous")
        self.moved_to(self.at - 1, "Previous within the first seconds", before)

    def previous_late(self):
        if position() < 3.5 or position() > self.track()["seconds"] - 2:
            self.seek(4.0)
        self.note("previous late", "restarts %r from %.2f s" % (self.title(), position()))
        ctl("previous")
        self.wait_position(lambda p: 0 <= p < 2.0, "Previous after 3 s did not restart the track")

    def play_next(self, in_overlap):
        if in_overlap:
            self.enter_overlap()
        else:
            # Out of an overlap indeed: one under way could hand over while the menu opens, and
            # the song would go in after the incoming one, not where the driver puts it.
            self.settle()
        following = self.queue[self.at + 1] if not self.is_last() else -1
        choice = random.choice([i for i in range(len(self.tracks)) if i not in (self.index(), following)])
        chosen = self.tracks[choice]["title"]

        def right_click():
            self.activate_main()
            self.click(*self.row_centre(chosen), button=3)
        retried("a right-click on %r opened no track menu" % chosen, right_click, lambda: self.window("^Track menu$"))

        def menu_item():
            return at.find(self.app, lambda n: n.name == "Play Next" and n.getRole() == pyatspi.ROLE_MENU_ITEM
                           and at.showing(n))
        self.note("play next", "%r%s" % (chosen, " during the overlap" if in_overlap else ""))
        before = self.where()
        retried("a click on the track menu's \"Play Next\" did not close it",
                lambda: self.click(*at.centre(at.poll("the track menu has no \"Play Next\"", menu_item))),
                lambda: not self.window("^Track menu$"))
        self.queue.insert(self.at + 1, choice)
        if in_overlap:
            # The track playing goes on; the one chosen follows it.
            self.moved_to(self.at + 1, "after Play Next during the overlap", before)

    def pause_and_resume(self, in_overlap=False):
        if in_overlap:
            self.enter_overlap()
        self.note("pause", "during the overlap" if in_overlap else "", quiet=True)
        self.paused = True
        ctl("pause")
        wait("pause did not pause", lambda: ctl("status") == "Paused")
        self.hold(random.uniform(0.7, 1.2))
        resumed = self.note("resume", sounds=True)
        ctl("play")
        wait("play did not resume", self.playing)
        self.paused = False
        if in_overlap:
            self.expect_overlap(resumed, "resume in an overlap")

    def settle(self):
        """An overlap that is under way hands over first: a seek meant for its outgoing song would
        land on the incoming one if the hand-over came in between."""
        self.follow()
        if self.is_last() or self.overlap() <= 0 or not self.playing():
            return
        length, overlap = self.track()["seconds"], self.overlap()
        title = self.title()
        if position() >= length - overlap - end_lead(overlap) - 0.3:
            wait("%r never handed over" % title, lambda: self.title() != title, 15)
            self.follow(self.at + 1)

    def long_overlap(self):
        """Crossfade on and a song whose overlap into the next is long playing: its length, the
        overlap, and where the overlap starts."""
        self.set_crossfade(True)
        self.settle()
        if self.overlap() < LONG_OVERLAP:
            self.double_click(random.choice(self.long_overlaps()))
        length, overlap = self.track()["seconds"], self.overlap()
        return length, overlap, length - overlap - end_lead(overlap)

    def enter_overlap(self, deep=False):
        """Plays on to well inside the overlap into the track that follows; deep: half way, where
        both songs are well heard (and a second back leaves them so)."""
        length, overlap, start = self.long_overlap()
        self.seek(start - 0.6)
        self.wait_position(lambda p: p >= start + (overlap / 2 if deep else 1.0), "the overlap window never came")

    def sink_inputs_on(self, sink):
        """How many playback streams the sound server has on the sink."""
        index = next((line.split("\t")[0] for line in run("pactl", "list", "short", "sinks").splitlines()
                      if line.split("\t")[1:2] == [sink]), None)
        return sum(1 for line in run("pactl", "list", "short", "sink-inputs").splitlines()
                   if line.split("\t")[1:2] == [index])

    def picker_shows(self, name):
        """Whether the collapsed "Select source" list shows the sink's name as its choice."""
        picker = self.source_picker
        if picker.getState().contains(pyatspi.STATE_EXPANDED):
            return False
        try:
            if picker.queryText().getText(0, -1) == name:
                return True
        except NotImplementedError:
            pass
        return any(n.name == name and n.getState().contains(pyatspi.STATE_SELECTED)
                   for n in at.walk(picker, lambda n: n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM)))

    def switch_output(self, in_overlap=False, paused=False):
        """Moves the output to the other sink by its name in Settings' "Select source"; paused: the
        player holds no stream to move, so the list's choice tells the move landed."""
        if in_overlap:
            self.enter_overlap()
        sink, name = next((s, n) for s, n in self.outputs if s != self.output)

        def item():
            return at.find(self.settings, lambda n: n.name == name and n.getRole() in (
                pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM) and at.showing(n))

        def choose():
            # The list's rows stand where the open list shows them once the picker reads expanded.
            self.click(*at.centre(self.source_picker))
            if within(lambda: self.source_picker.getState().contains(pyatspi.STATE_EXPANDED) and item(), 5):
                self.click(*at.centre(item()))
        switched = self.note("output", "to %s%s" % (name, " during the overlap" if in_overlap else " while paused"
                                                    if paused else ""), output=sink)

        def shown():
            items = at.walk(self.settings, lambda n: n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM))
            return "the list offers %s; the server's streams: %s" % (
                [(n.name, at.extents(n), n.getState().contains(pyatspi.STATE_VISIBLE)) for n in items], run("pactl", "list", "short", "sink-inputs").replace("\n", "; "))
        retried("choosing %r in \"Select source\" did not move the sound there" % name, choose,
                lambda: self.sink_inputs_on(sink) > 0 or (paused and self.picker_shows(name)), explain=shown)
        self.output = sink
        if in_overlap:
            self.expect_overlap(switched, "output to %s in an overlap" % name)

    def seek_in_overlap(self, by):
        """Seeks the outgoing song by some seconds inside its overlap: back stays inside it, forward
        lands past its end. Neither may replay the incoming song's opening or restart the mix."""
        self.enter_overlap(deep=True)
        length = self.track()["seconds"]
        target = position() + by
        sought = self.note("seek in an overlap", "%+.1f s to %.2f s" % (by, target))
        ctl("position", "%.3f" % target)
        if target < length:
            self.wait_position(lambda p: abs(p - target) < 1.0, "a seek to %.2f s in an overlap did not land" % target)
            self.expect_overlap(sought, "seek %+.1f s in an overlap" % by, steady=True)
        else:
            # Past the outgoing song's end: the incoming one plays on by itself.
            self.moved_to(self.at + 1, "a seek past the end in an overlap", (self.title(), -1.0))

    def equaliser_in_overlap(self, late=False):
        """Switches the EQ on or off inside an overlap: the overlap goes on where it stands.
        late: in the overlap's last second or so (the position read lags by up to half a second),
        then 0.47 s on a seek back inside it, which must move the outgoing song (an overlap begun
        again or handed over early would leave it to the other)."""
        on = not self.equaliser
        self.enter_overlap(deep=not late)
        title = self.title()
        if late:
            length, overlap = self.track()["seconds"], self.overlap()
            end = length - end_lead(overlap)
            self.wait_position(lambda p: p >= end - 1.4, "the overlap's last second never came")
        switched = self.note("EQ " + ("on" if on else "off"), "inside the overlap")
        self.toggle(self.eq_switch, on)
        self.equaliser = on
        self.expect_overlap(switched, "EQ %s in an overlap" % ("on" if on else "off"), steady=True)
        if late:
            time.sleep(max(0.0, switched + 0.47 - time.monotonic()))
            target = position() - 1.0
            sought = self.note("seek in an overlap", "-1.0 s to %.2f s, after the EQ" % target)
            ctl("position", "%.3f" % target)
            self.wait_position(lambda p: abs(p - target) < 1.0, "a seek to %.2f s in an overlap did not land" % target)
            if self.title() != title:
                at.fail("the seek meant for %r moved %r" % (title, self.title()))
            self.expect_overlap(sought, "seek -1.0 s in an overlap after the EQ", steady=True)

    def repeat_one(self, in_overlap=True):
        """Repeat one set inside an overlap (which gives way to the outgoing song) or far from one:
        the song wraps to its start without a gap. Far from one, the seek before it leaves the song's
        end off the sound card's blocks, where a wrap that waits for the main thread is heard."""
        if in_overlap:
            self.enter_overlap(deep=True)
        else:
            if self.track()["seconds"] < LONG_SONG:
                self.double_click(random.choice([i for i, t in enumerate(self.tracks) if t["seconds"] >= LONG_SONG]))
            self.seek(self.track()["seconds"] - 4.0 + random.uniform(0.001, 0.015))
        title = self.title()
        self.note("repeat one", "inside the overlap" if in_overlap else "")
        ctl("loop", "Track")
        wait("repeat one did not take", lambda: ctl("loop") == "Track", 10)
        wait("%r did not wrap to its start" % title, lambda: self.title() == title and 0.3 < position() < 2.0, 30)
        self.note("repeat off")
        ctl("loop", "None")
        wait("repeat did not go off", lambda: ctl("loop") == "None", 10)

    def volume_in_overlap(self):
        self.enter_overlap()
        self.volume(random.uniform(0.3, 1.0))

    def switch_while_paused(self):
        """Pauses, moves the output to the other sink while paused and resumes there."""
        self.note("pause", "then an output switch", quiet=True)
        self.paused = True
        ctl("pause")
        wait("pause did not pause", lambda: ctl("status") == "Paused")
        self.hold(random.uniform(0.3, 0.6))
        self.switch_output(paused=True)
        self.hold(random.uniform(0.3, 0.6))
        self.note("resume", "after a switch while paused", sounds=True)
        ctl("play")
        wait("play did not resume", self.playing)
        self.paused = False
        wait("the sound did not come to %s on resume" % self.output, lambda: self.sink_inputs_on(self.output) > 0, 10)

    def switch_output_with_equaliser(self, on):
        self.set_equaliser(on)
        self.hold(0.3)
        self.switch_output(in_overlap=True)

    def volume(self, level):
        self.note("volume", "%.2f" % level)
        ctl("volume", "%.2f" % level)
        wait("the volume did not take %.2f" % level, lambda: abs(float(ctl("volume") or -1) - level) < 0.02, 10)

    def set_equaliser(self, on):
        if self.equaliser == on:
            return
        self.note("EQ " + ("on" if on else "off"))
        self.toggle(self.eq_switch, on)
        self.equaliser = on

    def set_crossfade(self, on):
        if self.crossfade == on:
            return
        self.note("crossfade " + ("on" if on else "off"))
        self.toggle(self.crossfade_switch, on)
        self.crossfade = on

    def natural_end(self):
        if self.is_last():
            self.double_click(len(self.tracks) - 2)
        length = self.track()["seconds"]
        lead = self.overlap() + end_lead(self.overlap()) + 1.0 if self.crossfade else 1.5
        if lead < length - 0.5:
            self.seek(length - lead)
        self.note("natural end", "of %r%s" % (self.title(), " (crossfade)" if self.crossfade else ""))
        self.moved_to(self.at + 1, "at the end of %r" % self.track()["title"], self.where(), lead + 20)

    def album_end(self):
        # Played from its row, so nothing a Play Next added follows it.
        last = len(self.tracks) - 1
        self.double_click(last)
        self.seek(self.tracks[last]["seconds"] - 1.5)
        wait("the album never ended", lambda: ctl("status") != "Playing", 30)
        self.note("album end", quiet=True)
        self.paused = True
        self.hold(random.uniform(0.6, 1.0))
        self.paused = False
        self.double_click(random.randrange(len(self.tracks) - 1), sounds=True)

    def short_songs(self):
        """From near the end of a long song, the songs shorter than the crossfade after it play
        through by themselves into the next long one."""
        self.set_crossfade(True)
        starts = [i for i in range(len(self.tracks) - 2) if self.tracks[i]["seconds"] >= LONG_SONG
                  and self.tracks[i + 1]["seconds"] < CROSSFADE_SECONDS]
        first = random.choice(starts)
        last = next(i for i in range(first + 1, len(self.tracks)) if self.tracks[i]["seconds"] >= LONG_SONG)
        self.double_click(first)
        length = self.tracks[first]["seconds"]
        start = length - self.overlap(first) - end_lead(self.overlap(first))
        self.seek(start - 1.5)
        self.wait_position(lambda p: p >= start - 1.2,
                           "the seek near the end of %r did not land" % self.tracks[first]["title"])
        t0 = self.note("short songs", "from %r to %r by themselves" % (self.tracks[first]["title"],
                                                                        self.tracks[last]["title"]))
        settled = self.overlap(last - 1) + 1.0
        wait("the short songs did not play through into %r" % self.tracks[last]["title"],
             lambda: self.title() == self.tracks[last]["title"] and position() >= settled, 30)
        self.log.write(json.dumps({"expect": "whole", "t0": t0, "t1": time.monotonic(),
                                   "tones": [t["hz"] for t in self.tracks[first:last + 1]],
                                   "what": "short songs after %r" % self.tracks[first]["title"]}) + "\n")
        self.log.flush()
        self.queue, self.at = list(range(len(self.tracks))), last

    # ---- actions close to an overlap's edges ----

    def near_edge(self, which, jitter):
        """Plays into a long overlap and waits until the position reads its start or end plus jitter
        (or the song hands over first). Returns the outgoing title."""
        length, overlap, start = self.long_overlap()
        end = length - end_lead(overlap)
        point = (start if which == "start" else end) + jitter
        self.seek(min(point, length - 0.3) - 1.5)
        title = self.title()
        within(lambda: self.title() != title or position() >= point, 30)
        return title

    def volume_burst(self, rng, where, eq=False):
        changes = rng.randrange(3, 7)
        switch_after = rng.randrange(changes) if eq else -1
        for change in range(changes):
            level = rng.uniform(0.3, 1.0)
            self.note("volume", "%.2f at %s" % (level, where))
            ctl("volume", "%.2f" % level)
            if change == switch_after:
                # Among quick changes, so the switch lands while a glide runs.
                time.sleep(rng.uniform(0.003, 0.03))
                self.note("EQ " + ("off" if self.equaliser else "on"), "among volume changes at %s" % where)
                self.toggle(self.eq_switch, not self.equaliser)
                self.equaliser = not self.equaliser
            time.sleep(rng.uniform(0.03, 0.25))
        time.sleep(0.3)

    def gapless_volume(self, rng, mute=False, eq=False):
        """Volume bursts (or a mute and the volume back, maybe with the EQ switched between) with
        the crossfade off from where the position reads a long song's end plus jitter: the next
        song goes on from the level its frames had, rising from silence after a mute."""
        jitter = rng.uniform(-0.1, 0.25) if eq else rng.uniform(-0.35, 0.1)
        name = ("mute" if mute else "volume") + (" eq" if eq else "")
        self.sequence = "edge gapless %s %+.2f" % (name, jitter)
        self.follow()
        self.set_crossfade(False)
        if self.is_last() or self.track()["seconds"] < LONG_SONG:
            self.double_click(rng.choice(self.long_overlaps()))
        length = self.track()["seconds"]
        self.seek(length - 1.6)
        title = self.title()
        within(lambda: self.title() != title or position() >= length + jitter, 30)
        if eq and mute:
            # The switch lands while the mute may not have sounded yet, the volume back as soon.
            self.note("volume", "0.00 at the gapless join", mute=True)
            ctl("volume", "0")
            time.sleep(rng.uniform(0.003, 0.03))
            self.note("EQ " + ("off" if self.equaliser else "on"), "muted at the gapless join")
            self.toggle(self.eq_switch, not self.equaliser)
            self.equaliser = not self.equaliser
            time.sleep(rng.uniform(0.003, 0.03))
            self.note("volume", "1.00 at the gapless join")
            ctl("volume", "1")
            time.sleep(0.3)
        elif mute:
            # A silence the volume asks for: its ends glide, so they are no tone's own start or end.
            self.note("volume", "0.00 at the gapless join", mute=True)
            ctl("volume", "0")
            time.sleep(rng.uniform(0.01, 0.3))
            self.note("volume", "1.00 at the gapless join")
            ctl("volume", "1")
            time.sleep(0.3)
        else:
            self.volume_burst(rng, "the gapless join", eq=eq)
        self.follow()
        self.set_crossfade(True)
        self.hold(rng.uniform(1.0, 2.0))

    def edge_case(self, rng, kind):
        if kind.startswith("gapless "):
            return self.gapless_volume(rng, mute="mute" in kind, eq=kind.endswith(" eq"))
        which = rng.choice(os.environ.get("KAVRO_EDGE_WHICH", "start,end").split(","))
        jitter = rng.uniform(-0.6, 0.3)
        self.sequence = "edge %s at %s %+.2f" % (kind, which, jitter)
        self.follow()
        title = self.near_edge(which, jitter)
        if kind == "eq":
            self.note("EQ " + ("off" if self.equaliser else "on"), "at the overlap's %s" % which)
            self.toggle(self.eq_switch, not self.equaliser)
            self.equaliser = not self.equaliser
        elif kind == "eq twice":
            for _ in range(2):
                self.note("EQ " + ("off" if self.equaliser else "on"), "at the overlap's %s" % which)
                self.toggle(self.eq_switch, not self.equaliser)
                self.equaliser = not self.equaliser
                time.sleep(rng.uniform(0.05, 0.4))
        elif kind in ("eq back", "eq next"):
            # The second command lands before the path switched to may have played a block.
            self.note("EQ " + ("off" if self.equaliser else "on"), "at the overlap's %s" % which)
            self.toggle(self.eq_switch, not self.equaliser)
            self.equaliser = not self.equaliser
            time.sleep(rng.uniform(0.003, 0.03))
            if kind == "eq back":
                self.note("EQ " + ("off" if self.equaliser else "on"), "at once, at the overlap's %s" % which)
                self.toggle(self.eq_switch, not self.equaliser)
                self.equaliser = not self.equaliser
            else:
                self.note("next", "just after the EQ, at the overlap's %s" % which)
                ctl("next")
            time.sleep(0.8)
        elif kind == "output":
            self.switch_output()
        elif kind == "output eq":
            self.note("EQ " + ("off" if self.equaliser else "on"), "then an output switch")
            self.toggle(self.eq_switch, not self.equaliser)
            self.equaliser = not self.equaliser
            self.switch_output()
        elif kind == "pause":
            self.note("pause", "at the overlap's %s" % which, quiet=True)
            self.paused = True
            ctl("pause")
            wait("pause did not pause", lambda: ctl("status") == "Paused")
            time.sleep(rng.uniform(0.5, 1.0))
            self.note("resume", sounds=True)
            ctl("play")
            wait("play did not resume", self.playing)
            self.paused = False
        elif kind == "seek":
            target = rng.uniform(1.0, 4.0)
            self.note("seek position", "%.2f s at the overlap's %s" % (target, which))
            ctl("position", "%.3f" % target)
            time.sleep(0.8)
        elif kind == "volume":
            self.volume_burst(rng, "the overlap's %s" % which)
        elif kind == "mute eq":
            self.note("volume", "0.00 at the overlap's %s" % which, mute=True)
            ctl("volume", "0")
            time.sleep(rng.uniform(0.003, 0.03))
            self.note("EQ " + ("off" if self.equaliser else "on"), "muted at the overlap's %s" % which)
            self.toggle(self.eq_switch, not self.equaliser)
            self.equaliser = not self.equaliser
            time.sleep(rng.uniform(0.003, 0.03))
            self.note("volume", "1.00 at the overlap's %s" % which)
            ctl("volume", "1")
            time.sleep(0.5)
        elif kind == "repeat":
            self.note("repeat one", "at the overlap's %s" % which)
            ctl("loop", "Track")
            wait("repeat one did not take", lambda: ctl("loop") == "Track", 10)
            time.sleep(rng.uniform(0.5, 2.5))
            self.note("repeat off")
            ctl("loop", "None")
            wait("repeat did not go off", lambda: ctl("loop") == "None", 10)
        elif kind == "crossfade":
            self.note("crossfade off", "at the overlap's %s" % which)
            self.toggle(self.crossfade_switch, False)
            self.crossfade = False
            time.sleep(rng.uniform(0.3, 1.5))
            self.set_crossfade(True)
        elif kind == "next":
            self.note("next", "at the overlap's %s" % which)
            ctl("next")
            time.sleep(0.8)
        elif kind == "previous":
            self.note("previous", "at the overlap's %s" % which)
            ctl("previous")
            time.sleep(0.8)
        elif kind == "jump":
            # Neither song of the overlap: a song the transport starts afresh beside its fall.
            self.follow()
            self.double_click(rng.choice([i for i in range(len(self.tracks))
                                          if self.tracks[i]["title"] != title and i not in self.queue[self.at:self.at + 2]]))
        elif kind == "jump in":
            # The overlap's incoming song itself, started afresh beside the copy of it that falls.
            self.follow()
            if self.title() == title and not self.is_last():
                self.double_click(self.queue[self.at + 1])
        self.follow()
        self.hold(rng.uniform(1.0, 2.0))

    def edge_cases(self, seed, count):
        """Actions drawn at an overlap's start or end, from a stream of their own (the module's is
        seeded again with the seed too), after the sequences: theirs draw as before. They begin as
        a run of edge cases alone would, on the first song, dry, with the crossfade on, having
        sounded on both sinks."""
        rng = random.Random(seed)
        random.seed(seed)
        self.sequence = "edge %d: first sound" % seed
        self.set_crossfade(True)
        self.set_equaliser(False)
        self.double_click(0, sounds=True)
        self.hold(0.5)
        self.switch_output()
        self.hold(0.5)
        self.switch_output()
        self.hold(0.5)
        kinds = os.environ.get("KAVRO_EDGE_KINDS", ",".join(EDGE_KINDS)).split(",")
        for _ in range(count):
            self.edge_case(rng, rng.choice(kinds))

    # ---- the cases ----

    def fixed_cases(self):
        self.sequence = "fixed: EQ on/off, then a crossfade"
        self.set_crossfade(True)
        self.double_click(0, sounds=True)
        self.hold(0.5)
        self.set_equaliser(True)
        self.hold(0.6)
        self.set_equaliser(False)
        self.hold(0.6)
        self.natural_end()
        self.hold(1.0)

        self.sequence = "fixed: seeks"
        self.follow()
        self.seek(self.track()["seconds"] * 0.6, "bar")
        self.hold(0.6)
        self.seek(1.0)
        self.hold(0.6)

        self.sequence = "fixed: Previous restart"
        self.previous_late()
        self.hold(0.8)

        self.sequence = "fixed: Play Next in an overlap"
        self.follow()
        self.play_next(in_overlap=True)
        self.hold(1.0)

        self.sequence = "fixed: output switches"
        self.follow()
        self.switch_output()
        self.hold(0.8)
        self.follow()
        self.switch_output(in_overlap=True)
        self.hold(1.0)

        self.sequence = "fixed: output switch in an overlap with the EQ on"
        self.follow()
        self.set_equaliser(True)
        self.hold(0.4)
        self.switch_output(in_overlap=True)
        self.hold(1.0)
        self.set_equaliser(False)

        self.sequence = "fixed: the EQ in an overlap"
        self.follow()
        self.equaliser_in_overlap()
        self.hold(1.0)
        self.equaliser_in_overlap()
        self.hold(1.0)
        if self.equaliser:
            self.set_equaliser(False)
        self.follow()
        self.equaliser_in_overlap(late=True)
        self.hold(1.0)
        self.follow()
        self.equaliser_in_overlap(late=True)
        self.hold(1.0)
        self.set_equaliser(False)

        self.sequence = "fixed: repeat one"
        for on in (False, True):
            self.follow()
            self.set_equaliser(on)
            self.repeat_one(in_overlap=False)
            self.hold(0.5)
            self.follow()
            self.repeat_one()
            self.hold(0.5)
        self.set_equaliser(False)

        self.sequence = "fixed: pause in an overlap"
        self.follow()
        self.pause_and_resume(in_overlap=True)
        self.hold(1.0)

        self.sequence = "fixed: short songs in a crossfade"
        self.follow()
        self.short_songs()
        self.hold(0.5)

    def random_sequence(self, seed, length=12):
        self.sequence = "seed %d" % seed
        rng = random.Random(seed)
        random.seed(seed)
        actions = [
            ("next", self.next),
            ("previous early", self.previous_early),
            ("previous late", self.previous_late),
            ("seek bar", lambda: self.seek(rng.uniform(0.5, self.track()["seconds"] - 2.0), "bar")),
            ("seek position", lambda: self.seek(rng.uniform(0.3, self.track()["seconds"] - 1.5))),
            ("play next in an overlap", lambda: self.play_next(True)),
            ("play next", lambda: self.play_next(False)),
            ("pause and resume", self.pause_and_resume),
            ("pause and resume in an overlap", lambda: self.pause_and_resume(True)),
            ("output switch", self.switch_output),
            ("output switch in an overlap", lambda: self.switch_output(True)),
            ("output switch in an overlap, dry", lambda: self.switch_output_with_equaliser(False)),
            ("output switch in an overlap, EQ on", lambda: self.switch_output_with_equaliser(True)),
            ("seek back in an overlap", lambda: self.seek_in_overlap(-1.0)),
            ("volume in an overlap", self.volume_in_overlap),
            ("EQ on/off in an overlap", self.equaliser_in_overlap),
            ("repeat one", lambda: self.repeat_one(False)),
            ("repeat one in an overlap", self.repeat_one),
            ("pause, output switch, resume", self.switch_while_paused),
            ("seek past the end in an overlap", lambda: self.seek_in_overlap(3.0)),
            ("double-click another row", lambda: self.double_click(
                rng.choice([i for i in range(len(self.tracks)) if i != self.index()]))),
            ("volume", lambda: self.volume(rng.uniform(0.4, 1.0))),
            ("EQ on/off", lambda: self.set_equaliser(not self.equaliser)),
            ("crossfade on/off", lambda: self.set_crossfade(not self.crossfade)),
            ("natural end", self.natural_end),
            ("album end", self.album_end),
            ("short songs in a crossfade", self.short_songs),
        ]
        long_songs = [i for i, t in enumerate(self.tracks) if t["seconds"] >= LONG_SONG]
        for _ in range(length):
            name, action = rng.choice(actions)
            self.follow()
            if self.ended_by_itself():
                self.hold(0)
            # The seeks and skips are drawn within a song's length: a short one is left first.
            if self.track()["seconds"] < LONG_SONG and name != "short songs in a crossfade":
                self.double_click(rng.choice(long_songs))
            action()
            self.hold(rng.uniform(0.3, 0.8))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    with open(sys.argv[2]) as f:
        tracks = json.load(f)
    outputs = [tuple(pair.split("=", 1)) for pair in sys.argv[4].split(",")]
    seeds = [int(seed) for seed in sys.argv[5:]]
    with open(sys.argv[3], "w") as log:
        driver = Driver(sys.argv[1], tracks, log, outputs)
        driver.mark_clock()
        driver.open_songs()
        driver.open_settings_and_equaliser()
        driver.fixed_cases()
        for seed in seeds:
            driver.random_sequence(seed)
        edge_count = int(os.environ.get("KAVRO_EDGE_COUNT") or 4)
        if os.environ.get("KAVRO_EDGE_SEED") and edge_count > 0:
            driver.edge_cases(int(os.environ["KAVRO_EDGE_SEED"]), edge_count)
        driver.sequence = "end"
        driver.note("pause", quiet=True)
        ctl("pause")
        wait("the last pause did not pause", lambda: ctl("status") != "Playing")
        driver.mark_clock()


if __name__ == "__main__":
    main()
