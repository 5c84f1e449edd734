#!/usr/bin/env python3
"""tools/resize-stress/stress-check.py over recorded runs of the sidebar, real-drag and corners
suites: every geometric FAIL fails the check, whichever line carries it; a FAIL of pacing alone
passes it."""

import pathlib
import subprocess
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / 'tools' / 'resize-stress' / 'stress-check.py'
FLAGS = ["collapseSidebar", "freezeTest", "stripChrome", "hideBrowseToolbar", "minimalShell", "detachSplitOnLive",
         "keepSplit", "sidebarSnapshot", "pinDetailWidth", "emptySplit", "clearSidebar", "freezeSidebar", "bareSidebar",
         "scrollBareSidebar", "sidebarCollapse", "hstackShell", "leanCells", "albumsDirect", "tight", "blank"]
H = '[BrowseGridResizeStress] '
SIDEBAR_OK = '[Sidebar] OK expand@0% sidebar=180ms grid=190ms lag=10ms frames=80 layouts=5x180 overflow=0 final lead=24.0 trail=24.0 hitches=0 maxGap=20ms mainBlocked=4ms'
COLLAPSE = '[Sidebar] FAIL collapse@0% sidebar=190ms grid=240ms lag=50ms frames=80 layouts=5x180→6x180 overflow=88 final lead=-174.0 trail=25.0 hitches=0 maxGap=20ms mainBlocked=4ms — '
DID_NOT_TRACK = H + 'FAIL — grid did not track the sidebar toggle (%d toggle(s))'
REALDRAG = '[RealDrag] FAIL right@50% key=Album 40 startMinY=400.0 frames=30 frameUp=172.0 frameDown=0.0 layoutSpan=0.0 contentDown=0.0 contentUp=172.0 maxStep=86.0 settle=0.0 — '
DRAG_VERDICT = H + 'FAIL — Albums scrolled on screen during real edge drag (1 scenario(s))'
PASS_LINE = H + 'slow.vertical.grow total=900ms steps=32 step p50=8.0 p95=12.0 max=20.0 hitch>16.7=1 hitch>33=0'


def begin(suite, steps):
    fields = 'hyp=baseline suite=%s steps=%d onBuiltin=true albumCap=off songsCap=off test4Layer=n/a detailBisect=full ' % (suite, steps)
    fields += ' '.join('%s=false' % f for f in FLAGS)
    return '0.1 resize.stress.begin %s base=1000x700 liveQuant=8 frame=100,60 1000x700 display=false' % fields


def live(suite, steps, verdict):
    return [begin(suite, steps), '0.2 resize.stress.verdict ' + verdict.split('] ', 1)[1], '0.3 resize.stress.end restored']


# (name, suite, steps, standard error, whether the check passes)
CASES = [
    ('sidebar toggles all OK', 'sidebar', 80, [SIDEBAR_OK, H + 'PASS — grid tracked sidebar collapse/expand'], True),
    ('sidebar gutters and band outside', 'sidebar', 80,
     [COLLAPSE + 'grid band outside the detail column in 88 frame(s); final gutters lead=-174.0 trail=25.0', SIDEBAR_OK, DID_NOT_TRACK % 1], False),
    ('sidebar did not toggle', 'sidebar', 80,
     ['[Sidebar] FAIL collapse@0% — sidebar did not toggle (detailMinX 199.0→199.0)', DID_NOT_TRACK % 1], False),
    ('sidebar without a scroll view', 'sidebar', 80, ['[Sidebar] FAIL collapse@50% — no grid scroll view', DID_NOT_TRACK % 1], False),
    ('sidebar counted failures without a step line', 'sidebar', 80, [SIDEBAR_OK, DID_NOT_TRACK % 1], False),
    ('sidebar settled late and hitched', 'sidebar', 80,
     [COLLAPSE + 'grid settled 50ms after the sidebar stopped; frame hitches=4 maxGap=61ms', SIDEBAR_OK, DID_NOT_TRACK % 1], True),
    ('sidebar hitches beside a gutter fault', 'sidebar', 80,
     [COLLAPSE + 'frame hitches=4 maxGap=61ms; final gutters lead=30.0 trail=24.0', DID_NOT_TRACK % 1], False),
    ('real drag anchor walked', 'realdrag', 80, [REALDRAG + 'anchor walked 172.0 > 113.5', DRAG_VERDICT], False),
    ('real drag content moved', 'realdrag', 80, [REALDRAG + 'rendered content moved (up=305.0 down=0.0 over 30 frames)', DRAG_VERDICT], False),
    ('section-jump packing', 'section-jump', 80, [PASS_LINE, H + 'FAIL — section-jump packing mismatches=2/6'], False),
    ('corners over budget', 'corners', 4, [PASS_LINE] * 4 + [H + 'FAIL — 1/4 sweeps over budget on favourites (corner bad=0); sliderChrome=n/a'], True),
    ('corners slow pace', 'corners', 4, [PASS_LINE] * 4 + [H + 'FAIL — even slow pace not snappy on favourites (2/4 sweeps); sliderChrome=n/a'], True),
    ('corners slider chrome', 'corners', 4, [PASS_LINE] * 4 + [H + 'FAIL — density slider chrome jumped (4 sweep(s))'], False),
    ('fast pace only, the verdict echoed by the grid', 'corners', 4,
     [PASS_LINE] * 4 + ['[AlbumGrid] t=7.2 main=true t=7.2 resize.stress.verdict hyp=baseline FAIL — only fast pace exceeds budget on albums (slow/medium OK); sliderChrome=PASS',
                        H + 'FAIL — only fast pace exceeds budget on albums (slow/medium OK); sliderChrome=PASS'], True),
    ('corners gutters', 'corners', 4, [PASS_LINE] * 4 + [H + 'FAIL — Albums side gutters wrong on screen (2 check(s))'], False),
]


class StressCheckVerdictsTest(unittest.TestCase):
    def run_check(self, suite, steps, err):
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            verdict = [l for l in err if l.startswith(H) and (' PASS — ' in l or ' FAIL — ' in l)][-1]
            (d / 'err').write_text('\n'.join(err) + '\n', encoding='utf-8')
            (d / 'live').write_text('\n'.join(live(suite, steps, verdict)) + '\n', encoding='utf-8')
            (d / 'frame').write_text('100 60 1000 700\n', encoding='utf-8')
            status = '0' if ' PASS — ' in verdict else '1'
            env = ['KAVRO_GRID_RESIZE_STRESS_STEPS=%d' % steps]
            return subprocess.run(['/usr/bin/python3', str(CHECK), suite, status, str(d / 'err'), str(d / 'live'), str(d / 'frame')] + env,
                                  capture_output=True, text=True)

    def test_geometry_fails_and_pacing_is_tolerated(self):
        for name, suite, steps, err, passes in CASES:
            with self.subTest(name):
                result = self.run_check(suite, steps, err)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)


if __name__ == '__main__':
    unittest.main()
