#!/usr/bin/python3
"""Makes the fix-loop check's library: OUT/My Music, tagged correctly throughout, and OUT/Faults,
whose files each carry one planted fault of a kind the analysis knows.

My Music holds bands with "&" and with "and" in "Artist/YYYY - Album/" folders, a real "A & B"
duet under its first artist's folder, Various Artists compilations with and without the flag
(under "Compilations/" and "Various/"), two albums of one artist with one title in two folders, a
two-disc album in CD1/CD2 folders, loose singles (one by a band whose name holds a comma and an
"&"), and titles that end in a part, a take or a copy number, a subtitle in brackets or a version note after a
dash, and file names that spell out artist, album, number and title. Every file has title, artist, album, album
artist, track and disc numbers, year and genre. Faults holds a year outlier, an "Artist - Title"
title, a BPM in a title, a genre spelling, a duplicate track number in one folder and an "A & B"
artist without a list. The planted files are listed on standard output, one line per fault:
what was planted, a tab, the file's path below Faults.

Usage: make-fix-loop-library.py OUT
"""
import os
import shutil
import sys
import tempfile

from mutagen.easyid3 import EasyID3

from ffmpeg_run import ffmpeg


def tag(path, **values):
    tags = EasyID3(path)
    for key, value in values.items():
        tags[key] = value
    tags.save(v2_version=4)


def album(root, folder, artist, title, year, genre, tracks, album_artist=None, disc=None, compilation=False,
          name="%(number)02d %(title)s.mp3"):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    paths = []
    for number, (track_title, track_artist) in enumerate(tracks, 1):
        path = os.path.join(root, folder, name % dict(number=number, title=track_title, artist=artist, album=title))
        shutil.copyfile(TEMPLATE, path)
        values = dict(title=track_title, artist=track_artist or artist, album=title, albumartist=album_artist or artist,
                      tracknumber="%d/%d" % (number, len(tracks)), discnumber=disc or "1/1", date=str(year), genre=genre)
        if compilation:
            values["compilation"] = "1"
        tag(path, **values)
        paths.append(path)
    return paths


def single(root, folder, artist, title, year, genre):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    path = os.path.join(root, folder, "%s - %s.mp3" % (artist, title))
    shutil.copyfile(TEMPLATE, path)
    tag(path, title=title, artist=artist, album=title, albumartist=artist, tracknumber="1/1", discnumber="1/1",
        date=str(year), genre=genre)
    return path


def main(out):
    music = os.path.join(out, "My Music")
    three = lambda *titles: [(t, None) for t in titles]
    album(music, "Signal & Sorrow/1985 - Light Lantern Dust", "Signal & Sorrow", "Light Lantern Dust", 1985, "Rock",
          three("Distance Signal", "Lantern", "Dust Road"))
    album(music, "Salt and Pepper/1990 - Shakers", "Salt and Pepper", "Shakers", 1990, "Pop",
          three("Table Talk", "Grinder", "Sea Salt"))
    album(music, "Ada Lune/2001 - Evenings", "Ada Lune", "Evenings", 2001, "Jazz",
          [("Blue Hour", None), ("Two Voices", "Ada Lune & Ben Marr"), ("Late Tram", None)])
    album(music, "Bruno Okafor/Velvet (1973)", "Bruno Okafor", "Velvet", 1973, "Soul", three("Heatwave", "Palm Shade", "Low Sun"))
    album(music, "Bruno Okafor/Velvet (2004)", "Bruno Okafor", "Velvet", 2004, "Soul", three("Night Bus", "Glass", "Harbour"))
    album(music, "Compilations/Summer Hits", None, "Summer Hits", 2010, "Pop",
          [("Sunburn", "Kai Moreno"), ("Tide", "Lena Voss"), ("Shore", "Theo Brandt")], album_artist="Various Artists",
          compilation=True)
    album(music, "Various/Summer Mix", None, "Summer Mix", 2011, "Dance",
          [("Pulse", "Mara Quinn"), ("Glow", "Otto Lind"), ("Drift", "Ines Paz")], album_artist="Various Artists")
    for disc in (1, 2):
        album(music, "Mira Sol/Double Life/CD%d" % disc, "Mira Sol", "Double Life", 2015, "Folk",
              three("Side %d Morning" % disc, "Side %d Evening" % disc), disc="%d/2" % disc)
    single(music, "Singles", "Kai Moreno", "Sunset Drive", 2019, "Pop")
    single(music, "Singles", "Lena Voss", "Northern Light", 2020, "Pop")
    # One band's name, whose halves no other track credits; and brackets that number, never credit.
    single(music, "Singles", "Stone, Sea & Sky", "Harbour Lights", 2018, "Rock")
    album(music, "Harbour Choir/2008 - Tides", "Harbour Choir", "Tides", 2008, "Folk",
          three("Tide Song (Part 1)", "Tide Song (Part 2)", "Low Water (Take 2)", "Sketch (2)"))
    # Subtitles and version notes after a dash, and file names that spell out the whole release.
    album(music, "Velvet Lines/1979 - Night Shift", "Velvet Lines", "Night Shift", 1979, "Rock",
          three("Night Shift - Remastered 2011", "Slow Train (If I Could)", "Crazy Diamond (Parts I-V)", "Last Call"),
          name="%(artist)s - %(album)s - %(number)02d - %(title)s.mp3")

    faults = os.path.join(out, "Faults")
    planted = []
    paths = album(faults, "Nils Berg/2016 - Snow", "Nils Berg", "Snow", 2016, "Ambient",
                  three("First Snow", "Drifts", "Thaw", "Ice"))
    tag(paths[1], date="2091")
    planted.append(("year outlier", paths[1]))
    paths = album(faults, "Rhea Stone/2012 - Quarry", "Rhea Stone", "Quarry", 2012, "Rock",
                  three("Granite", "Basalt", "Slate"))
    tag(paths[0], title="Rhea Stone - Granite")
    planted.append(("Artist - Title stem", paths[0]))
    tag(paths[1], title="Basalt (128 BPM)")
    planted.append(("BPM in the title", paths[1]))
    paths = album(faults, "Dana Holt/2014 - Circuits", "Dana Holt", "Circuits", 2014, "Electronic",
                  three("Relay", "Diode", "Switch"))
    tag(paths[2], genre="electronica ")
    planted.append(("genre spelling", paths[2]))
    tag(paths[1], tracknumber="1/3")
    planted.append(("duplicate track number", paths[1]))
    # The duet billed in the title alone: artist "Ada Lune", title "Ada Lune & Ben Marr - Duet". Ben Marr
    # has a song of his own, so the credit names two of the library's artists.
    single(faults, "Singles", "Ben Marr", "Quiet Piano", 2003, "Jazz")
    paths = album(faults, "Ada Lune/2003 - Mornings", "Ada Lune", "Mornings", 2003, "Jazz", three("Dawn", "Duet"))
    tag(paths[1], title="Ada Lune & Ben Marr - Duet")
    planted.append(("A & B without a list", paths[1]))
    for kind, path in planted:
        print("%s\t%s" % (kind, os.path.relpath(path, faults)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as scratch:
        TEMPLATE = os.path.join(scratch, "template.mp3")
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1", "-ar", "22050", "-b:a", "32k", TEMPLATE)
        main(sys.argv[1])
