#!/usr/bin/python3
"""Makes a correct music library from a seed: the same seed always gives the same files, byte for byte.

OUT/Library holds 60-100 tracks (MP3, M4A, FLAC and Ogg Vorbis) drawn from naming classes that
the analysis has misread before: band names joined with "&", "and", "+", "/", ",", "vs.", "with"
or " x "; titles and album titles with " - " between words or numbers, years, brackets, "Part"
and "Vol."; numeric artists; compilations flagged with and without an album artist, and unflagged
Various Artists ones; multi-disc albums and box sets; classical credits (album artist other than
the track artist); remixes; a guest in the artist field under the band's folder; non-Latin names;
"Artist/YYYY - Album/" and "Artist - Album/" folders. Every file carries title, artist, album,
album artist (but the flagged compilations made without one), track and disc numbers with
totals, year and a genre of the vocabulary, all consistent within an album.

With --plant, OUT/Planted is the same library with one fault planted in one track of each album,
and OUT/planted.tsv lists them: the fault's class, a tab, the file's path below OUT/Planted.

Every library also holds the albums users met: "Pale Cedar/2020 - Compass Rose/" (titles
"Left - Right", "Now - Then", "1 - 2 - 3 Go"), "Gale & Finch/2019 - Low Tide/" with a track by
"Gale & Finch feat. Tomas Ree", and "Soundtracks/Night Reels/", flagged a compilation of ten
track artists without an album artist.

Usage: make-correct-library.py [--plant] SEED OUT
"""
import json
import os
import random
import shutil
import sys
import tempfile

from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCMP, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TPOS, TRCK
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis

from ffmpeg_run import ffmpeg

HERE = os.path.dirname(os.path.abspath(__file__))
FORMATS = ("mp3", "m4a", "flac", "ogg")

FIRST = ["Ada", "Bruno", "Cleo", "Dario", "Edda", "Felix", "Greta", "Hugo", "Ines", "Jonas", "Kira", "Lio", "Mara",
         "Nils", "Orla", "Pia", "Rafe", "Sana", "Teo", "Uma", "Vera", "Wim", "Yara", "Zeno"]
LAST = ["Lune", "Okafor", "Marr", "Holt", "Berg", "Quinn", "Voss", "Lind", "Paz", "Brandt", "Moreno", "Sol", "Reyes",
        "Ito", "Varga", "Novak", "Falk", "Ree", "Dahl", "Kerr"]
NOUNS = ["Cedar", "Harbour", "Lantern", "Signal", "Ember", "Willow", "Granite", "Tide", "Meadow", "Copper", "Falcon",
         "Orchid", "Hollow", "Ridge", "Marble", "Sparrow", "Velvet", "Comet", "Glacier", "Juniper", "Thistle", "Basalt"]
WORDS = ["Left", "Right", "Now", "Then", "North", "South", "Morning", "Evening", "Rain", "Dust", "Salt", "Glass",
         "Fire", "Ice", "Paper", "Stone", "River", "Light", "Shadow", "Echo", "Drift", "Bloom", "Static", "Ashes",
         "Summer", "Winter", "Home", "Away", "Slow", "Fast", "Blue", "Gold", "Open", "Closed", "Under", "Over"]
NON_LATIN = ["Сергей Волков", "Ελένη Παππά", "東京ライツ", "김하늘", "ليلى حداد", "Đào Minh"]
NON_LATIN_WORDS = ["Ночь", "Θάλασσα", "夜明け", "바다", "قمر", "Sông"]
GUEST_JOINERS = [" feat. ", " ft. ", " featuring ", " with "]
BAND_JOINERS = [" & ", " and ", " + ", "/", ", ", " vs. ", " with ", " x "]
# Faults planted one per album, in turn; the last is one no local rule can see (only a lookup can).
FAULTS = ["year_outlier", "artist_title_stem", "bpm_in_title", "genre_alias", "duplicate_number",
          "ampersand_without_list", "artist_case_variant", "missing_album_artist", "album_typo"]


def genre_vocabulary():
    with open(os.path.join(HERE, "..", "resources", "LibraryCore", "GenreVocabulary.json"), encoding="utf-8") as handle:
        entries = json.load(handle)["entries"]
    return [(entry["canonical"], entry.get("aliases", [])) for entry in entries]


def folder_safe(text):
    return text.replace("/", "_")


class Maker:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.genres = [entry for entry in genre_vocabulary() if entry[1]]
        self.used_names = set()
        self.albums = []  # dicts: folder, tracks (list of dicts), kind

    # ---- names ----
    def unique(self, make):
        for _ in range(200):
            name = make()
            if name.lower() not in self.used_names:
                self.used_names.add(name.lower())
                return name
        raise RuntimeError("no unique name left")

    def person(self):
        return self.unique(lambda: "%s %s" % (self.rng.choice(FIRST), self.rng.choice(LAST)))

    def band(self):
        r = self.rng
        kind = r.randrange(4)
        if kind == 0:  # two names joined, one band
            return self.unique(lambda: r.choice(NOUNS) + r.choice(BAND_JOINERS) + r.choice(NOUNS))
        if kind == 1:
            return self.unique(lambda: "The " + r.choice(NOUNS) + "s")
        if kind == 2:
            return self.unique(lambda: "%s %s" % (r.choice(NOUNS), r.choice(WORDS)))
        return self.unique(lambda: "%s %s & %s" % (r.choice(NOUNS), r.choice(NOUNS), r.choice(NOUNS)))

    def numeric_artist(self):
        return self.unique(lambda: self.rng.choice(["808", "3", "311", "1 2 3", "99", "4 5"]))

    def title(self, taken):
        r = self.rng
        forms = [
            lambda: "%s %s" % (r.choice(WORDS), r.choice(NOUNS)),
            lambda: "%s - %s" % (r.choice(WORDS), r.choice(WORDS)),
            lambda: "%d - %d - %d %s" % (r.randrange(1, 5), r.randrange(5, 9), r.randrange(9, 13), r.choice(WORDS)),
            lambda: "%s %d" % (r.choice(WORDS), r.randrange(1970, 2025)),
            lambda: "%s (%s)" % (r.choice(WORDS), r.choice(NOUNS)),
            lambda: "%s [%s %s]" % (r.choice(NOUNS), r.choice(WORDS), r.choice(WORDS)),
            lambda: "%s, Part %d" % (r.choice(NOUNS), r.randrange(1, 4)),
            lambda: "%s Vol. %d" % (r.choice(WORDS), r.randrange(1, 4)),
            lambda: "%s - %d" % (r.choice(WORDS), r.randrange(1990, 2024)),
            lambda: r.choice(WORDS),
        ]
        for _ in range(100):
            text = r.choice(forms)()
            if text.lower() not in taken:
                taken.add(text.lower())
                return text
        raise RuntimeError("no title left")

    def album_title(self):
        r = self.rng
        forms = [
            lambda: "%s %s" % (r.choice(WORDS), r.choice(NOUNS)),
            lambda: "%s - %s" % (r.choice(NOUNS), r.choice(WORDS)),
            lambda: "%s %d" % (r.choice(NOUNS), r.randrange(1970, 2025)),
            lambda: "%s (%s %s)" % (r.choice(NOUNS), r.choice(WORDS), r.choice(NOUNS)),
            lambda: "%s Vol. %d" % (r.choice(NOUNS), r.randrange(1, 5)),
            lambda: "%s, Part %d" % (r.choice(WORDS), r.randrange(1, 4)),
            lambda: "%d - %d" % (r.randrange(1, 10), r.randrange(10, 20)),
        ]
        return self.unique(lambda: r.choice(forms)())

    # ---- albums ----
    def add_album(self, folder, album, year, genre, credits, album_artist, compilation=False, discs=1, composer=None,
                  fmt=None, layout="nested"):
        """credits: one track artist per track; the tracks are spread over the discs in order."""
        fmt = fmt or self.rng.choice(FORMATS)
        taken = set()
        per_disc = -(-len(credits) // discs)
        tracks = []
        for index, artist in enumerate(credits):
            disc = index // per_disc + 1
            number = index % per_disc + 1
            on_disc = min(per_disc, len(credits) - (disc - 1) * per_disc)
            title = self.title(taken)
            subfolder = folder if discs == 1 else os.path.join(folder, "CD%d" % disc)
            name = "%02d %s.%s" % (number, folder_safe(title), fmt) if layout == "nested" \
                else "%02d - %s.%s" % (number, folder_safe(title), fmt)
            tracks.append(dict(path=os.path.join(subfolder, name), title=title, artist=artist, album=album,
                               albumartist=album_artist, track=number, tracks=on_disc, disc=disc, discs=discs,
                               year=year, genre=genre, compilation=compilation, composer=composer, fmt=fmt))
        self.albums.append(dict(folder=folder, tracks=tracks, album_artist=album_artist, compilation=compilation))

    def genre(self):
        return self.rng.choice(self.genres)[0]

    def year(self):
        return self.rng.randrange(1962, 2025)

    def band_album(self, artist=None, guest=False, remix=False, discs=1):
        r = self.rng
        artist = artist or self.band()
        album, year = self.album_title(), self.year()
        count = r.randrange(3, 8) if discs == 1 else r.randrange(2, 4) * discs
        credits = [artist] * count
        if guest:
            credits[r.randrange(count)] = artist + r.choice(GUEST_JOINERS) + self.person()
        layout = r.choice(["nested", "flat"])
        folder = os.path.join(folder_safe(artist), "%d - %s" % (year, folder_safe(album))) if layout == "nested" \
            else "%s - %s" % (folder_safe(artist), folder_safe(album))
        self.add_album(folder, album, year, self.genre(), credits, artist, discs=discs, layout=layout)
        if remix:
            track = self.albums[-1]["tracks"][r.randrange(count)]
            track["title"] = "%s (%s Remix)" % (track["title"], self.person())

    def compilation(self, flagged, album_artist):
        r = self.rng
        album, year = self.album_title(), self.year()
        count = r.randrange(5, 11)
        credits = [self.person() for _ in range(count)]
        top = r.choice(["Compilations", "Various", "Soundtracks", "Mixes"])
        self.add_album(os.path.join(top, folder_safe(album)), album, year, self.genre(), credits, album_artist,
                       compilation=flagged)

    def classical(self):
        r = self.rng
        composer = self.person()
        performer = r.choice(["%s Quartet", "%s Trio", "%s Ensemble"]) % r.choice(NOUNS)
        album, year = self.album_title(), self.year()
        count = r.randrange(3, 7)
        soloist = self.person()
        mixed = r.randrange(3) == 0
        credits = [performer if not mixed or r.randrange(2) else "%s; %s" % (soloist, performer) for _ in range(count)]
        folder = os.path.join(folder_safe(composer), "%d - %s" % (year, folder_safe(album)))
        self.add_album(folder, album, year, "Classical", credits, composer, composer=composer)

    def non_latin(self):
        r = self.rng
        artist = self.unique(lambda: r.choice(NON_LATIN))
        album = self.unique(lambda: "%s %s" % (r.choice(NON_LATIN_WORDS), r.choice(NON_LATIN_WORDS)))
        year = self.year()
        folder = os.path.join(artist, "%d - %s" % (year, album))
        self.add_album(folder, album, year, self.genre(), [artist] * r.randrange(3, 6), artist)

    def draw(self):
        r = self.rng
        # The cases a user met, in every library.
        self.add_album(os.path.join("Pale Cedar", "2020 - Compass Rose"), "Compass Rose", 2020, "Folk",
                       ["Pale Cedar"] * 4, "Pale Cedar", fmt=r.choice(FORMATS))
        for track, title in zip(self.albums[-1]["tracks"], ["Left - Right", "Now - Then", "1 - 2 - 3 Go", "Compass"]):
            track["title"] = title
            track["path"] = os.path.join(os.path.dirname(track["path"]), "%02d %s.%s" % (track["track"], title, track["fmt"]))
        self.add_album(os.path.join("Gale & Finch", "2019 - Low Tide"), "Low Tide", 2019, "Rock",
                       ["Gale & Finch", "Gale & Finch feat. Tomas Ree", "Gale & Finch"], "Gale & Finch", fmt=r.choice(FORMATS))
        # A flagged compilation of ten track artists without an album artist: one album.
        self.add_album(os.path.join("Soundtracks", "Night Reels"), "Night Reels", 2012, "Soundtrack",
                       [self.person() for _ in range(10)], None, compilation=True, fmt=r.choice(FORMATS))
        self.used_names.update({"pale cedar", "gale & finch", "tomas ree", "night reels"})
        target = r.randrange(60, 101)
        makers = [
            lambda: self.band_album(),
            lambda: self.band_album(guest=True),
            lambda: self.band_album(remix=True),
            lambda: self.band_album(discs=2),
            lambda: self.band_album(discs=3),
            lambda: self.band_album(artist=self.numeric_artist()),
            lambda: self.compilation(True, None),
            lambda: self.compilation(True, "Various Artists"),
            lambda: self.compilation(False, "Various Artists"),
            lambda: self.classical(),
            lambda: self.non_latin(),
        ]
        while sum(len(album["tracks"]) for album in self.albums) < target:
            r.choice(makers)()

    # ---- faults ----
    def plant(self):
        """One fault per album, the classes in turn; returns (class, track) pairs."""
        planted = []
        turn = 0
        for album in self.albums:
            tracks = album["tracks"]
            if len(tracks) < 3:
                continue
            # A classical album, billed to another artist than its tracks', takes the fault only it can carry.
            billed_apart = album["album_artist"] not in (None, "Various Artists") \
                and len({t["artist"] for t in tracks}) == 1 and tracks[0]["artist"] != album["album_artist"]
            for attempt in range(len(FAULTS)):
                if billed_apart and attempt == 0:
                    fault = "missing_album_artist"
                else:
                    fault = FAULTS[turn % len(FAULTS)]
                    turn += 1
                track = self.plant_one(fault, album)
                if track:
                    planted.append((fault, track))
                    break
        return planted

    def plant_one(self, fault, album):
        r = self.rng
        tracks = album["tracks"]
        one_artist = len({t["artist"] for t in tracks}) == 1
        # A track of the album's own artist, not its guest (a compilation's tracks are all its own).
        various = album["compilation"] or album["album_artist"] in (None, "Various Artists")
        main = max(tracks, key=lambda t: sum(u["artist"] == t["artist"] for u in tracks))["artist"]
        track = next((t for t in tracks[1:] if various or t["artist"] == main), tracks[1])
        if fault == "year_outlier":
            track["year"] += r.randrange(5, 30)
        elif fault == "artist_title_stem":
            # A numeric artist or a title with dashes of its own would make the stem ambiguous.
            if not one_artist or plain_title(track) is None:
                return None
            track["title"] = "%s - %s" % (track["artist"], track["title"])
        elif fault == "bpm_in_title":
            track["title"] = "%s (%d BPM)" % (track["title"], r.randrange(80, 175))
        elif fault == "genre_alias":
            aliases = next(aliases for canonical, aliases in self.genres if canonical == track["genre"]) \
                if any(canonical == track["genre"] for canonical, _ in self.genres) else []
            if not aliases:
                return None
            track["genre"] = r.choice(aliases)
        elif fault == "duplicate_number":
            other = next((t for t in tracks if t is not track and t["disc"] == track["disc"]
                          and (various or t["artist"] == track["artist"])), None)
            if not other:
                return None
            track["track"] = other["track"]
        elif fault == "ampersand_without_list":
            # The duet billed in the title alone; the partner has a song of his own elsewhere.
            if not one_artist or album["compilation"] or album["album_artist"] != track["artist"] \
                    or any(joiner.strip() in track["artist"] for joiner in BAND_JOINERS) or plain_title(track) is None:
                return None
            partner = next((t["artist"] for a in self.albums if a is not album for t in a["tracks"]
                            if a["album_artist"] == t["artist"] and "&" not in t["artist"]), None)
            if not partner:
                return None
            track["title"] = "%s & %s - %s" % (track["artist"], partner, track["title"])
        elif fault == "artist_case_variant":
            if not one_artist or track["artist"].lower() == track["artist"]:
                return None
            track["artist"] = track["artist"].lower()
        elif fault == "missing_album_artist":
            if not one_artist or album["album_artist"] in (None, track["artist"]):
                return None
            track["albumartist"] = None
        elif fault == "album_typo":
            album_title = track["album"]
            letters = [i for i, c in enumerate(album_title) if c.isalpha()]
            if len(letters) < 4:
                return None
            i = letters[len(letters) // 2]
            track["album"] = album_title[:i] + album_title[i + 1:]
        return track


def plain_title(track):
    """The track's title when neither it nor the artist holds a dash or is a number."""
    if " - " in track["title"] or track["artist"].replace(" ", "").isdigit():
        return None
    return track["title"]


# ---- files ----
def make_templates(folder):
    """One short tone per format; bit-exact, so that every run encodes the same bytes."""
    codecs = {"mp3": ["-c:a", "libmp3lame", "-b:a", "32k"], "m4a": ["-c:a", "aac", "-b:a", "32k"],
              "flac": ["-c:a", "flac"], "ogg": ["-c:a", "libvorbis", "-q:a", "0"]}
    paths = {}
    for fmt, codec in codecs.items():
        path = os.path.join(folder, "template." + fmt)
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=0.4", "-ac", "1", "-ar", "22050", "-fflags", "+bitexact",
               "-flags:a", "+bitexact", "-map_metadata", "-1", *codec, path)
        paths[fmt] = path
    return paths


def write_tags(path, track):
    fmt = track["fmt"]
    if fmt == "mp3":
        tags = ID3()
        tags.add(TIT2(encoding=3, text=track["title"]))
        tags.add(TPE1(encoding=3, text=track["artist"]))
        tags.add(TALB(encoding=3, text=track["album"]))
        if track["albumartist"]:
            tags.add(TPE2(encoding=3, text=track["albumartist"]))
        tags.add(TRCK(encoding=3, text="%d/%d" % (track["track"], track["tracks"])))
        tags.add(TPOS(encoding=3, text="%d/%d" % (track["disc"], track["discs"])))
        tags.add(TDRC(encoding=3, text=str(track["year"])))
        tags.add(TCON(encoding=3, text=track["genre"]))
        if track["compilation"]:
            tags.add(TCMP(encoding=3, text="1"))
        if track["composer"]:
            tags.add(TCOM(encoding=3, text=track["composer"]))
        tags.save(path, v2_version=4)
    elif fmt == "m4a":
        tags = MP4(path)
        tags["\xa9nam"] = track["title"]
        tags["\xa9ART"] = track["artist"]
        tags["\xa9alb"] = track["album"]
        if track["albumartist"]:
            tags["aART"] = track["albumartist"]
        tags["trkn"] = [(track["track"], track["tracks"])]
        tags["disk"] = [(track["disc"], track["discs"])]
        tags["\xa9day"] = str(track["year"])
        tags["\xa9gen"] = track["genre"]
        if track["compilation"]:
            tags["cpil"] = True
        if track["composer"]:
            tags["\xa9wrt"] = track["composer"]
        tags.save()
    else:
        tags = FLAC(path) if fmt == "flac" else OggVorbis(path)
        values = dict(TITLE=track["title"], ARTIST=track["artist"], ALBUM=track["album"], TRACKNUMBER=str(track["track"]),
                      TRACKTOTAL=str(track["tracks"]), DISCNUMBER=str(track["disc"]), DISCTOTAL=str(track["discs"]),
                      DATE=str(track["year"]), GENRE=track["genre"])
        if track["albumartist"]:
            values["ALBUMARTIST"] = track["albumartist"]
        if track["compilation"]:
            values["COMPILATION"] = "1"
        if track["composer"]:
            values["COMPOSER"] = track["composer"]
        for key, value in values.items():
            tags[key] = value
        tags.save()


def write_library(root, albums, templates):
    for album in albums:
        for track in album["tracks"]:
            path = os.path.join(root, track["path"])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(templates[track["fmt"]], path)
            write_tags(path, track)


def main(argv):
    plant = "--plant" in argv
    argv = [a for a in argv if a != "--plant"]
    if len(argv) != 2 or not argv[0].isdigit():
        sys.exit(__doc__)
    seed, out = int(argv[0]), argv[1]
    maker = Maker(seed)
    maker.draw()
    with tempfile.TemporaryDirectory() as scratch:
        templates = make_templates(scratch)
        write_library(os.path.join(out, "Library"), maker.albums, templates)
        if plant:
            planted = maker.plant()
            write_library(os.path.join(out, "Planted"), maker.albums, templates)
            with open(os.path.join(out, "planted.tsv"), "w", encoding="utf-8") as listing:
                for fault, track in planted:
                    listing.write("%s\t%s\n" % (fault, track["path"]))


if __name__ == "__main__":
    main(sys.argv[1:])
