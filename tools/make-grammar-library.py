#!/usr/bin/python3
"""Makes a correctly tagged music library from a seed, drawn from a grammar of release shapes: the
same seed always gives the same files, byte for byte.

Every choice is drawn on its own, so the shapes combine in ways no list of known cases holds:
- the release: an album, an EP, a one-track single (its title the album's, or not), a box set of
  discs, a compilation (flagged or not, with a Various Artists album artist or none), a split
  release of two acts, a cast recording credited to its singers and duets, a soundtrack, a DJ mix
  of "DJ vs. Partner" tracks;
- each track's credit: the release's act, a guest ("feat." in the credit or in the title), a duet,
  another act of the library entirely, a singer, a remixer (with the remixer's tag), numeric names
  and "The ..." names, names in other scripts and in odd case;
- titles and album names made of words and separators (" - ", ":", "/", "&", "+", brackets, "Part"
  and "Vol." numbers, numbers before and after), a parenthesis that happens to name another act;
- folders unlike the tags: "Artist/Year - Album", "Artist - Album", "Various Artists - Album [OGG]",
  disc folders, a year or format note on the folder only; file names that render a title's ":" or
  "/" as "_", cut it at 70 characters, or put artist and album before it;
- ARTISTS lists beside a display credit that names several acts, one GENRE or two, a genre spelled as
  a vocabulary's alias on every track of its release ("Hip-Hop", "Prog");
- titles led by a number ("99 Lanterns") in files named by the title alone, album names with an
  edition note ("(Deluxe Edition)"), and compilations whose songs keep their own years.

OUT/Library holds the files (MP3, M4A, FLAC, Ogg Vorbis); OUT/truth.jsonl holds, per file (its path
below OUT/Library), the values its tags carry, as kavro-folder-audit prints them: nothing in the
library is wrong, so a fix proposed to any present value is a defect.

With --repros in place of a seed, OUT/Library holds instead the correct releases users saw
rewritten, one folder each: a one-track single titled "Word - Word - N Word" as its album, such a
track on a compilation and beside a guest, file names that render the title ("Night_ Day" for
"Night: Day", a cut 120-character title, "_Desert_" for '"Desert"'), an album "Saint - 627" with
"Artist - Album - N - Title" file names, a title "(Name)" naming an act of the library (on a band's
album and on a release of no one act), a "NN X - Y (Z Remix)" file in an "Artist - Album" folder,
"[M4A]" and "[OGG]" in Various Artists folder names, an album "X (Part 2)" on disc 1 of 1, an
"A & B" credit over a title "X - Y", an "A feat. B & C" credit, a flagged compilation without album
artist holding an "A & B" track, a band's album with another performer's track 4, a cast recording
of singers and duets and a DJ's album of "DJ vs. Partner" mixes with one solo dub; files named by a
title led by a number or holding " - " ("99 Lanterns", "Here Comes the Tide - 2019 Mix"), releases
tagged "Hip-Hop" and "Prog" throughout, a flagged compilation of songs from 1977, 1987 and 1991, and one title
and year shared by two acts' own albums and a Various Artists compilation.

Usage: make-grammar-library.py SEED OUT
       make-grammar-library.py --repros OUT
"""
import json
import os
import random
import shutil
import sys
import tempfile

from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCMP, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TPE4, TPOS, TRCK, TXXX
from mutagen.mp4 import MP4, MP4FreeForm
from mutagen.oggvorbis import OggVorbis

from ffmpeg_run import ffmpeg

HERE = os.path.dirname(os.path.abspath(__file__))
FORMATS = ("mp3", "m4a", "flac", "ogg")
FIRST = ["Ada", "Bruno", "Cleo", "Dario", "Edda", "Felix", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Lio", "Mara", "Nils",
         "Orla", "Pia", "Rafe", "Sana", "Teo", "Uma", "Vera", "Wim", "Yara", "Zeno", "Mira", "Kai", "Ann", "Bo"]
LAST = ["Lune", "Okafor", "Marr", "Holt", "Berg", "Quinn", "Voss", "Lind", "Paz", "Brandt", "Moreno", "Sol", "Reyes", "Ito",
        "Varga", "Novak", "Falk", "Ree", "Dahl", "Kerr", "Lund", "Oro"]
NOUNS = ["Cedar", "Harbour", "Lantern", "Signal", "Ember", "Willow", "Granite", "Tide", "Meadow", "Copper", "Falcon", "Orchid",
         "Hollow", "Ridge", "Marble", "Sparrow", "Velvet", "Comet", "Glacier", "Juniper", "Thistle", "Basalt", "Tiger", "Cloud",
         "Saint", "Lemon", "Desert", "Engine", "Atlas", "Quarry"]
WORDS = ["Left", "Right", "Now", "Then", "North", "South", "Morning", "Evening", "Rain", "Dust", "Salt", "Glass", "Fire",
         "Ice", "Paper", "Stone", "River", "Light", "Shadow", "Echo", "Drift", "Bloom", "Static", "Ashes", "Summer", "Winter",
         "Home", "Away", "Slow", "Fast", "Blue", "Gold", "Open", "Closed", "Under", "Over", "Night", "Day", "Hidden"]
SCRIPTS = {"cyrillic": (["Сергей", "Анна", "Олег"], ["Волков", "Орлова", "Белов"], ["Ночь", "Море", "Свет", "Дорога"]),
           "greek": (["Ελένη", "Νίκος"], ["Παππά", "Λάμπρου"], ["Θάλασσα", "Φως", "Νύχτα"]),
           "japanese": (["東京", "大阪"], ["ライツ", "ブルー"], ["夜明け", "海", "光"]),
           "korean": (["김", "이"], ["하늘", "바다"], ["바다", "하늘", "별"]),
           "vietnamese": (["Đào", "Lê"], ["Minh", "Hương"], ["Sông", "Trăng", "Gió"])}
NUMERIC = ["808", "311", "3", "99", "4 5", "1 2 3", "2020"]
EDITIONS = ["Deluxe Edition", "Remastered", "Original Motion Picture Soundtrack", "Super Deluxe", "25th Anniversary Edition",
            "Expanded Edition", "Mono"]
VA = "Various Artists"
# Forms a band's name takes that read as Various Artists only on a song flagged a compilation.
VA_NAMED = ["Va %s", "VA-%s", "Va, %s", "va_%s", "Various Artists %s", "Various Artists's %s", "Various Artists (%s)",
            "Various Artists.%s", "Various Artists-%s", "Various Artists 2 %s"]


def genre_vocabulary():
    """The vocabulary's canonical genres and the aliases it knows them by."""
    with open(os.path.join(HERE, "..", "resources", "LibraryCore", "GenreVocabulary.json"), encoding="utf-8") as handle:
        entries = json.load(handle)["entries"]
    return [entry["canonical"] for entry in entries], [alias for entry in entries for alias in entry.get("aliases", [])]


def letters(text):
    return "".join(c for c in text.casefold() if c.isalnum())


class Grammar:
    def __init__(self, seed):
        self.r = random.Random(seed)
        canonical, aliases = genre_vocabulary()
        self.genres = [g for g in canonical if ";" not in g and "/" not in g]
        self.aliases = sorted({a for a in aliases if ";" not in a and "/" not in a and letters(a)})
        self.taken = set()   # letters of every name and album drawn, so no two are variants of each other
        self.acts = []       # the acts credited alone somewhere
        self.releases = []

    # ---- names ----
    def fresh(self, make):
        for _ in range(300):
            name = make()
            key = letters(name)
            if key and key not in self.taken:
                self.taken.add(key)
                return name
        raise RuntimeError("no fresh name left")

    def case(self, name):
        roll = self.r.random()
        if roll < 0.06:
            return name.upper()
        if roll < 0.10:
            return name.lower()
        return name

    def act(self):
        r = self.r
        kind = r.choice(["person", "person", "the", "band", "band", "joined", "numeric", "script", "va"])
        if kind == "person":
            make = lambda: "%s %s" % (r.choice(FIRST), r.choice(LAST))
        elif kind == "the":
            make = lambda: "The %s" % r.choice([n + "s" for n in NOUNS] + WORDS)
        elif kind == "band":
            make = lambda: "%s %s" % (r.choice(WORDS), r.choice(NOUNS))
        elif kind == "joined":  # one band whose name holds a joiner
            make = lambda: "%s %s %s" % (r.choice(NOUNS), r.choice(["&", "and", "+", "/", "x", "vs."]), r.choice(NOUNS))
        elif kind == "numeric":
            make = lambda: r.choice(NUMERIC) + r.choice(["", "", " Crew", " Hz"])
        elif kind == "va":  # a band named as a Various Artists album artist may be: "Va Va Voom", "VA-Dub"
            make = lambda: r.choice(VA_NAMED) % r.choice(NOUNS + ["Va Voom", "Dub"])
        else:
            first, last, _ = SCRIPTS[r.choice(sorted(SCRIPTS))]
            make = lambda: "%s %s" % (r.choice(first), r.choice(last))
        name = self.fresh(lambda: self.case(make()))
        self.acts.append(name)
        return name

    def someone_known(self, besides=()):
        known = [a for a in self.acts if a not in besides]
        return self.r.choice(known) if known and self.r.random() < 0.7 else self.act()

    def words(self, script=False):
        r = self.r
        pool = SCRIPTS[r.choice(sorted(SCRIPTS))][2] if script else WORDS + NOUNS
        count = r.choice([1, 1, 2, 2, 3])
        return " ".join(r.choice(pool) for _ in range(count))

    def phrase(self, script=False):
        """A title or album name: words joined by the separators titles use, numbers on either side."""
        r = self.r
        text = self.words(script)
        if r.random() < 0.06:
            text = "%d %s" % (r.choice([7, 15, 22, 99, 128, 808, 1999]), text)  # a number that is the title's own
        for _ in range(r.choice([0, 0, 1, 1, 2])):
            form = r.randrange(11)
            if form == 0:
                text = "%s - %s" % (text, self.words(script))
            elif form == 1:
                text = "%s: %s" % (text, self.words(script))
            elif form == 2:
                text = "%s / %s" % (text, self.words(script))
            elif form == 3:
                text = "%s & %s" % (text, self.words(script))
            elif form == 4:
                text = "%s + %s" % (text, r.choice(WORDS))
            elif form == 5:
                text = "%s (%s)" % (text, self.words(script))
            elif form == 6:
                text = "%s [%s]" % (text, self.words(script))
            elif form == 7:
                text = "%s, Part %d" % (text, r.randrange(1, 5))
            elif form == 8:
                text = "%s Vol. %d" % (text, r.randrange(1, 5))
            elif form == 9:
                text = "%d - %s" % (r.randrange(1, 13), text)
            else:
                text = "%s - %d" % (text, r.randrange(1, 1000))
        if r.random() < 0.05:
            text = '"%s"' % text
        if r.random() < 0.04:
            text = " ".join([text] + [r.choice(WORDS) for _ in range(14)])  # longer than a file name keeps
        return text

    def title(self, taken, others=()):
        r = self.r
        for _ in range(200):
            text = self.phrase(script=r.random() < 0.08)
            if others and r.random() < 0.12:
                text = "%s (%s)" % (text, r.choice(list(others)))  # a subtitle that happens to name another act
            if text.lower() not in taken:
                taken.add(text.lower())
                return text
        raise RuntimeError("no title left")

    def album_name(self):
        r = self.r
        form = r.randrange(9)
        if form == 0:
            return self.fresh(lambda: "%s - %d" % (r.choice(NOUNS), r.randrange(2, 999)))
        if form == 8:
            return self.fresh(lambda: "%s (%s)" % (self.words(), r.choice(EDITIONS)))
        if form == 1:
            return self.fresh(lambda: "%s (Part %d)" % (self.words(), r.randrange(1, 4)))
        return self.fresh(lambda: self.phrase(script=r.random() < 0.08))

    # ---- credits ----
    def credit(self, main, others):
        """(display credit, artists list or None, title suffix, remixer) for one track of main's release."""
        r = self.r
        roll = r.random()
        if roll < 0.62:
            return main, None, "", None
        if roll < 0.70:  # a guest in the credit
            guest = self.someone_known({main})
            return "%s %s %s" % (main, r.choice(["feat.", "ft.", "featuring"]), guest), [main, guest], "", None
        if roll < 0.78:  # a guest in the title
            guest = self.someone_known({main})
            return main, [main, guest], " (feat. %s)" % guest, None
        if roll < 0.84:  # a duet
            partner = self.someone_known({main})
            return "%s %s %s" % (main, r.choice(["&", "with", "x", "and"]), partner), [main, partner], "", None
        if roll < 0.92:  # another act entirely
            return self.someone_known({main} | set(others)), None, "", None
        remixer = self.someone_known({main})
        return main, None, " (%s Remix)" % remixer, remixer

    # ---- releases ----
    def release(self):
        r = self.r
        kind = r.choice(["album", "album", "album", "ep", "single", "single", "box", "compilation", "compilation", "split",
                         "cast", "soundtrack", "dj"])
        year = r.randrange(1958, 2025)
        genres = [r.choice(self.genres)]
        if r.random() < 0.2:
            genres = [r.choice(self.aliases)]  # the whole release spells it so
        elif r.random() < 0.15:
            genres.append(r.choice([g for g in self.genres if g != genres[0]]))
        fmt = r.choice(FORMATS)
        album = self.album_name()
        discs = 1
        compilation = False
        album_artist = None
        composer = None
        main = None
        if kind in ("album", "ep", "single", "box"):
            main = self.act()
            album_artist = main
            count = {"album": r.randrange(4, 10), "ep": r.randrange(2, 5), "single": 1, "box": r.randrange(2, 4)}[kind]
            if kind == "box":
                discs = count
                count = count * r.randrange(2, 4)
            credits = [self.credit(main, ()) for _ in range(count)]
        elif kind == "compilation":
            compilation = r.random() < 0.7
            # A flagged compilation may name its album artist in a form a band could take ("VA-Mix").
            album_artist = r.choice([VA, VA, None, "VA-Mix", "va_Mix"]) if compilation else VA
            credits = [(self.someone_known(), None, "", None) for _ in range(r.randrange(4, 10))]
        elif kind == "split":
            first, second = self.act(), self.act()
            album_artist = "%s / %s" % (first, second)
            half = r.randrange(2, 4)
            credits = [(first, None, "", None)] * half + [(second, None, "", None)] * r.randrange(2, 4)
        elif kind == "cast":
            album_artist = self.fresh(lambda: "Original %s Cast" % r.choice(NOUNS))
            singers = [self.act() for _ in range(3)]
            credits = []
            for _ in range(r.randrange(4, 9)):
                if r.random() < 0.3:
                    a, b = r.sample(singers, 2)
                    credits.append(("%s & %s" % (a, b), [a, b], "", None))
                else:
                    credits.append((r.choice(singers), None, "", None))
        elif kind == "soundtrack":
            composer = self.act()
            album_artist = composer
            credits = [(composer, None, "", None) for _ in range(r.randrange(3, 7))]
            credits[r.randrange(len(credits))] = (self.someone_known({composer}), None, "", None)  # one song by a band
        else:  # dj
            main = self.fresh(lambda: "DJ %s" % r.choice(LAST + NOUNS))
            self.acts.append(main)
            album_artist = main
            credits = []
            partners = [self.act() for _ in range(r.randrange(1, 3))]
            for _ in range(r.randrange(3, 8)):
                partner = r.choice(partners)
                credits.append(("%s vs. %s" % (main, partner), [main, partner], "", None))
            credits.append((main, None, " (%s Dub)" % r.choice(WORDS), None))
        # A compilation's songs keep their own years, often most of them from one.
        pool = [year] + [r.randrange(1958, 2025) for _ in range(2)]
        years = [r.choice(pool[:1] * 3 + pool[1:]) if kind == "compilation" else year for _ in credits]
        single = kind == "single"
        taken = set()
        others = [a for a in self.acts if a not in (main, album_artist)]
        per_disc = -(-len(credits) // discs)
        tracks = []
        for index, (artist, artists, suffix, remixer) in enumerate(credits):
            disc = index // per_disc + 1
            number = index % per_disc + 1
            on_disc = min(per_disc, len(credits) - (disc - 1) * per_disc)
            if single and r.random() < 0.6:
                title = album  # a single titled as its release
            else:
                title = self.title(taken, [a for a in others if a not in (artist, *(artists or []))]) + suffix
            tracks.append(dict(title=title, artist=artist, artists=artists, album=album, albumartist=album_artist, track=number,
                               tracks=on_disc, disc=disc, discs=discs, year=years[index], genres=genres, compilation=compilation,
                               composer=composer, remixer=remixer, fmt=fmt))
        self.lay_out(kind, tracks, album, album_artist, year, fmt, discs)
        self.releases.append(tracks)

    def lay_out(self, kind, tracks, album, album_artist, year, fmt, discs):
        """Folders and file names: drawn apart from the tags."""
        r = self.r
        safe = lambda text: text.replace("/", "_").replace(":", "_").replace('"', "_").replace("\\", "_")
        head = album_artist or tracks[0]["artist"]
        note = r.choice(["", "", "", " (%d)" % year, " [%s]" % fmt.upper(), " [WEB]"])
        form = r.randrange(5)
        if kind == "compilation" or album_artist == VA:
            folder = os.path.join(r.choice(["Compilations", "Various", "Soundtracks", "Mixes"]), safe(album) + note) if form < 3 \
                else "%s - %s%s" % (VA, safe(album), note)
        elif form == 0:
            folder = os.path.join(safe(head), "%d - %s%s" % (year, safe(album), note))
        elif form == 1:
            folder = "%s - %s%s" % (safe(head), safe(album), note)
        elif form == 2:
            folder = os.path.join(safe(head), safe(album))
        elif form == 3:
            folder = os.path.join(r.choice(["Downloads", "misc", "New Music"]), safe(album).lower())
        else:
            folder = os.path.join(safe(head).upper(), safe(album) + note)
        name_form = r.randrange(6)
        disc_folders = discs > 1 and r.random() < 0.6
        for track in tracks:
            sub = os.path.join(folder, "CD%d" % track["disc"]) if disc_folders else folder
            title = safe(track["title"])
            if len(title) > 70:
                title = title[:70]
            title = title.rstrip(".")
            n = track["track"]
            if name_form == 0:
                name = "%02d %s" % (n, title)
            elif name_form == 1:
                name = "%02d - %s" % (n, title)
            elif name_form == 2:
                name = "%s - %s - %02d - %s" % (safe(track["artist"]), safe(album), n, title)
            elif name_form == 3:
                name = "%02d %s - %s" % (n, safe(track["artist"]), title)
            elif name_form == 4:
                name = "%d-%02d %s" % (track["disc"], n, title)
            else:
                name = title
            track["path"] = os.path.join(sub, "%s.%s" % (name[:120], fmt))

    def draw(self):
        target = self.r.randrange(40, 70)
        while sum(len(t) for t in self.releases) < target:
            self.release()
        # Two files of one folder may not share a name: the later one takes its number in front.
        seen = set()
        for tracks in self.releases:
            for track in tracks:
                while track["path"].lower() in seen:
                    folder, name = os.path.split(track["path"])
                    track["path"] = os.path.join(folder, "%02d %s" % (track["track"], name))
                seen.add(track["path"].lower())


# ---- files ----
def make_templates(folder):
    codecs = {"mp3": ["-c:a", "libmp3lame", "-b:a", "32k"], "m4a": ["-c:a", "aac", "-b:a", "32k"], "flac": ["-c:a", "flac"],
              "ogg": ["-c:a", "libvorbis", "-q:a", "0"]}
    paths = {}
    for fmt, codec in codecs.items():
        path = os.path.join(folder, "template." + fmt)
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-ac", "1", "-ar", "22050", "-fflags", "+bitexact",
               "-flags:a", "+bitexact", "-map_metadata", "-1", *codec, path)
        paths[fmt] = path
    return paths


def write_tags(path, t):
    fmt = t["fmt"]
    genre = "; ".join(t["genres"])
    if fmt == "mp3":
        tags = ID3()
        tags.add(TIT2(encoding=3, text=t["title"]))
        tags.add(TPE1(encoding=3, text=t["artist"]))
        if t["artists"]:
            tags.add(TXXX(encoding=3, desc="ARTISTS", text=t["artists"]))
        tags.add(TALB(encoding=3, text=t["album"]))
        if t["albumartist"]:
            tags.add(TPE2(encoding=3, text=t["albumartist"]))
        tags.add(TRCK(encoding=3, text="%d/%d" % (t["track"], t["tracks"])))
        tags.add(TPOS(encoding=3, text="%d/%d" % (t["disc"], t["discs"])))
        tags.add(TDRC(encoding=3, text=str(t["year"])))
        tags.add(TCON(encoding=3, text=t["genres"]))
        if t["compilation"]:
            tags.add(TCMP(encoding=3, text="1"))
        if t["composer"]:
            tags.add(TCOM(encoding=3, text=t["composer"]))
        if t["remixer"]:
            tags.add(TPE4(encoding=3, text=t["remixer"]))
        tags.save(path, v2_version=4)
    elif fmt == "m4a":
        tags = MP4(path)
        tags["\xa9nam"] = t["title"]
        tags["\xa9ART"] = t["artist"]
        if t["artists"]:
            tags["----:com.apple.iTunes:ARTISTS"] = [MP4FreeForm(a.encode("utf-8")) for a in t["artists"]]
        tags["\xa9alb"] = t["album"]
        if t["albumartist"]:
            tags["aART"] = t["albumartist"]
        tags["trkn"] = [(t["track"], t["tracks"])]
        tags["disk"] = [(t["disc"], t["discs"])]
        tags["\xa9day"] = str(t["year"])
        tags["\xa9gen"] = genre
        if t["compilation"]:
            tags["cpil"] = True
        if t["composer"]:
            tags["\xa9wrt"] = t["composer"]
        if t["remixer"]:
            tags["----:com.apple.iTunes:REMIXER"] = [MP4FreeForm(t["remixer"].encode("utf-8"))]
        tags.save()
    else:
        tags = FLAC(path) if fmt == "flac" else OggVorbis(path)
        values = dict(TITLE=t["title"], ARTIST=t["artist"], ALBUM=t["album"], TRACKNUMBER=str(t["track"]),
                      TRACKTOTAL=str(t["tracks"]), DISCNUMBER=str(t["disc"]), DISCTOTAL=str(t["discs"]), DATE=str(t["year"]))
        for key, value in values.items():
            tags[key] = value
        tags["GENRE"] = t["genres"]
        if t["artists"]:
            tags["ARTISTS"] = t["artists"]
        if t["albumartist"]:
            tags["ALBUMARTIST"] = t["albumartist"]
        if t["compilation"]:
            tags["COMPILATION"] = "1"
        if t["composer"]:
            tags["COMPOSER"] = t["composer"]
        if t["remixer"]:
            tags["REMIXER"] = t["remixer"]
        tags.save()


def truth_of(t):
    """The values as kavro-folder-audit displays them ("—" for none, lists joined by "; ")."""
    none = "\u2014"
    return {"title": t["title"], "artist": t["artist"], "artists": "; ".join(t["artists"] or [t["artist"]]), "album": t["album"],
            "albumArtist": t["albumartist"] or none, "track": str(t["track"]), "trackTotal": str(t["tracks"]),
            "disc": str(t["disc"]), "discTotal": str(t["discs"]), "year": str(t["year"]), "genres": "; ".join(t["genres"]),
            "composer": t["composer"] or none, "remixer": t["remixer"] or none,
            "isCompilation": "Yes" if t["compilation"] else none}


def track(path, title, artist, album, number, total, year=2014, albumartist=None, artists=None, genres=("Rock",), disc=1, discs=1,
          compilation=False, composer=None, remixer=None, fmt="mp3"):
    return dict(path=path, title=title, artist=artist, artists=artists, album=album, albumartist=albumartist, track=number,
                tracks=total, disc=disc, discs=discs, year=year, genres=list(genres), compilation=compilation, composer=composer,
                remixer=remixer, fmt=fmt)


def repro_releases():
    """The correct releases users saw rewritten, each as its own folder."""
    long_title = "Long " * 23 + "Road"
    releases = [
        [track("Mira Sol/Blue - Hour - 3 Lamps/01 Blue - Hour - 3 Lamps.mp3", "Blue - Hour - 3 Lamps", "Mira Sol",
               "Blue - Hour - 3 Lamps", 1, 1, albumartist="Mira Sol")],
        [track("Compilations/Night Bus/%02d %s.m4a" % (n, t), t, a, "Night Bus", n, 3, albumartist="Various Artists", compilation=True,
               fmt="m4a") for n, t, a in [(1, "Salt - Glass - 2 Fires", "Kai Lund"), (2, "Harbour", "Ann Voss"), (3, "Tide", "Bo Ree")]],
        [track("Edda Voss/2011 - Copper/%02d %s.flac" % (n, t), t, a, "Copper", n, 3, albumartist="Edda Voss", artists=l, fmt="flac")
         for n, t, a, l in [(1, "Copper", "Edda Voss", None), (2, "Dust - Stone - 4 Rain", "Edda Voss feat. Nils Berg",
                                                                 ["Edda Voss", "Nils Berg"]), (3, "Ember", "Edda Voss", None)]],
        [track("Mira Sol - Blue Hour - %02d - %s.mp3" % (n, f), t, "Mira Sol", "Blue Hour", n, 3, albumartist="Mira Sol")
         for n, t, f in [(1, "Night: Day", "Night_ Day"), (2, long_title, long_title[:70]), (3, '"Desert"', "_Desert_")]],
        [track("Kai Lund/Saint - 627/Kai Lund - Saint - 627 - %02d - %s.ogg" % (n, t), t, "Kai Lund", "Saint - 627", n, 2,
               albumartist="Kai Lund", fmt="ogg") for n, t in [(1, "Lemon"), (2, "Lime")]],
        [track("The Granites/2009 - Quarry/%02d %s.mp3" % (n, t), t, "The Granites", "Quarry", n, 3, albumartist="The Granites")
         for n, t in [(1, "Slate"), (2, "Harbour (Ann Voss)"), (3, "Basalt")]],
        [track("Mixed/Tape/%02d %s.mp3" % (n, t), t, a, "Tape", n, 2, albumartist="Various Artists", compilation=True)
         for n, t, a in [(1, "Glow (Kai Lund)", "Nils Berg"), (2, "Fade", "Bo Ree")]],
        [track("Edda Voss - Remixed/%02d %s.flac" % (n, f), t, "Edda Voss", "Remixed", n, 2, albumartist="Edda Voss",
               remixer=r, fmt="flac")
         for n, t, f, r in [(1, "Kai Lund - Dawn (Ann Voss Remix)", "Kai Lund - Dawn (Ann Voss Remix)", "Ann Voss"),
                            (2, "Dusk", "Dusk", None)]],
        [track("Various Artists - Summer [M4A]/%02d %s.m4a" % (n, t), t, a, "Summer", n, 2, albumartist="Various Artists",
               compilation=True, fmt="m4a") for n, t, a in [(1, "Sun", "Kai Lund"), (2, "Sand", "Ann Voss")]],
        [track("Various Artists - Winter [OGG]/%02d %s.ogg" % (n, t), t, a, "Winter", n, 2, albumartist="Various Artists",
               compilation=True, fmt="ogg") for n, t, a in [(1, "Snow", "Bo Ree"), (2, "Frost", "Nils Berg")]],
        [track("The Granites/2010 - Falcon (Part 2)/%02d %s.mp3" % (n, t), t, "The Granites", "Falcon (Part 2)", n, 2,
               albumartist="The Granites") for n, t in [(1, "Wing"), (2, "Claw")]],
        [track("Soul Empires/Duets/%02d %s.mp3" % (n, t), t, a, "Duets", n, 2, albumartist="Soul Empires", artists=l)
         for n, t, a, l in [(1, "Left - Right", "Kai Lund & Ann Voss", ["Kai Lund", "Ann Voss"]),
                            (2, "Near", "Kai Lund feat. Bo Ree & Nils Berg", ["Kai Lund", "Bo Ree", "Nils Berg"])]],
        [track("Compilations/Flagged/%02d %s.flac" % (n, t), t, a, "Flagged", n, 3, compilation=True, artists=l, fmt="flac")
         for n, t, a, l in [(1, "One", "Bo Ree", None), (2, "Two", "Kai Lund & Ann Voss", ["Kai Lund", "Ann Voss"]),
                            (3, "Three", "Nils Berg", None)]],
        [track("The Granites/2012 - Ridge/%02d %s.m4a" % (n, t), t, a, "Ridge", n, 5, albumartist="The Granites", fmt="m4a")
         for n, t, a in [(1, "One", "The Granites"), (2, "Two", "The Granites"), (3, "Three", "The Granites"), (4, "Four", "Mira Sol"),
                         (5, "Five", "The Granites")]],
        [track("Original Harbour Cast/Harbour/%02d %s.mp3" % (n, t), t, a, "Harbour", n, 5, albumartist="Original Harbour Cast",
               artists=l) for n, t, a, l in [(1, "Overture", "Mira Sol", None), (2, "Quay", "Kai Lund", None),
                                             (3, "Together", "Mira Sol & Kai Lund", ["Mira Sol", "Kai Lund"]), (4, "Reprise", "Mira Sol", None),
                                             (5, "Finale", "Ann Voss", None)]],
        [track("DJ Oro/Night Shift/%02d %s.flac" % (n, t), t, a, "Night Shift", n, 4, albumartist="DJ Oro", artists=l, fmt="flac")
         for n, t, a, l in [(1, "Shift", "DJ Oro vs. Bo Ree", ["DJ Oro", "Bo Ree"]), (2, "Lift", "DJ Oro vs. Bo Ree", ["DJ Oro", "Bo Ree"]),
                            (3, "Drift", "DJ Oro vs. Bo Ree", ["DJ Oro", "Bo Ree"]), (4, "Shift (Oro Dub)", "DJ Oro", None)]],
        # Files named by their title alone, the title led by a number or holding " - ".
        [track("Edda Voss/99 Lanterns (1983)/%s.mp3" % t, t, "Edda Voss", "99 Lanterns", n, 3, year=1983, albumartist="Edda Voss")
         for n, t in [(1, "99 Lanterns"), (2, "22 Cedar Avenue"), (3, "Kai Lund - A Memory")]],
        [track("The Granites/Quarry Road/%s.flac" % t, t, "The Granites", "Quarry Road", n, 2, albumartist="The Granites", fmt="flac")
         for n, t in [(1, "Here Comes the Tide - 2019 Mix"), (2, "15 Step")]],
        # A genre every track of its release spells as a vocabulary's alias.
        [track("Bo Ree/Concrete/%02d %s.mp3" % (n, t), t, "Bo Ree", "Concrete", n, 3, albumartist="Bo Ree", genres=("Hip-Hop",))
         for n, t in [(1, "Block"), (2, "Corner"), (3, "Stoop")]],
        [track("Nils Berg/Fragments/%02d %s.ogg" % (n, t), t, "Nils Berg", "Fragments", n, 2, albumartist="Nils Berg", genres=("Prog",),
               fmt="ogg") for n, t in [(1, "Round"), (2, "Heart")]],
        # A flagged compilation whose songs keep their own years, most of them from one.
        [track("Compilations/Now That's the 80s/%02d %s.m4a" % (n, t), t, a, "Now That's the 80s", n, 5, year=y,
               albumartist="Various Artists", compilation=True, fmt="m4a")
         for n, t, a, y in [(1, "Neon", "Kai Lund", 1987), (2, "Chrome", "Ann Voss", 1977), (3, "Pulse", "Bo Ree", 1987),
                            (4, "Laser", "Nils Berg", 1987), (5, "Tape", "Mira Sol", 1991)]],
        # One title and year shared by an act's own album (no album artist), another act's (with one) and a
        # Various Artists compilation: three albums.
        [track("Kai Lund/Greatest Hits/%02d %s.mp3" % (n, t), t, "Kai Lund", "Greatest Hits", n, 2, year=2010)
         for n, t in [(1, "Early"), (2, "Late")]],
        [track("Ann Voss/Greatest Hits/%02d %s.flac" % (n, t), t, "Ann Voss", "Greatest Hits", n, 2, year=2010, albumartist="Ann Voss",
               fmt="flac") for n, t in [(1, "First"), (2, "Last")]],
        [track("Compilations/Greatest Hits/%02d %s.ogg" % (n, t), t, a, "Greatest Hits", n, 2, year=2010, albumartist="Various Artists",
               compilation=True, fmt="ogg") for n, t, a in [(1, "Gold", "Bo Ree"), (2, "Silver", "Nils Berg")]],
        # Bands named like Various Artists, unflagged, under that title too: their own albums.
        [track("Va Va Voom/Greatest Hits/%02d %s.flac" % (n, t), t, "Va Va Voom", "Greatest Hits", n, 2, year=2010, fmt="flac")
         for n, t in [(1, "Boom"), (2, "Bloom")]],
        [track("VA-Dub/Greatest Hits/01 Echo.mp3", "Echo", "VA-Dub", "Greatest Hits", 1, 1, year=2010, albumartist="VA-Dub")],
        [track("Various Artists Tribute Band/Greatest Hits/%02d %s.ogg" % (n, t), t, "Various Artists Tribute Band", "Greatest Hits",
               n, 2, year=2010, albumartist="Various Artists Tribute Band" if n == 2 else None, fmt="ogg")
         for n, t in [(1, "Cover"), (2, "Encore")]],
        [track("Various Artists (Band)/Greatest Hits/01 Bracket.mp3", "Bracket", "Various Artists (Band)", "Greatest Hits", 1, 1,
               year=2010, albumartist="Various Artists (Band)")],
        [track("Various Artists 2 Live/Greatest Hits/01 Digits.flac", "Digits", "Various Artists 2 Live", "Greatest Hits", 1, 1,
               year=2010, fmt="flac")],
        # A flagged compilation whose album artist takes such a form is one.
        [track("Mixes/Club Night/%02d %s.mp3" % (n, t), t, a, "Club Night", n, 2, albumartist="VA_Club", compilation=True)
         for n, t, a in [(1, "Pulse", "Bo Ree"), (2, "Strobe", "Kai Lund")]],
    ]
    # Each act credited alone somewhere, so its name in another's title reads as an act of the library.
    for name in ["Kai Lund", "Ann Voss", "Bo Ree", "Nils Berg", "Mira Sol"]:
        releases.append([track("%s/Alone/01 Alone.mp3" % name, "Alone", name, "Alone (%s)" % name.split()[0], 1, 1,
                               albumartist=name)])
    return releases


def main(argv):
    if len(argv) != 2 or not (argv[0].isdigit() or argv[0] == "--repros"):
        sys.exit(__doc__)
    out = argv[1]
    if argv[0] == "--repros":
        grammar = Grammar(0)
        grammar.releases = repro_releases()
    else:
        grammar = Grammar(int(argv[0]))
        grammar.draw()
    library = os.path.join(out, "Library")
    with tempfile.TemporaryDirectory() as scratch:
        templates = make_templates(scratch)
        os.makedirs(library, exist_ok=True)
        with open(os.path.join(out, "truth.jsonl"), "w", encoding="utf-8") as truth:
            for tracks in grammar.releases:
                for track in tracks:
                    path = os.path.join(library, track["path"])
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    shutil.copyfile(templates[track["fmt"]], path)
                    write_tags(path, track)
                    truth.write(json.dumps(dict(path=track["path"], **truth_of(track)), ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
