#!/usr/bin/env python3
"""tools/check-floors.py over a small made-up source tree: every kind of fault is named with its
file and line, and what the floors allow passes."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / 'tools' / 'check-floors.py'

TREE = {
    'Low/CMakeLists.txt': '''
set(KAVRO_FLOORS
  Base
  "Left Right"   # one floor
  Top)
set(KAVRO_FLOOR_EXCEPTIONS
  "Base/Steps.cpp: Top"
  "Base/Unused.cpp: Right")
kavro_module(Low Qt6::Core)
''',
    'High/CMakeLists.txt': 'set(KAVRO_FLOORS Only)\nkavro_module(High Low Qt6::Widgets)\n',
    'Flat/CMakeLists.txt': 'kavro_module(Flat Qt6::Gui)\n',
    'Low/Base/Base.h': '#include <QString>\n',
    'Low/Base/Steps.cpp': '#include "Low/Base/Base.h"\n#include "Low/Top/Top.h"\n',
    'Low/Base/Unused.cpp': '#include "Low/Base/Base.h"\n',
    'Low/Left/Left.cpp': '#include "Low/Base/Base.h"\n#include "Low/Right/Right.h"\n',
    'Low/Right/Right.h': '#pragma once\n',
    'Low/Top/Top.h': '#include "Low/Left/Left.h"\n#  include "Low/Right/Right.h"\n',
    'Low/Top/Up.cpp': '\n\n#include "High/Only/Only.h"\n',
    'Low/Stray/Stray.h': '#pragma once\n',
    'Low/Loose.cpp': '#pragma once\n',
    'High/Only/Only.h': '#include "Low/Top/Top.h"\n#include "Flat/Flat.h"\n#include "High/Nowhere/X.h"\n',
    'Flat/Flat.h': '#include <QColor>\n',
}

EXPECTED = {
    'Low/CMakeLists.txt: folder Stray is on no floor of KAVRO_FLOORS',
    'Low/Loose.cpp: lies in no folder, so on no floor',
    'Low/Left/Left.cpp:2: Left includes Low/Right/Right.h; Right shares its floor (floors in Low/CMakeLists.txt)',
    'Low/Top/Up.cpp:3: module Low includes High, which it does not link (High/Only/Only.h)',
    'High/Only/Only.h:2: module High includes Flat, which it does not link (Flat/Flat.h)',
    'High/Only/Only.h:3: includes High/Nowhere/X.h, which is on no floor',
    'Low/CMakeLists.txt: the exception for Base/Unused.cpp reaching Right is no longer needed',
    # The allowed exception Base -> Top closes Base -> Top -> Left -> Base.
    'Low/CMakeLists.txt: folders Base, Left, Top reach each other through their includes, '
    'closed by Base -> Top at Low/Base/Steps.cpp:2',
}


class CheckFloorsTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = pathlib.Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)

    def test_every_fault_is_named_and_allowed_includes_pass(self):
        result = self.run_check(TREE)
        lines = set(result.stdout.splitlines()) - {f'{len(EXPECTED)} fault(s) against the floors'}
        self.assertEqual(result.returncode, 1)
        self.assertEqual(lines, EXPECTED)

    def test_a_clean_tree_passes(self):
        clean = {name: text for name, text in TREE.items()
                 if name not in ('Low/Stray/Stray.h', 'Low/Loose.cpp', 'Low/Left/Left.cpp', 'Low/Top/Up.cpp',
                                 'High/Only/Only.h')}
        clean['Low/Base/Unused.cpp'] = '#include "Low/Right/Right.h"\n'
        clean['High/Only/Only.h'] = '#include "Low/Top/Top.h"\n#include "High/Only/Other.h"\n'
        result = self.run_check(clean)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == '__main__':
    unittest.main()
