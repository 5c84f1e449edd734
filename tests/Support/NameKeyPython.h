// Python as the tests' independent reader of how names group: str.casefold is Unicode's full default
// case fold, and the functions below trim blanks and invisible marks at the edges, fold blanks,
// widths, presentation selectors, the marks capitals do not write and (for
// albums) every mark as the library's keys are documented to, with nothing of Kavro's code. A script gets them ahead of its own lines.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavro::test {

// artist(t) and album(t) give a name's key; lower=True gives the lower-cased key instead of the fold.
inline const QString kNameKeyPython = QStringLiteral(
    "import json, sqlite3, sys, unicodedata as u\n"
    "def edge(c):\n"
    "    return c.isspace() or (ord(c) <= 0xffff and u.category(c) == 'Cf')\n"
    "def blanks(t):\n"
    "    while t and edge(t[0]): t = t[1:]\n"
    "    while t and edge(t[-1]): t = t[:-1]\n"
    "    t = u.normalize('NFC', t)\n"
    "    t = ''.join(c for c in t if c not in '\\u00ad\\u200b\\u200e\\u200f\\u2060\\ufe0e\\ufe0f\\ufeff')\n"
    "    t = ''.join(chr(ord(c) - 0xfee0) if 0xff01 <= ord(c) <= 0xff5e else c for c in t)\n"
    "    t = ''.join(u.normalize('NFKC', c) if 0xff61 <= ord(c) <= 0xff9f else c for c in t)\n"
    "    return ' '.join(t.split())\n"
    "def greek(c):\n"
    "    return 0x370 <= ord(c) <= 0x3ff or 0x1f00 <= ord(c) <= 0x1fff\n"
    "def capitals(t):\n"
    "    out, base = [], ''\n"
    "    for c in u.normalize('NFD', t):\n"
    "        if u.category(c) == 'Mn' and ((base == 'i' and c == '\\u0307') or (greek(base) and c != '\\u0308')):\n"
    "            continue\n"
    "        out.append(c)\n"
    "        if u.category(c) != 'Mn': base = c\n"
    "    return ''.join(out)\n"
    "def fold(t, lower):\n"
    "    return u.normalize('NFC', t.lower() if lower else capitals(t.casefold()))\n"
    "def artist(t, lower=False):\n"
    "    return fold(blanks(t), lower)\n"
    "def album(t, lower=False):\n"
    "    t = ''.join(c for c in u.normalize('NFD', blanks(t)) if u.category(c) != 'Mn')\n"
    "    return fold(u.normalize('NFC', t), lower)\n");

// Runs the script (after the key functions) with the arguments; its printed lines, or an empty list
// with the reason in error.
inline QStringList runNameKeyPython(const QString& script, const QStringList& arguments, QString& error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), kNameKeyPython + script} + arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n');
}

} // namespace kavro::test
