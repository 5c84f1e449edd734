#!/usr/bin/python3
"""Reads the rows of the running Kavro's showing track table through the accessibility bus (AT-SPI).

Usage: track-table-reader.py rows APP COUNT COLUMN...   waits until a showing table has every COLUMN
                                                        (by its header's name) and COUNT rows (N+: at
                                                        least N, as a paging table loads them), then
                                                        prints each row's cells of those columns,
                                                        tab-separated, in table order, once none
                                                        is busy (a row still being read)
       track-table-reader.py cell APP ROW COLUMN        prints "X Y", the centre of the cell in row
                                                        ROW (from 0) and COLUMN of the showing table
Exits 1 with the reason (what the tables showed) when none does within a minute.
"""
import functools
import sys

import pyatspi

import atspi_reader
from atspi_reader import application, fail, showing

poll = functools.partial(atspi_reader.poll, timeout=60)
walk = functools.partial(atspi_reader.walk, limit=40000)


def headers(table):
    return [table.getColumnHeader(c).name if table.getColumnHeader(c) else "" for c in range(table.nColumns)]


def tables(app):
    return [n.queryTable() for n in walk(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and showing(n))]


def cell(app, row, column):
    def find():
        for table in tables(app):
            names = headers(table)
            if column in names and table.nRows > row:
                return table.getAccessibleAt(row, names.index(column))
        return None

    found = poll("no showing table with a row %d and a column %s" % (row, column), find)
    print("%d %d" % atspi_reader.centre(found))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "cell":
        app = poll("no application named %r on the bus" % sys.argv[2], lambda: application(sys.argv[2]))
        return cell(app, int(sys.argv[3]), sys.argv[4])
    if len(sys.argv) < 5 or sys.argv[1] != "rows":
        sys.exit(__doc__)
    name, columns = sys.argv[2], sys.argv[4:]
    at_least = sys.argv[3].endswith("+")
    count = int(sys.argv[3].rstrip("+"))
    app = poll("no application named %r on the bus" % name, lambda: application(name))
    seen = []

    def ready():
        seen.clear()
        for table in tables(app):
            names = headers(table)
            seen.append("%d rows of %s" % (table.nRows, ", ".join(names)))
            if (table.nRows >= count if at_least else table.nRows == count) and all(c in names for c in columns):
                return table, [names.index(c) for c in columns]
        return None

    table, indices = poll("no showing table with %s rows and the columns %s" % (sys.argv[3], ", ".join(columns)), ready,
                          on_fail=lambda: print("tables: " + ("; ".join(seen) or "none")))
    for names in atspi_reader.settled_cells(table, range(table.nRows), indices, timeout=60):
        print("\t".join(names))


main()
