#!/usr/bin/python3
"""Makes a seeded library larger than one page of every list, for tools/check-screen-counts.sh: 150
albums of 8 tracks (1,200 files) by 80 artists in 15 genres, from a few silent FLAC and MP3 files of
different lengths made once with ffmpeg, copied and retagged with mutagen. Album 0 is a compilation
("Various Artists", each track by another artist); album 1 holds 4 songs, each as FLAC and as MP3.
The same SEED gives the same files. Besides the random names, a few words appear once, so that
a filter or a search narrows to a known part of the library:
  Zephyrine  the first name of one artist (nothing else holds it)
  Obsidian   a word of one album's title
  Quasar     a word of 3 of the 8 titles of one album
  Twofold    the title of the two-format album
  Anthology  the title of the compilation
  Shoegaze   one genre
With KAVRO_COUNT_RELEASES=1 two albums are two releases of one title, "Abbey Velvet" by "Aaron
Velvet" (the first artist in name order), in folders of their own: 8 FLAC tracks of one year and 5 MP3 of a later one.
With KAVRO_COUNT_ACCENTS=1 some names are accented or differ only in case or in form: artists
"Élodie Quillfeather" written in NFC and in NFD, "élodie Quillfeather", "Åsa Lindqvist", "åsa lindqvist"
and "Þóra Holt" stand for the last generated ones, and every seventh song's first word is one of
ACCENTED ("Été" in both forms and in other cases, "Åskväder", "Þókan", "Útfall", "Écho" beside
"echo"); the rest of the library is as without it.
With KAVRO_COUNT_GATHERED=1 a Various Artists album, "Gathered Hits", gathers four songs of one
length by four other artists from three folders of its own, each file named by its number alone
(three "01.flac"); it draws from a random of its own, so the rest of the library is as without it.

Usage: make-count-library.py SEED OUTDIR    prints "album ARTIST|ALBUM" for the albums named above
"""
import os
import random
import shutil
import sys
import tempfile

from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCON, TDRC, TIT2, TPE1, TPE2, TRCK

from ffmpeg_run import ffmpeg

FIRST = ["Ada", "Bram", "Cleo", "Dorian", "Elsa", "Felix", "Greta", "Hugo", "Iris", "Jonas", "Kira", "Lior",
         "Mira", "Nils", "Orla", "Piet", "Rosa", "Sven", "Tilda", "Ugo"]
LAST = ["Marsh", "Vane", "Holt", "Crane", "Pike", "Wren", "Lowe", "Frost", "Hale", "Moss", "Reed", "Stone",
        "Drake", "Finch", "Gray", "Heath"]
WORDS = ["Morning", "Harbour", "Electric", "Silent", "Golden", "Winter", "Paper", "Neon", "Distant", "Lowland",
         "Copper", "Midnight", "Glass", "River", "Summer", "Echo", "Velvet", "Northern", "Hollow", "Signal"]
NOUNS = ["Songs", "Lights", "Rooms", "Tides", "Maps", "Gardens", "Signals", "Avenues", "Letters", "Fields"]
GENRES = ["Indie Rock", "Electronic", "Jazz", "Folk", "Ambient", "Pop", "Classical", "Hip-Hop", "Blues", "Reggae",
          "Soul", "Metal", "Country", "Funk", "Shoegaze"]
# Letters sorted among their own (É, Å, Ú) and after Z (Þ); the NFC and NFD forms of one word; words
# that differ only in case or in an accent.
ACCENTED = ["Été", "E\u0301te\u0301", "été", "ETE", "Åskväder", "Þókan", "þókan", "Útfall", "Écho", "echo", "ECHO"]
ACCENTED_ARTISTS = ["Élodie Quillfeather", "E\u0301lodie Quillfeather", "élodie Quillfeather", "Åsa Lindqvist",
                    "åsa lindqvist", "Þóra Holt"]
ACCENTS = os.environ.get("KAVRO_COUNT_ACCENTS") == "1"
SECONDS = [31, 67, 123, 187, 241]
# KAVRO_COUNT_ALBUMS makes a larger library of the same kind (the random walk takes 400 albums).
ALBUMS, TRACKS, ARTIST_COUNT = int(os.environ.get("KAVRO_COUNT_ALBUMS", "150")), 8, 80
RELEASES = os.environ.get("KAVRO_COUNT_RELEASES") == "1"
GATHERED = os.environ.get("KAVRO_COUNT_GATHERED") == "1"
GATHERED_ARTISTS = ["Quinn Averly", "Yusra Delacroix", "Wendel Okoro", "Xenia Brandt"]


def base_files(folder):
    """One silent FLAC and MP3 per length, made in one ffmpeg run."""
    args = []
    for seconds in SECONDS:
        args += ["-f", "lavfi", "-t", str(seconds), "-i", "anullsrc=r=8000:cl=mono"]
    for i, seconds in enumerate(SECONDS):
        args += ["-map", "%d" % i, os.path.join(folder, "%d.flac" % seconds)]
        args += ["-map", "%d" % i, "-b:a", "8k", os.path.join(folder, "%d.mp3" % seconds)]
    ffmpeg(*args)


def names(rng):
    artists = set()
    while len(artists) < ARTIST_COUNT - 1:
        artists.add("%s %s" % (rng.choice(FIRST), rng.choice(LAST)))
    artists = sorted(artists)
    rng.shuffle(artists)
    if ACCENTS:
        artists[-len(ACCENTED_ARTISTS):] = ACCENTED_ARTISTS
    return ["Zephyrine " + rng.choice(LAST)] + artists


def album_title(rng, n):
    return "%s %s %d" % (rng.choice(WORDS), rng.choice(NOUNS), n)


def tag_flac(path, title, artist, album_artist, album, number, genre, year, compilation):
    audio = FLAC(path)
    audio.update({"TITLE": title, "ARTIST": artist, "ALBUMARTIST": album_artist, "ALBUM": album,
                  "TRACKNUMBER": str(number), "GENRE": genre, "DATE": str(year)})
    if compilation:
        audio["COMPILATION"] = "1"
    audio.save()


def tag_mp3(path, title, artist, album_artist, album, number, genre, year):
    tags = ID3()
    for frame in (TIT2(encoding=3, text=title), TPE1(encoding=3, text=artist), TPE2(encoding=3, text=album_artist),
                  TALB(encoding=3, text=album), TRCK(encoding=3, text=str(number)), TCON(encoding=3, text=genre),
                  TDRC(encoding=3, text=str(year))):
        tags.add(frame)
    tags.save(path)


def main():
    seed, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(seed)
    artists = names(rng)
    genres = GENRES[:]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as bases:
        base_files(bases)
        obsidian, quasar = rng.randrange(2, ALBUMS), None
        while quasar is None or quasar == obsidian:
            quasar = rng.randrange(2, ALBUMS)
        quasar_tracks = set(rng.sample(range(1, TRACKS + 1), 3))
        # The two releases take the last albums that hold no other named word.
        releases = sorted([n for n in range(ALBUMS - 1, 1, -1) if n not in (obsidian, quasar)][:2]) if RELEASES else []
        first_release = {}
        for n in range(ALBUMS):
            compilation, two_formats = n == 0, n == 1
            # Every artist heads at least one album; Zephyrine's heads two.
            album_artist = "Various Artists" if compilation else artists[(n - 1) % ARTIST_COUNT] if n <= ARTIST_COUNT \
                else artists[rng.randrange(ARTIST_COUNT)]
            title = album_title(rng, n)
            if n == obsidian:
                title = "Obsidian " + title
            elif compilation:
                title = "Anthology " + title
            elif two_formats:
                title = "Twofold " + title
            genre = genres[n % len(genres)]
            year = 1970 + rng.randrange(50)
            folder = os.path.join(out, "%03d" % n)
            os.makedirs(folder, exist_ok=True)
            songs = TRACKS // 2 if two_formats else TRACKS
            formats = ["flac", "mp3"] if two_formats else ["flac"]
            if n in releases:
                title = "Abbey Velvet"
                if n == releases[0]:
                    album_artist = "Aaron Velvet"  # first in the grid's artist order
                    first_release = {"artist": album_artist, "year": year}
                else:
                    album_artist, year = first_release["artist"], first_release["year"] + 12 + rng.randrange(20)
                    songs, formats = 5, ["mp3"]
            for number in range(1, songs + 1):
                song = "%s %s" % (rng.choice(WORDS), rng.choice(NOUNS))
                serial = n * TRACKS + number
                if ACCENTS and serial % 7 == 0:
                    song = "%s %s" % (ACCENTED[serial // 7 % len(ACCENTED)], song.split(" ", 1)[1])
                if n == quasar and number in quasar_tracks:
                    song = "Quasar " + song
                track_artist = artists[rng.randrange(1, ARTIST_COUNT)] if compilation else album_artist
                seconds = rng.choice(SECONDS)
                for extension in formats:
                    path = os.path.join(folder, "%02d.%s" % (number, extension))
                    shutil.copyfile(os.path.join(bases, "%d.%s" % (seconds, extension)), path)
                    if extension == "flac":
                        tag_flac(path, song, track_artist, album_artist, title, number, genre, year, compilation)
                    else:
                        tag_mp3(path, song, track_artist, album_artist, title, number, genre, year)
            if n in (0, 1, obsidian, quasar):
                role = {0: "compilation", 1: "two-formats", obsidian: "obsidian", quasar: "quasar"}[n]
                print("%s %s|%s" % (role, album_artist, title))
            if n in releases:
                print("release %s|%s|%d|%d" % (album_artist, title, year, songs))
        if GATHERED:
            gathered = random.Random("%d/gathered" % seed)
            year, seconds = 1970 + gathered.randrange(50), gathered.choice(SECONDS)
            for artist, (sub, number) in zip(GATHERED_ARTISTS, [("g1", 1), ("g2", 1), ("g3", 1), ("g3", 2)]):
                folder = os.path.join(out, "gathered", sub)
                os.makedirs(folder, exist_ok=True)
                path = os.path.join(folder, "%02d.flac" % number)
                shutil.copyfile(os.path.join(bases, "%d.flac" % seconds), path)
                song = "%s %s" % (gathered.choice(WORDS), gathered.choice(NOUNS))
                tag_flac(path, song, artist, "Various Artists", "Gathered Hits", number, GENRES[0], year, True)
            print("gathered Various Artists|Gathered Hits")


main()
