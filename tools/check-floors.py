#!/usr/bin/env python3
"""Fails when a file includes a header from above its floor.

Modules: a module includes only the modules its kavro_module(...) call links (and what those
link). Folders: a module with folders lists its floors once, lowest first, in its CMakeLists.txt:

    set(KAVRO_FLOORS
      "Support"
      "Theme Chrome"      # folders sharing a line share a floor and include none of each other
      "Shell")
    set(KAVRO_FLOOR_EXCEPTIONS
      "Theme/Palette.cpp: Shell")

A file includes headers of its own folder and of lower floors; an exception names one file and
the higher folders it may reach. Every folder must be on a floor, every exception must still be
needed, and no two folders may reach each other through the includes (an exception that closes a
loop fails too). Usage: check-floors.py [SOURCE_ROOT]. Prints one line per fault, file:line first.
"""

import pathlib
import re
import shlex
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def cmake_call(text, head):
    """The arguments of the first call `head(...)` in text (head a regex), comments dropped, or None."""
    match = re.search(r'(?m)^\s*' + head, text)
    if not match:
        return None
    body, depth, quoted = [], 1, False
    i = match.end()
    while i < len(text):
        c = text[i]
        if c == '"':
            quoted = not quoted
        elif c == '#' and not quoted:
            end = text.find('\n', i)
            i = len(text) if end < 0 else end
            continue
        elif c == '(' and not quoted:
            depth += 1
        elif c == ')' and not quoted:
            depth -= 1
            if depth == 0:
                return shlex.split(''.join(body))
        body.append(c)
        i += 1
    raise SystemExit(f'unclosed {head}(')


class Module:
    def __init__(self, root, name):
        self.name = name
        self.dir = root / name
        text = (self.dir / 'CMakeLists.txt').read_text()
        self.links = set(cmake_call(text, r'kavro_module\s*\(')[1:])
        self.floor_of = {}   # folder -> index of its line
        self.exceptions = {}  # relative file -> folders it may reach
        self.errors = []
        cmake = f'{name}/CMakeLists.txt'
        floors = cmake_call(text, r'set\s*\(\s*KAVRO_FLOORS\b')
        self.floored = floors is not None
        for index, line in enumerate(floors or []):
            for folder in line.split():
                if folder in self.floor_of:
                    self.errors.append(f'{cmake}: {folder} is on two floors')
                self.floor_of[folder] = index
        for entry in cmake_call(text, r'set\s*\(\s*KAVRO_FLOOR_EXCEPTIONS\b') or []:
            path, _, folders = entry.partition(':')
            self.exceptions[path.strip()] = set(folders.split())
        if not self.floored:
            folders = [p.name for p in self.dir.iterdir() if p.is_dir()]
            if folders:
                self.errors.append(f'{cmake}: folders {", ".join(sorted(folders))} but no KAVRO_FLOORS')
        else:
            for p in sorted(self.dir.iterdir()):
                if p.is_dir() and p.name not in self.floor_of:
                    self.errors.append(f'{cmake}: folder {p.name} is on no floor of KAVRO_FLOORS')


def folder_loops(edges):
    """The groups of two or more folders that each reach every other one (Tarjan's components)."""
    index, low, stack, on_stack, loops = {}, {}, [], set(), []

    def visit(folder):
        index[folder] = low[folder] = len(index)
        stack.append(folder)
        on_stack.add(folder)
        for other in sorted(edges.get(folder, ())):
            if other not in index:
                visit(other)
                low[folder] = min(low[folder], low[other])
            elif other in on_stack:
                low[folder] = min(low[folder], index[other])
        if low[folder] == index[folder]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == folder:
                    break
            if len(group) > 1:
                loops.append(group)

    for folder in sorted(edges):
        if folder not in index:
            visit(folder)
    return loops


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    names = [p.parent.name for p in sorted(root.glob('*/CMakeLists.txt'))
             if 'kavro_module(' in p.read_text()]
    modules = {name: Module(root, name) for name in names}

    def reach(name, seen=None):
        seen = set() if seen is None else seen
        for link in modules[name].links & modules.keys():
            if link not in seen:
                seen.add(link)
                reach(link, seen)
        return seen

    errors = []
    for module in modules.values():
        errors += module.errors
        allowed = reach(module.name)
        used_exceptions = set()
        edges = {}  # folder -> {folder it includes: the first file:line that does}
        for path in sorted(module.dir.rglob('*')):
            if path.suffix not in ('.h', '.cpp') or not path.is_file():
                continue
            rel = path.relative_to(module.dir).as_posix()
            shown = f'{module.name}/{rel}'
            folder = rel.split('/')[0] if '/' in rel else None
            if module.floored and folder is None:
                errors.append(f'{shown}: lies in no folder, so on no floor')
                continue
            for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                parts = match.group(1).split('/')
                target = parts[0]
                where = f'{shown}:{number}'
                if target in modules and target != module.name:
                    if target not in allowed:
                        errors.append(f'{where}: module {module.name} includes {target}, which it does not link '
                                      f'({match.group(1)})')
                    continue
                if target != module.name or not module.floored:
                    continue
                other = parts[1] if len(parts) > 2 else None
                if other == folder:
                    continue
                edges.setdefault(folder, {}).setdefault(other, where)
                if other not in module.floor_of:
                    errors.append(f'{where}: includes {match.group(1)}, which is on no floor')
                    continue
                mine, theirs = module.floor_of[folder], module.floor_of[other]
                if theirs < mine:
                    continue
                if other in module.exceptions.get(rel, ()):
                    used_exceptions.add((rel, other))
                    continue
                relation = 'shares its floor' if theirs == mine else 'is on a higher floor'
                errors.append(f'{where}: {folder} includes {match.group(1)}; {other} {relation} '
                              f'(floors in {module.name}/CMakeLists.txt)')
        for group in folder_loops(edges):
            # The steps that climb are the ones that close the loop.
            steps = '; '.join(f'{a} -> {b} at {edges[a][b]}' for a in sorted(group)
                              for b in sorted(edges[a].keys() & group)
                              if module.floor_of.get(b, -1) >= module.floor_of.get(a, -1))
            errors.append(f'{module.name}/CMakeLists.txt: folders {", ".join(sorted(group))} reach each other '
                          f'through their includes, closed by {steps}')
        for rel, folders in module.exceptions.items():
            for other in sorted(folders):
                if (rel, other) not in used_exceptions:
                    errors.append(f'{module.name}/CMakeLists.txt: the exception for {rel} reaching {other} '
                                  'is no longer needed')

    for error in errors:
        print(error)
    if errors:
        print(f'{len(errors)} fault(s) against the floors')
        return 1
    print(f'floors hold in {", ".join(modules)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
