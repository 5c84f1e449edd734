#!/usr/bin/python3
"""Reads one resize stress run: its standard error, the live log lines it wrote, and the
frames the window manager gave the window. Checks the begin line's fields, the pass lines, exactly
one verdict and that last, the exit status against the verdict, and that the park report's frame=
is one of those frames. Then what the verdicts say: any FAIL of geometry (gutters, bands, anchors,
packing, a toggle that did not happen) fails the check; a FAIL of pacing alone (hitches, budgets,
settle times), which a busy machine on software rendering can cause, is reported and tolerated, as is
a real drag the screen had no room for ("[RealDrag] NOT RUN").

Usage: stress-check.py SUITE STATUS STDERR LIVE FRAME [VAR=VALUE...]
(FRAME: lines of x y width height, the frames from the window manager's ConfigureNotify and its frame extents)
"""
import re
import signal
import sys

# What only pacing can fail: a loaded machine drawing in software misses these, geometry it cannot.
PACING = ("frame hitches", "over budget", "grid settled ", "corner-only hitch on", "only fast pace exceeds budget",
          "even slow pace not snappy")
# Suite verdicts that only count failed steps: as geometric as the worst step line.
COUNTING = ("grid did not track the sidebar toggle", "Albums scrolled on screen during real edge drag",
            "Albums side gutters wrong on screen")

DEFAULT_STEPS = {"corners": 32, "full": 48}
PASSES = {"full": 20, "corners": 4, "section-jump": 1, "livemorph": 1, "sidebar": 0, "realdrag": 0}
SECTIONS = {"albums": "Albums", "favourites": "Favourites", "test": "Test", "test3": "Test3", "songs": "Songs"}
BISECT_MODES = ["full", "bare", "navstack", "noInsets", "noGeo", "test3direct", "test3fixed"]
FLAGS = ["collapseSidebar", "freezeTest", "stripChrome", "hideBrowseToolbar", "minimalShell", "detachSplitOnLive",
         "keepSplit", "sidebarSnapshot", "pinDetailWidth", "emptySplit", "clearSidebar", "freezeSidebar", "bareSidebar",
         "scrollBareSidebar", "sidebarCollapse", "hstackShell", "leanCells", "albumsDirect", "tight", "blank", "display"]


def fail(message):
    print("stress-check: " + message)
    sys.exit(1)


suite, status, err_path, live_path, frames_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
env = dict(arg.split("=", 1) for arg in sys.argv[6:])
err = open(err_path, encoding="utf-8", errors="replace").read().splitlines()
live = open(live_path, encoding="utf-8", errors="replace").read().splitlines()

# The begin line and its fields.
begins = [l for l in live if " resize.stress.begin " in l]
if len(begins) != 1:
    fail("%d begin lines in the live log" % len(begins))
begin = begins[0].split(" resize.stress.begin ", 1)[1]
fields = dict(re.findall(r"(\w+)=(\S+)", begin))
steps_var = env.get("KAVRO_GRID_RESIZE_STRESS_STEPS")
steps = int(steps_var) if steps_var and int(steps_var) >= 1 else DEFAULT_STEPS.get(suite, 80)
section = SECTIONS[env.get("KAVRO_GRID_RESIZE_STRESS_SECTION", "test")] if "KAVRO_GRID_RESIZE_STRESS_SECTION" in env else None
expected = {"hyp": "baseline", "suite": suite, "steps": str(steps), "onBuiltin": "true", "albumCap": "off", "songsCap": "off",
            "test4Layer": "n/a", "detailBisect": "full"}
# The bisect mode as the run reads it: trimmed, any case, anything else the full window.
bisect = env.get("KAVRO_GRID_RESIZE_STRESS_DETAIL_BISECT", "").strip()
expected["detailBisect"] = next((m for m in BISECT_MODES if m.lower() == bisect.lower()), "full")
for key, value in expected.items():
    if fields.get(key) != value:
        fail("begin line has %s=%s, not %s: %s" % (key, fields.get(key), value, begin))
if section and fields.get("section", section) != section:
    fail("begin line names the section %s, not %s: %s" % (fields.get("section"), section, begin))
for flag in FLAGS:
    if fields.get(flag) not in ("true", "false"):
        fail("begin line lacks the flag %s" % flag)
if not begin.endswith(" display=" + fields["display"]):
    fail("the begin line does not end with display=")
if not re.match(r"\d+x\d+$", fields.get("base", "")) or not fields.get("liveQuant", "").isdigit():
    fail("begin line base= or liveQuant= is malformed")

# The park report's frame against the frames the window manager gave the window.
frame = re.search(r" frame=(-?\d+),(-?\d+) (\d+)x(\d+) ", begin)
given = [tuple(int(n) for n in line.split()) for line in open(frames_path, encoding="utf-8") if len(line.split()) == 4]
if not frame or not given:
    fail("no frame= in the park report or no frame from the window manager")
reported = tuple(int(g) for g in frame.groups())
if not any(all(abs(a - b) <= 1 for a, b in zip(reported, g)) for g in given):
    fail("the park report says frame=%s, the window manager gave %s" % (reported, sorted(set(given))))

# The pass lines, and exactly one verdict, last.
harness = [l for l in err if l.startswith("[BrowseGridResizeStress] ")]
passes = [l for l in harness if re.match(r"\[BrowseGridResizeStress\] \S+ total=\d+ms steps=\d+ step p50=[\d.]+ p95=[\d.]+ max=[\d.]+ "
                                         r"hitch>16\.7=\d+ hitch>33=\d+$", l)]
verdicts = [l for l in harness if re.match(r"\[BrowseGridResizeStress\] (hyp=\S+ )?(PASS|FAIL) — ", l)]
ended_early = not any(" resize.stress.end restored" in l for l in live)
if len(passes) != (0 if ended_early else PASSES[suite]):
    fail("%d pass lines, not %d" % (len(passes), PASSES[suite]))
if ended_early and not verdicts:
    # The app ended mid-run without a word: a fatal signal, or a quit (SIGTERM and SIGINT end it with 0).
    signals = {int(s): s.name for s in signal.Signals}
    how = "signal " + signals[status - 128] if status - 128 in signals else "exit status %d" % status
    fail("the run ended before its verdict, with %s" % how)
if len(verdicts) != 1:
    fail("%d verdict lines: %s" % (len(verdicts), verdicts))
if harness[-1] != verdicts[0]:
    fail("the verdict is not the run's last line: %s" % harness[-1])
passed = " PASS — " in verdicts[0]
if status != (0 if passed else 1):
    fail("exit status %d for %s" % (status, verdicts[0]))
live_verdicts = [l for l in live if " resize.stress.verdict " in l]
if len(live_verdicts) != 1 or live_verdicts[0].split(" resize.stress.verdict ", 1)[1] not in verdicts[0]:
    fail("the live log's verdicts %s do not match %s" % (live_verdicts, verdicts[0]))
if passed and not any(" resize.stress.end restored" in l for l in live):
    fail("no resize.stress.end line after a full run")

# What the verdicts say. A step line's issues follow its " — ", joined by "; ".
# A sub-verdict that passed or did not apply ("sliderChrome=PASS", "=n/a") is no issue.
def pacing_only(line):
    issues = line.split(" — ", 1)[1].split("; ") if " — " in line else [line]
    issues = [i for i in issues if not re.fullmatch(r"\w+=(PASS|n/a)", i.strip())]
    return all(any(p in issue for p in PACING) for issue in issues)


# The album grid's live log echoes the verdict into standard error: it is the verdict, no step.
failed_steps = [l for l in err if re.search(r"\bFAIL\b", l) and l != verdicts[0] and " resize.stress.verdict " not in l]
geometric = [l for l in failed_steps if not pacing_only(l)]
if geometric:
    fail("%d geometric failure(s): %s" % (len(geometric), " | ".join(geometric)))
# A drag the screen had no room for did not run: reported, no failure.
for line in err:
    if line.startswith("[RealDrag] NOT RUN "):
        print("%s: not run: %s" % (suite, line.split(" NOT RUN ", 1)[1]))
verdict = verdicts[0].split(" — ", 1)[1]
if not passed:
    tolerated = any(p in verdict for p in PACING) or (any(verdict.startswith(c) for c in COUNTING) and failed_steps)
    if not tolerated:
        fail("the run failed on geometry: " + verdicts[0])
    print("%s: pacing only, tolerated: %s" % (suite, " | ".join(failed_steps) or verdict))
print("%s: %d pass line(s), exit %d, %s" % (suite, len(passes), status, verdicts[0].split("] ", 1)[1]))
