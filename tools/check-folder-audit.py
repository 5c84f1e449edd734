#!/usr/bin/python3
"""Checks kavro-folder-audit end to end on a folder made by make-tag-fixtures.py --folder-audit
(three good files, one truncated, one file name with a tab and one with a line feed): the report
read with Python's csv reader (tab delimiter) has matching readOk and invalid counts, ids 1…n by
path, 14 fields on every PERTRACK line, 8 + failures + tracks + 4 × findings records, and no
BANNER, INVALID or PERTRACK line that a file name began. A folder that cannot be listed gives
exit status 1.

Usage: check-folder-audit.py KAVRO_FOLDER_AUDIT_BINARY
"""
import csv
import os
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    sys.exit("check-folder-audit: " + message)


def main(binary):
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(HERE, "make-tag-fixtures.py"), "--folder-audit", out], check=True)
        files = sorted((os.path.join(root, name) for root, _, names in os.walk(out) for name in names),
                       key=lambda path: [ord(c) for c in unicodedata.normalize("NFC", path)])
        truncated = [path for path in files if "Truncated" in path]
        readable = [path for path in files if path not in truncated]

        run = subprocess.run([binary, out], capture_output=True, check=False)
        if run.returncode != 0:
            fail("exit status %d: %s" % (run.returncode, run.stderr.decode()))
        text = run.stdout.decode("utf-8")

        # Records: every line, except that a DETAILBEGIN … DETAILEND block's detail (which may run
        # over several lines) counts as one.
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        records, in_detail = [], False
        for line in lines:
            if in_detail:
                if line.startswith("DETAILEND\t"):
                    records.append(line)
                    in_detail = False
                continue
            records.append(line)
            if line.startswith("DETAILBEGIN\t"):
                in_detail = True
                records.append("(detail)")
        rows = list(csv.reader(records, delimiter="\t", quoting=csv.QUOTE_NONE))
        banner = {row[1]: row[2:] for row in rows if row[0] == "BANNER"}
        invalid = [row for row in rows if row[0] == "INVALID"]
        tracks = [row for row in rows if row[0] == "PERTRACK"][1:]
        findings = [row for row in rows if row[0] == "FINDING"]

        if set(banner) != {"root", "audioFiles", "readOk", "invalid", "findings", "placeholderHOT", "note"}:
            fail("banner keys %s" % sorted(banner))
        if banner["audioFiles"] != [str(len(files))]:
            fail("audioFiles %s, files %d" % (banner["audioFiles"], len(files)))
        if banner["readOk"] != [str(len(readable))] or len(tracks) != len(readable):
            fail("readOk %s, PERTRACK lines %d, readable files %d" % (banner["readOk"], len(tracks), len(readable)))
        if banner["invalid"] != [str(len(truncated))] or len(invalid) != len(truncated):
            fail("invalid %s, INVALID lines %d" % (banner["invalid"], len(invalid)))
        if banner["findings"][0] != str(len(findings)):
            fail("findings %s, FINDING lines %d" % (banner["findings"], len(findings)))
        expected = 8 + len(invalid) + len(tracks) + 4 * len(findings)
        if len(records) != expected:
            fail("%d records, expected %d" % (len(records), expected))
        for row in [r for r in rows if r[0] == "PERTRACK"]:
            if len(row) != 14:
                fail("PERTRACK line with %d fields: %r" % (len(row), row))
        cleaned = lambda path: path.replace("\t", " ").replace("\n", "\u23ce")
        if [row[1] for row in tracks] != [str(i) for i in range(1, len(readable) + 1)]:
            fail("ids %s" % [row[1] for row in tracks])
        if [row[2] for row in tracks] != [cleaned(path) for path in readable]:
            fail("paths out of order: %s" % [row[2] for row in tracks])
        if [row[1] for row in invalid] != [cleaned(path) for path in truncated]:
            fail("INVALID paths %s" % [row[1] for row in invalid])
        # Only the records the audit wrote begin with a record word: a file name never does.
        for row in rows:
            if row[0] in ("BANNER", "INVALID", "PERTRACK") and len(row) > 1 and row[1] == "99":
                fail("a file name began a record: %r" % row)

        missing = subprocess.run([binary, os.path.join(out, "no such folder")], capture_output=True, check=False)
        if missing.returncode != 1 or missing.stdout:
            fail("a missing folder gave exit status %d and %d bytes" % (missing.returncode, len(missing.stdout)))
    print("check-folder-audit: %d tracks, %d invalid, %d findings" % (len(tracks), len(invalid), len(findings)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
