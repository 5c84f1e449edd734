#!/usr/bin/python3
"""Makes the fixed demo library the screenshot tool photographs: ALBUMS albums of short tones in
turn MP3, FLAC and M4A, tagged with mutagen, with covers drawn by ffmpeg's lavfi sources. Every
fifth album has no artwork, album 4 is a compilation of several artists ("Various Artists"), and
album 1 is kept twice, in FLAC and in MP3 (one song per track position, two copies each).
With --faults some tags carry what Fix metadata repairs: albums 0, 2, 6, 8, … (MP3 and M4A) are
tagged with edition and format notes after their title ("… (Deluxe Edition) [FLAC]").
With --messy it makes instead a small library of the names users have: very long album, artist,
title, genre and composer names, CJK, right-to-left scripts, emoji and combining accents, a
two-disc album, an album without artwork and a file with no tags at all (ALBUMS is ignored).

Usage: make-demo-library.py [--faults | --messy] OUTDIR [ALBUMS]   (ALBUMS defaults to 48)
Same input, same files: names, tags and pictures depend only on the album number.
"""
import concurrent.futures
import os
import shutil
import sys

from mutagen.flac import FLAC, Picture
from mutagen.id3 import APIC, ID3, TALB, TCMP, TCON, TDRC, TIT2, TPE1, TPE2, TRCK
from mutagen.mp4 import MP4, MP4Cover

from ffmpeg_run import ffmpeg

ARTISTS = ["Aurora Vale", "The Lanterns", "Milo Brandt", "Sea of Glass", "Juniper Reed", "Northbound",
           "Ines Carvalho", "Paper Satellites", "Hollow Pines", "Kasimir Orel", "Velvet Static", "Odile Marchand"]
WORDS = ["Morning", "Harbour", "Electric", "Silent", "Golden", "Winter", "Paper", "Neon", "Distant", "Lowland",
         "Copper", "Midnight", "Glass", "River", "Summer", "Echo"]
NOUNS = ["Songs", "Lights", "Rooms", "Tides", "Maps", "Gardens", "Signals", "Avenues", "Letters", "Fields"]
GENRES = ["Indie Rock", "Electronic", "Jazz", "Folk", "Ambient", "Pop", "Classical", "Hip-Hop"]
COVERS = ["testsrc2=s=400x400", "mandelbrot=s=400x400", "gradients=s=400x400:seed={n}", "cellauto=s=400x400:seed={n}",
          "rgbtestsrc=s=400x400", "smptehdbars=s=400x400", "life=s=400x400:seed={n}:mold=10", "color=c=0x{c}:s=400x400"]
TRACKS_PER_ALBUM = 2


# A start of ffmpeg costs more than the one picture or second of sound it makes: each call makes a
# batch of outputs, one lavfi source each, and the batches run side by side.
BATCH = 24


def ffmpeg_batches(outputs):
    """outputs: (lavfi source, output options, path) each, made as one ffmpeg run would make it."""
    def run(batch):
        args = []
        for source, _, _ in batch:
            args += ["-f", "lavfi", "-i", source]
        for i, (_, options, path) in enumerate(batch):
            args += ["-map", "%d" % i, *options, path]
        ffmpeg(*args)
    batches = [outputs[i:i + BATCH] for i in range(0, len(outputs), BATCH)]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        list(pool.map(run, batches))


def cover_source(n):
    return COVERS[n % len(COVERS)].format(n=n, c="%06x" % ((n * 2654435761) & 0xFFFFFF))


COVER_OPTIONS = ["-frames:v", "1", "-q:v", "4"]


def kinds(n):
    return ["flac", "mp3"] if n == 1 else [["mp3", "flac", "m4a"][n % 3]]


def tone_key(kind, n, track):
    return kind, 220 + 20 * ((n + track) % 30)


def tone_output(key, path):
    kind, frequency = key
    codec = {"mp3": "libmp3lame", "flac": "flac", "m4a": "aac"}[kind]
    extra = ["-b:a", "64k"] if codec != "flac" else []
    return "sine=frequency=%d:duration=1:sample_rate=22050" % frequency, ["-c:a", codec, *extra], path


def album(out, n, tones, covers, faults=False):
    compilation = n == 4
    artist = "Various Artists" if compilation else ARTISTS[n % len(ARTISTS)]
    title = "%s %s" % (WORDS[n % len(WORDS)], NOUNS[(n * 7) % len(NOUNS)])
    if compilation:
        title = "Summer Hits"
    year = 1978 + (n * 5) % 45
    genre = GENRES[n % len(GENRES)]
    folder = os.path.join(out, "%02d %s - %s" % (n, artist, title))
    # The album tag only: file and folder names stay clean.
    album_tag = title + " (Deluxe Edition) [FLAC]" if faults and n % 6 in (0, 2) else title
    os.makedirs(folder, exist_ok=True)
    art = None
    if n in covers:
        with open(covers[n], "rb") as f:
            art = f.read()
    for kind, track in [(kind, track) for kind in kinds(n) for track in range(1, TRACKS_PER_ALBUM + 1)]:
        track_artist = ARTISTS[(n + track * 3) % len(ARTISTS)] if compilation else artist
        name = "Track %d of %s" % (track, title)
        path = os.path.join(folder, "%02d %s.%s" % (track, name, kind))
        if kind == "mp3":
            shutil.copyfile(tones[tone_key(kind, n, track)], path)
            tags = ID3()
            tags.add(TIT2(encoding=3, text=name))
            tags.add(TPE1(encoding=3, text=track_artist))
            tags.add(TPE2(encoding=3, text=artist))
            tags.add(TALB(encoding=3, text=album_tag))
            tags.add(TRCK(encoding=3, text="%d/%d" % (track, TRACKS_PER_ALBUM)))
            tags.add(TDRC(encoding=3, text=str(year)))
            tags.add(TCON(encoding=3, text=genre))
            if compilation:
                tags.add(TCMP(encoding=3, text="1"))
            if art:
                tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="Cover", data=art))
            tags.save(path)
        elif kind == "flac":
            shutil.copyfile(tones[tone_key(kind, n, track)], path)
            audio = FLAC(path)
            audio.update({"TITLE": name, "ARTIST": track_artist, "ALBUMARTIST": artist, "ALBUM": album_tag,
                          "TRACKNUMBER": str(track), "TRACKTOTAL": str(TRACKS_PER_ALBUM), "DATE": str(year),
                          "GENRE": genre})
            if compilation:
                audio["COMPILATION"] = "1"
            if art:
                picture = Picture()
                picture.type, picture.mime, picture.data = 3, "image/jpeg", art
                audio.add_picture(picture)
            audio.save()
        else:
            shutil.copyfile(tones[tone_key(kind, n, track)], path)
            audio = MP4(path)
            audio["\xa9nam"], audio["\xa9ART"], audio["aART"] = [name], [track_artist], [artist]
            audio["\xa9alb"], audio["\xa9day"], audio["\xa9gen"] = [album_tag], [str(year)], [genre]
            audio["trkn"] = [(track, TRACKS_PER_ALBUM)]
            if compilation:
                audio["cpil"] = True
            if art:
                audio["covr"] = [MP4Cover(art, imageformat=MP4Cover.FORMAT_JPEG)]
            audio.save()


LONG = "The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists"
# (album artist, album, genre, composer, year, cover?, [(disc, title, track artist)]); a track artist
# of None is the album artist.
MESSY = [
    (LONG, "Symphonies, Overtures, Interludes And Other Assorted Orchestral Works Recorded Live In Concert",
     "Contemporary Orchestral Crossover With Choral Elements", "Johann Friedrich Wilhelm Ambrosius Kleinschmidt-Oberhausen",
     1999, True,
     [(1, "Movement The First: An Unusually Long Allegro Ma Non Troppo With Variations On A Theme", None),
      (1, "Intermezzo", None),
      (2, "Second Disc Opening: A Very Long Overture For Full Orchestra And Double Choir In Seven Parts", None),
      (2, "Finale", "Featuring An Exceptionally Long Guest Soloist Name That Goes On And On And On")]),
    ("坂本 龍一と東京フィルハーモニー交響楽団", "夜明けの歌 — 東京の四季と遠い海の記憶", "ポップス・クラシカル", "久石 譲",
     2004, True,
     [(1, "春の海", None), (1, "夏の終わりに聴こえた遠い雷鳴と蝉の声", None)]),
    ("فيروز والأوركسترا الوطنية", "أغاني الصباح على شاطئ البحر", "موسيقى عربية كلاسيكية", "الأخوين رحباني",
     1975, True,
     [(1, "نسم علينا الهوى", None), (1, "سهار بعد سهار في ليالي الصيف الطويلة", None)]),
    ("להקת הנחל והתזמורת", "שירים מן הגליל העליון", "זמר עברי", "נעמי שמר",
     1968, False,
     [(1, "ירושלים של זהב", None), (1, "לו יהי", None)]),
    ("Beyoncé & Zoë Ŝtráßé ñ̃ẍ̌", "🎉 Party Mix 🎶🔥 Ünïcödé Édition", "Électro-Pop 💃", "Zoë Åkerlund-Ñúñez",
     2021, True,
     [(1, "Café Déjà Vu 👩‍🎤", None), (1, "Ṩ̈ó̤m̃è̥ Çømbíñíñg Mārks", "Ålbín 🦊 Øverli")]),
]


def messy(out):
    made = os.path.join(out, ".made")
    os.makedirs(made, exist_ok=True)
    covers = {n: os.path.join(made, "cover-%d.jpg" % n) for n, entry in enumerate(MESSY) if entry[5]}
    tone = os.path.join(made, "tone.flac")
    ffmpeg_batches([(cover_source(n + 1), COVER_OPTIONS, path) for n, path in covers.items()]
                   + [tone_output(("flac", 330), tone)])
    for n, (artist, title, genre, composer, year, _, tracks) in enumerate(MESSY):
        folder = os.path.join(out, "%02d" % n)
        os.makedirs(folder, exist_ok=True)
        discs = max(disc for disc, _, _ in tracks)
        for i, (disc, name, track_artist) in enumerate(tracks):
            on_disc = [t for t in tracks if t[0] == disc]
            number = on_disc.index(tracks[i]) + 1
            path = os.path.join(folder, "%d-%02d.flac" % (disc, number))
            shutil.copyfile(tone, path)
            audio = FLAC(path)
            audio.update({"TITLE": name, "ARTIST": track_artist or artist, "ALBUMARTIST": artist, "ALBUM": title,
                          "TRACKNUMBER": str(number), "TRACKTOTAL": str(len(on_disc)), "DISCNUMBER": str(disc),
                          "DISCTOTAL": str(discs), "DATE": str(year), "GENRE": genre, "COMPOSER": composer})
            if n in covers:
                picture = Picture()
                picture.type, picture.mime = 3, "image/jpeg"
                with open(covers[n], "rb") as f:
                    picture.data = f.read()
                audio.add_picture(picture)
            audio.save()
    # No tags at all: the library knows it by its file name only.
    untagged = os.path.join(out, "Unsorted")
    os.makedirs(untagged, exist_ok=True)
    path = os.path.join(untagged, "recording from an old cassette, side B, untitled (2).flac")
    shutil.copyfile(tone, path)
    FLAC(path).delete()
    shutil.rmtree(made)


def main():
    args = sys.argv[1:]
    faults = "--faults" in args
    if "--messy" in args:
        args = [a for a in args if a != "--messy"]
        if len(args) not in (1, 2) or faults:
            sys.exit(__doc__)
        os.makedirs(args[0], exist_ok=True)
        messy(args[0])
        return
    args = [a for a in args if a != "--faults"]
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    out = args[0]
    albums = int(args[1]) if len(args) == 2 else 48
    os.makedirs(out, exist_ok=True)
    # Every cover, and each tone the albums share, made first in batches; the albums copy them.
    made = os.path.join(out, ".made")
    os.makedirs(made, exist_ok=True)
    covers = {n: os.path.join(made, "cover-%d.jpg" % n) for n in range(albums) if n % 5 != 0}
    tones = {}
    for n in range(albums):
        for kind in kinds(n):
            for track in range(1, TRACKS_PER_ALBUM + 1):
                key = tone_key(kind, n, track)
                tones.setdefault(key, os.path.join(made, "tone-%d.%s" % (key[1], kind)))
    ffmpeg_batches([(cover_source(n), COVER_OPTIONS, path) for n, path in covers.items()]
                   + [tone_output(key, path) for key, path in tones.items()])
    for n in range(albums):
        album(out, n, tones, covers, faults)
    shutil.rmtree(made)


if __name__ == "__main__":
    main()
