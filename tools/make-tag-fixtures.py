#!/usr/bin/python3
"""Makes small tagged audio files for the tag-reading tests, with ffmpeg (audio, RIFF INFO, CAF
info, attached pictures) and mutagen (exact ID3v2, MP4 and Xiph fields).

Usage: make-tag-fixtures.py OUTDIR
       make-tag-fixtures.py --library OUTDIR COUNT [CORRUPT]
       make-tag-fixtures.py --shared-libraries OUTDIR
       make-tag-fixtures.py --folder-audit OUTDIR

Writes into OUTDIR the fixtures below and manifest.json: for every file mutagen can read, the
items as mutagen sees them, [identifier, text or null], identifiers written keyspace/key
(id3/TPE2, id3/TXXX:DESC, itsk/aART, itsk/----:com.apple.iTunes:NAME, xiph/ALBUMARTIST).

Also writes OUTDIR/reader/: one folder per file of tones in every format the reader supports,
tagged through each format's own field names, and reader.json: per file, the reading those
tags stand for (see make_reader_fixtures).

--library makes one folder of many tagged files (see make_library_fixtures); --shared-libraries
makes the ones the indexing tests share, side by side: OUTDIR/Tagged/Music (251 files and one
corrupt) and OUTDIR/Large/Large (2,000 files), each with its .json; --folder-audit makes the
folder the folder audit report is checked on (see make_folder_audit_fixtures).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

from mutagen.aiff import AIFF
from mutagen.flac import FLAC, Picture
from mutagen.id3 import (APIC, COMM, GRP1, ID3, TALB, TBPM, TCMP, TCOM, TCON, TDOR, TDRC, TIPL,
                         TIT1, TIT2, TIT3, TMCL, TPE1, TPE2, TPE3, TPE4, TPOS, TPUB, TRCK, TSO2,
                         TSOA, TSOP, TSOT, TXXX)
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.wave import WAVE

from ffmpeg_run import ffmpeg


# Many fixtures start from the same encoded audio: each distinct encoding is made once, kept apart
# from OUT (the fixtures are tagged in place), and copied. ffmpeg's start-up (it loads some hundred
# libraries), not the encoding, is most of what a fixture costs: the encodings known at the start are
# made by one ffmpeg run per source with an output each, the others as asked for, on a pool.
_ENCODED = {}
_ENCODED_DIR = tempfile.TemporaryDirectory()
_ENCODED_LOCK = threading.Lock()
_POOL = ThreadPoolExecutor(max_workers=max(4, os.cpu_count() or 4))


def _source(args):
    """The input options of ffmpeg ARGS, up to and including "-i SOURCE"; output options follow."""
    return tuple(args[:list(args).index("-i") + 2])


def ffmpeg_outputs(outputs):
    """One ffmpeg run making every (args, target) of OUTPUTS, all of one source."""
    source = _source(outputs[0][0])
    ffmpeg(*source, *[arg for args, target in outputs for arg in (*args[len(source):], target)])


def _start_encodings(wanted):
    """Starts the encodings of WANTED, (extension, args) pairs not yet asked for, in one ffmpeg run
    for each source."""
    batch = []
    with _ENCODED_LOCK:
        for extension, args in wanted:
            key = (tuple(args), extension)
            if key not in _ENCODED:
                target = os.path.join(_ENCODED_DIR.name, "%d%s" % (len(_ENCODED), extension))
                _ENCODED[key] = target
                batch.append((key, target))
        # A run per source: given two inputs, ffmpeg reads each on a thread and polls them with
        # sleeps, several times slower.
        sources = []
        for key, _ in batch:
            source = _source(key[0])
            if source not in sources:
                sources.append(source)
        for source in sources:
            group = [(key, target) for key, target in batch if _source(key[0]) == source]
            job = _POOL.submit(ffmpeg_outputs, [(list(key[0]), target) for key, target in group])
            for key, target in group:
                _ENCODED[key] = (job, target)


def encode(path, *args):
    extension = os.path.splitext(path)[1]
    _start_encodings([(extension, args)])
    with _ENCODED_LOCK:
        job, target = _ENCODED[(tuple(args), extension)]
    job.result()
    shutil.copyfile(target, path)


def silence_args(codec, seconds="1", extra=()):
    return ("-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", seconds, "-c:a", codec, *extra)


def silence(path, codec, seconds="1", extra=()):
    encode(path, *silence_args(codec, seconds, extra))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def id3_items(tags):
    items = []
    for frame in tags.values():
        key = frame.FrameID
        if key == "TXXX":
            key += ":" + frame.desc
        text = None
        if key in ("TIPL", "TMCL"):
            text = "\0".join(part for pair in frame.people for part in pair)
        elif hasattr(frame, "text") and key != "COMM":
            text = "; ".join(str(t) for t in frame.text)
        elif key == "COMM":
            text = "; ".join(frame.text)
        items.append(["id3/" + key, text])
    return items


def mp4_items(tags):
    items = []
    for key, value in tags.items():
        if key == "covr":
            items.extend(["itsk/covr", None] for _ in value)
            continue
        text = None
        if not isinstance(value, list):
            pass
        elif value and all(isinstance(v, str) for v in value):
            text = "; ".join(value)
        elif value and all(isinstance(v, MP4FreeForm) for v in value) and value[0].dataformat == 1:
            text = "; ".join(bytes(v).decode("utf-8") for v in value)
        items.append(["itsk/" + key, text])
    return items


def xiph_items(flac):
    items = [["xiph/" + key.upper(), value] for key, value in flac.tags]
    items.extend(["xiph/METADATA_BLOCK_PICTURE", None] for _ in flac.pictures)
    return items


# Info chunks ffmpeg writes, and the bare MP3s (no ID3v2, no Xing frame) mutagen tags afresh.
WAV_INFO = ("-metadata", "title=Info Title", "-metadata", "artist=Info Artist", "-metadata", "album=Info Album",
            "-metadata", "date=2001", "-metadata", "genre=Folk")
CAF_INFO = ("-metadata", "title=Caf Title", "-metadata", "artist=Caf Artist", "-metadata", "album=Caf Album",
            "-metadata", "composer=Caf Composer")
CAF_FULL_INFO = ("-metadata", "title=Caf Title", "-metadata", "artist=Caf Artist", "-metadata", "album=Caf Album",
                 "-metadata", "album_artist=Caf Band", "-metadata", "genre=Jazz", "-metadata", "date=2003",
                 "-metadata", "track=5/12", "-metadata", "composer=Caf Composer")
BARE_MP3 = ("-id3v2_version", "0", "-write_xing", "0")
UNTAGGED_MP3 = ("-map_metadata", "-1", "-write_xing", "0", "-id3v2_version", "0")
COVER_300 = ("-f", "lavfi", "-i", "testsrc=s=300x300", "-frames:v", "1")
COVER_WIDE = ("-f", "lavfi", "-i", "testsrc=s=300x100", "-frames:v", "1")
COVER_PNG = ("-f", "lavfi", "-i", "color=c=blue:s=30x20", "-frames:v", "1")


def start_encodings():
    """Starts every encoding the fixtures copy from, all in one go; one missing here is still made,
    only when first asked for."""
    wanted = [(extension, silence_args(codec, seconds, extra))
              for extension, codec, seconds, extra in ((".mp3", "libmp3lame", "1", ()), (".m4a", "aac", "1", ()),
                                                       (".flac", "flac", "1", ()), (".wav", "pcm_s16le", "1", WAV_INFO),
                                                       (".aiff", "pcm_s16be", "1", ()), (".caf", "alac", "2", CAF_INFO),
                                                       (".mp3", "libmp3lame", "1", BARE_MP3))]
    wanted += [(extension, tone_args(codec, extra))
               for extension, codec, extra in ((".mp3", "libmp3lame", ()), (".m4a", "aac", ()), (".m4a", "alac", ()),
                                               (".flac", "flac", ()), (".wav", "pcm_s16le", ()), (".aiff", "pcm_s16be", ()),
                                               (".caf", "alac", CAF_FULL_INFO), (".mp3", "libmp3lame", BARE_MP3),
                                               (".mp3", "libmp3lame", UNTAGGED_MP3))]
    wanted += [(".jpg", COVER_300), (".jpg", COVER_WIDE), (".png", COVER_PNG)]
    _start_encodings(wanted)


def main(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    start_encodings()
    encode(p("cover.jpg"), *COVER_WIDE)
    encode(p("cover.png"), *COVER_PNG)
    jpeg, png = read(p("cover.jpg")), read(p("cover.png"))
    manifest = {}

    # MP3, ID3v2.4 written by mutagen.
    silence(p("tagged.mp3"), "libmp3lame")
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Song Title"))
    tags.add(TPE1(encoding=3, text=["Ann", "Bob"]))
    tags.add(TALB(encoding=3, text="The Album"))
    tags.add(TPE2(encoding=3, text="  The Band  "))
    tags.add(TDRC(encoding=3, text="2004-05-17"))
    tags.add(TCON(encoding=3, text="Rock"))
    tags.add(TCOM(encoding=3, text="Composer Name"))
    tags.add(TRCK(encoding=3, text="3/12"))
    tags.add(TPOS(encoding=3, text="1/2"))
    tags.add(TXXX(encoding=3, desc="COMPILATION", text="1"))
    tags.add(TXXX(encoding=3, desc="LABEL", text="Label X"))
    tags.add(COMM(encoding=3, lang="eng", desc="", text="A comment"))
    tags.add(TIPL(encoding=3, people=[["Producer", "Pat"], ["Mix Engineer", "Mo"]]))
    tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=jpeg))
    tags.save(p("tagged.mp3"), v2_version=4)
    manifest["tagged.mp3"] = id3_items(ID3(p("tagged.mp3")))

    # M4A (AAC), iTunes atoms written by mutagen.
    silence(p("tagged.m4a"), "aac")
    m4a = MP4(p("tagged.m4a"))
    m4a.clear()
    m4a["\xa9nam"] = ["Song Title"]
    m4a["\xa9ART"] = ["Ann"]
    m4a["\xa9alb"] = ["The Album"]
    m4a["aART"] = ["The Band"]
    m4a["\xa9day"] = ["2004-05-17T00:00:00Z"]
    m4a["\xa9gen"] = ["Jazz"]
    m4a["\xa9wrt"] = ["Composer Name"]
    m4a["trkn"] = [(3, 12)]
    m4a["disk"] = [(1, 2)]
    m4a["tmpo"] = [128]
    m4a["cpil"] = True
    m4a["----:com.apple.iTunes:LABEL"] = [MP4FreeForm(b"Label X")]
    m4a["covr"] = [MP4Cover(png, imageformat=MP4Cover.FORMAT_PNG)]
    m4a.save()
    manifest["tagged.m4a"] = mp4_items(MP4(p("tagged.m4a")).tags)

    # M4A with MusicBrainz ids, which sort before the artist atoms but follow them in the file.
    silence(p("musicbrainz.m4a"), "aac")
    m4a = MP4(p("musicbrainz.m4a"))
    m4a.clear()
    write_mp4(m4a, MUSICBRAINZ, {})
    m4a.save()
    manifest["musicbrainz.m4a"] = mp4_items(MP4(p("musicbrainz.m4a")).tags)

    # FLAC, Vorbis comments and a picture block written by mutagen.
    silence(p("tagged.flac"), "flac")
    flac = FLAC(p("tagged.flac"))
    flac.clear()
    flac.clear_pictures()
    flac["TITLE"] = "Song Title"
    flac["ARTIST"] = ["Ann", "Bob"]
    flac["ALBUM"] = "The Album"
    flac["ALBUMARTIST"] = "The Band"
    flac["DATE"] = "1999"
    flac["GENRE"] = "Pop"
    flac["COMPOSER"] = "Composer Name"
    flac["TRACKNUMBER"] = "3"
    flac["TRACKTOTAL"] = "12"
    flac["DISCNUMBER"] = "2"
    picture = Picture()
    picture.type, picture.mime, picture.data = 3, "image/jpeg", jpeg
    flac.add_picture(picture)
    flac.save()
    manifest["tagged.flac"] = xiph_items(FLAC(p("tagged.flac")))

    # WAV: RIFF INFO from ffmpeg, then an ID3v2 chunk from mutagen.
    silence(p("tagged.wav"), "pcm_s16le", extra=WAV_INFO)
    wav = WAVE(p("tagged.wav"))
    wav.add_tags()
    wav.tags.add(TPE2(encoding=3, text="Wave Band"))
    wav.tags.add(TIT2(encoding=3, text="Id3 Title"))
    wav.save()
    manifest["tagged.wav"] = id3_items(WAVE(p("tagged.wav")).tags)

    # AIFF, ID3v2 chunk from mutagen.
    silence(p("tagged.aiff"), "pcm_s16be")
    aiff = AIFF(p("tagged.aiff"))
    aiff.add_tags()
    aiff.tags.add(TIT2(encoding=3, text="Aiff Title"))
    aiff.tags.add(TPE1(encoding=3, text="Aiff Artist"))
    aiff.tags.add(TPE2(encoding=3, text="Aiff Band"))
    aiff.save()
    manifest["tagged.aiff"] = id3_items(AIFF(p("tagged.aiff")).tags)

    # CAF (ALAC), info chunk from ffmpeg; mutagen has no CAF reader.
    silence(p("tagged.caf"), "alac", seconds="2", extra=CAF_INFO)

    # MP3 whose only tag is a cover attached by ffmpeg, and one without any tag.
    silence(p("plain.mp3"), "libmp3lame")
    ffmpeg("-i", p("plain.mp3"), "-i", p("cover.jpg"),
           "-map", "0", "-map", "1", "-c", "copy", "-disposition:v", "attached_pic", "-id3v2_version", "3", p("ffmpeg-cover.mp3"),
           "-map", "0", "-c", "copy", "-map_metadata", "-1", "-write_xing", "0", "-id3v2_version", "0", p("untagged.mp3"))
    manifest["ffmpeg-cover.mp3"] = id3_items(ID3(p("ffmpeg-cover.mp3")))
    os.remove(p("plain.mp3"))

    with open(p("notaudio.txt"), "w") as f:
        f.write("This is not audio.\n" * 20)

    with open(p("manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)

    make_reader_fixtures(p("reader"), jpeg, png)
    make_writer_fixtures(p("writer"), jpeg, png)


# ---------------------------------------------------------------------------------------------
# Reader fixtures: each row is a file and the reading its tags stand for, field by field.

READING_FIELDS = ["title", "artist", "album", "albumArtist", "trackNumber", "discNumber", "year", "genre",
                  "composer", "hasEmbeddedArtwork"]
FACETS = ["artists", "albumSort", "albumArtistSort", "artistSort", "titleSort", "genres", "releaseDate",
          "originalReleaseDate", "track", "trackTotal", "disc", "discTotal", "performers", "label", "bpm",
          "subtitle", "remixer", "mixer", "producer", "engineer", "arranger", "conductor", "compiledBy",
          "isCompilation", "comment", "grouping"]

# Everything a fully tagged file carries; each format writes it under its own field names.
FULL = {
    "title": "Song Title", "artists": ["Ann", "Bob"], "album": "The Album", "albumArtist": "The Band",
    "date": "2004-05-17", "originalDate": "1990-01-02", "genres": ["Rock", "Pop"], "composer": "Composer Name",
    "track": (5, 12), "disc": (1, 2), "bpm": 128, "compilation": True, "label": "Label X",
    "titleSort": "Song Title, The", "artistSort": "Ann, The", "albumSort": "Album, The",
    "albumArtistSort": "Band, The", "subtitle": "Radio Edit", "remixer": "Rex", "producer": "Pat",
    "engineer": "Eve", "mixer": "Mo", "arranger": "Ari", "conductor": "Cole", "performers": ["Pia"],
    "comment": "A comment", "grouping": "Group One", "cover": "jpeg",
}


# MusicBrainz ids of an artist, album artist and release, and the names they stand beside.
MUSICBRAINZ = {
    "title": "Song Title", "artists": ["Ann"], "album": "The Album", "albumArtist": "The Band",
    "musicbrainz": {"MusicBrainz Artist Id": "0383dadf-2a4e-4d10-a46a-e9e041da8eb3",
                    "MusicBrainz Album Artist Id": "5b11f4ce-a62d-471e-81fc-a69a8278c7da",
                    "MusicBrainz Album Id": "1dc4c347-a1db-32aa-b14f-bc9cc507b843"},
}


def expected_reading(stem, tags):
    """The reading the tags stand for: plain fields as the library indexes them, facets as read."""
    e = {k: None for k in READING_FIELDS + FACETS}
    e["title"], e["artist"], e["album"] = stem, "Unknown Artist", "Unknown Album"
    e["hasEmbeddedArtwork"] = False
    if "title" in tags: e["title"] = tags["title"]
    if "artists" in tags:
        e["artist"] = tags.get("artistText", "; ".join(tags["artists"]))
        e["artists"] = [name.strip() for name in tags["artists"] if name.strip()] or None
        # An artist of blanks names no one: it reads as a missing tag.
        if not e["artist"].strip(): e["artist"] = "Unknown Artist"
    if "album" in tags: e["album"] = tags["album"] if tags["album"].strip() else "Unknown Album"
    if "albumArtist" in tags: e["albumArtist"] = tags["albumArtist"].strip()
    if "date" in tags:
        year = int(tags["date"][:4])
        e["year"] = year if 1900 <= year <= 2100 else None
        e["releaseDate"] = tags["date"]
    if "originalDate" in tags: e["originalReleaseDate"] = tags["originalDate"]
    if "genres" in tags:
        e["genre"], e["genres"] = tags.get("genreText", "; ".join(tags["genres"])), tags["genres"]
    if "composer" in tags: e["composer"] = tags["composer"]
    for key, plain in (("track", "trackNumber"), ("disc", "discNumber")):
        if key in tags:
            number, total = tags[key]
            e[plain] = e[key] = number if 1 <= number <= 999 else None
            e[key + "Total"] = total
    if "bpm" in tags: e["bpm"] = tags["bpm"]
    if "compilation" in tags: e["isCompilation"] = tags["compilation"]
    for key in ("label", "titleSort", "artistSort", "albumSort", "albumArtistSort", "subtitle", "remixer",
                "producer", "engineer", "mixer", "arranger", "conductor", "performers", "comment", "grouping",
                "compiledBy"):
        if key in tags: e[key] = tags[key]
    if "cover" in tags: e["hasEmbeddedArtwork"] = True
    return e


def write_id3(tags, t, pictures, v23=False):
    if "title" in t: tags.add(TIT2(encoding=3, text=t["title"]))
    if "artists" in t: tags.add(TPE1(encoding=3, text=t["artists"]))
    if "album" in t: tags.add(TALB(encoding=3, text=t["album"]))
    if "albumArtist" in t: tags.add(TPE2(encoding=3, text=t["albumArtist"]))
    if "date" in t: tags.add(TDRC(encoding=3, text=t["date"]))
    if "originalDate" in t: tags.add(TDOR(encoding=3, text=t["originalDate"]))
    if "genres" in t: tags.add(TCON(encoding=3, text=t["genres"]))
    if "composer" in t: tags.add(TCOM(encoding=3, text=t["composer"]))
    if "track" in t: tags.add(TRCK(encoding=3, text="/".join(str(n) for n in t["track"] if n is not None)))
    if "disc" in t: tags.add(TPOS(encoding=3, text="%d/%d" % t["disc"]))
    if "bpm" in t: tags.add(TBPM(encoding=3, text=str(t["bpm"])))
    if "compilation" in t: tags.add(TCMP(encoding=3, text="1" if t["compilation"] else "0"))
    if "label" in t: tags.add(TPUB(encoding=3, text=t["label"]))
    if "titleSort" in t: tags.add(TSOT(encoding=3, text=t["titleSort"]))
    if "artistSort" in t: tags.add(TSOP(encoding=3, text=t["artistSort"]))
    if "albumSort" in t: tags.add(TSOA(encoding=3, text=t["albumSort"]))
    if "albumArtistSort" in t: tags.add(TSO2(encoding=3, text=t["albumArtistSort"]))
    if "subtitle" in t: tags.add(TIT3(encoding=3, text=t["subtitle"]))
    if "remixer" in t: tags.add(TPE4(encoding=3, text=t["remixer"]))
    if "conductor" in t: tags.add(TPE3(encoding=3, text=t["conductor"]))
    people = [[role, t[key]] for role, key in (("producer", "producer"), ("engineer", "engineer"),
                                               ("mix", "mixer"), ("arranger", "arranger")) if key in t]
    people += t.get("involvedPeople", [])
    if people: tags.add(TIPL(encoding=3, people=people))
    if "performers" in t: tags.add(TMCL(encoding=3, people=[["piano", name] for name in t["performers"]]))
    if "comment" in t: tags.add(COMM(encoding=3, lang="eng", desc="", text=t["comment"]))
    if "grouping" in t: tags.add((TIT1 if v23 else GRP1)(encoding=3, text=t["grouping"]))
    if "cover" in t: tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=pictures["jpeg"]))


def write_mp4(m4a, t, pictures):
    free = lambda text: [MP4FreeForm(text.encode("utf-8"))]
    if "title" in t: m4a["\xa9nam"] = [t["title"]]
    if "artists" in t: m4a["\xa9ART"] = t["artists"]
    if "album" in t: m4a["\xa9alb"] = [t["album"]]
    if "albumArtist" in t: m4a["aART"] = [t["albumArtist"]]
    if "date" in t: m4a["\xa9day"] = [t["date"]]
    if "originalDate" in t: m4a["----:com.apple.iTunes:originaldate"] = free(t["originalDate"])
    if "genres" in t: m4a["\xa9gen"] = t["genres"]
    if "composer" in t: m4a["\xa9wrt"] = [t["composer"]]
    if "track" in t: m4a["trkn"] = [t["track"]]
    if "disc" in t: m4a["disk"] = [t["disc"]]
    if "bpm" in t: m4a["tmpo"] = [t["bpm"]]
    if "compilation" in t: m4a["cpil"] = t["compilation"]
    if "titleSort" in t: m4a["sonm"] = [t["titleSort"]]
    if "artistSort" in t: m4a["soar"] = [t["artistSort"]]
    if "albumSort" in t: m4a["soal"] = [t["albumSort"]]
    if "albumArtistSort" in t: m4a["soaa"] = [t["albumArtistSort"]]
    if "comment" in t: m4a["\xa9cmt"] = [t["comment"]]
    if "grouping" in t: m4a["\xa9grp"] = [t["grouping"]]
    for key, name in (("label", "LABEL"), ("subtitle", "SUBTITLE"), ("remixer", "REMIXER"),
                      ("producer", "PRODUCER"), ("engineer", "ENGINEER"), ("mixer", "MIXER"),
                      ("arranger", "ARRANGER"), ("conductor", "CONDUCTOR")):
        if key in t: m4a["----:com.apple.iTunes:" + name] = free(t[key])
    if "performers" in t: m4a["----:com.apple.iTunes:PERFORMER"] = [MP4FreeForm(n.encode()) for n in t["performers"]]
    for name, value in t.get("musicbrainz", {}).items():
        m4a["----:com.apple.iTunes:" + name] = free(value)
    if "cover" in t: m4a["covr"] = [MP4Cover(pictures["png"], imageformat=MP4Cover.FORMAT_PNG)]


def write_vorbis(flac, t, pictures, album_artist_field="ALBUMARTIST"):
    for key, field in (("title", "TITLE"), ("album", "ALBUM"), ("date", "DATE"), ("originalDate", "ORIGINALDATE"),
                       ("composer", "COMPOSER"), ("label", "LABEL"), ("titleSort", "TITLESORT"),
                       ("artistSort", "ARTISTSORT"), ("albumSort", "ALBUMSORT"),
                       ("albumArtistSort", "ALBUMARTISTSORT"), ("subtitle", "SUBTITLE"), ("remixer", "REMIXER"),
                       ("producer", "PRODUCER"), ("engineer", "ENGINEER"), ("mixer", "MIXER"),
                       ("arranger", "ARRANGER"), ("conductor", "CONDUCTOR"), ("comment", "COMMENT"),
                       ("grouping", "GROUPING"), ("albumArtist", album_artist_field)):
        if key in t: flac[field] = t[key]
    for key, field in (("artists", "ARTIST"), ("genres", "GENRE"), ("performers", "PERFORMER")):
        if key in t: flac[field] = t[key]  # one field per value
    if "track" in t: flac["TRACKNUMBER"], flac["TRACKTOTAL"] = str(t["track"][0]), str(t["track"][1])
    if "disc" in t: flac["DISCNUMBER"], flac["DISCTOTAL"] = str(t["disc"][0]), str(t["disc"][1])
    if "bpm" in t: flac["BPM"] = str(t["bpm"])
    if "compilation" in t: flac["COMPILATION"] = "1" if t["compilation"] else "0"
    if "cover" in t:
        picture = Picture()
        picture.type, picture.mime, picture.data = 3, "image/jpeg", pictures["jpeg"]
        flac.add_picture(picture)


def mp3_with_id3v1(path, v1, v2=None):
    """An MP3 with the ID3v1 tag mutagen makes of the v1 fields, after an ID3v2 tag of v2 if given."""
    tone(path, "libmp3lame", extra=BARE_MP3)
    with open(path, "rb") as f:
        audio = f.read()
    source = ID3()
    write_id3(source, v1, {})
    source.save(path, v1=2, v2_version=4)
    with open(path, "rb") as f:
        v1_block = f.read()[-128:]
    assert v1_block.startswith(b"TAG")
    with open(path, "wb") as f:
        f.write(audio)
    if v2:
        tags = ID3()
        write_id3(tags, v2, {})
        tags.save(path, v1=0, v2_version=4)
    with open(path, "ab") as f:
        f.write(v1_block)


def write_ape(path, t, pictures):
    from mutagen.apev2 import APEv2, APEValue, BINARY
    ape = APEv2()
    for key, field in (("title", "Title"), ("album", "Album"), ("albumArtist", "Album Artist"),
                       ("date", "Year"), ("composer", "Composer")):
        if key in t: ape[field] = t[key]
    if "artists" in t: ape["Artist"] = t["artists"]
    if "genres" in t: ape["Genre"] = t["genres"]
    if "track" in t: ape["Track"] = "%d/%d" % t["track"]
    if "disc" in t: ape["Disc"] = "%d/%d" % t["disc"]
    if "cover" in t: ape["Cover Art (Front)"] = APEValue(b"cover.jpg\0" + pictures["jpeg"], BINARY)
    ape.save(path)


def tone_args(codec, extra=()):
    return ("-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", codec, *extra)


def tone(path, codec, extra=()):
    encode(path, *tone_args(codec, extra))


def make_reader_fixtures(out, jpeg, png):
    """reader.json: [{"file": path under OUT, "expected": reading, "merged": {field: value}}], the
    merged part naming only the fields the file's path decides."""
    pictures = {"jpeg": jpeg, "png": png}
    rows = []

    def add(rel, tags, merged=None):
        stem = os.path.splitext(os.path.basename(rel))[0]
        rows.append({"file": rel, "expected": expected_reading(stem, tags), "merged": merged or {}})

    def path(rel):
        full = os.path.join(out, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def mp3(rel, tags, version=4, merged=None):
        tone(path(rel), "libmp3lame")
        id3 = ID3()
        write_id3(id3, tags, pictures, v23=version == 3)
        id3.save(path(rel), v2_version=version)
        assert ID3(path(rel)).version[1] == version
        add(rel, tags, merged)

    def riff(rel, codec, cls, tags):
        tone(path(rel), codec)
        audio = cls(path(rel))
        audio.add_tags()
        write_id3(audio.tags, tags, pictures)
        audio.save()
        add(rel, tags)

    # Every field in every format, through each format's own field names.
    mp3("id3v24/full.mp3", FULL)
    # ID3v2.3 has no multiple values, keeps the year only and folds musician credits into IPLS.
    v23 = dict(FULL, artists=["Ann"], genres=["Rock"], date="2004", originalDate="1990")
    del v23["performers"]
    mp3("id3v23/full.mp3", v23, version=3)
    for rel, codec in (("m4a-aac/full.m4a", "aac"), ("m4a-alac/full.m4a", "alac")):
        tone(path(rel), codec)
        m4a = MP4(path(rel))
        write_mp4(m4a, FULL, pictures)
        m4a.save()
        add(rel, FULL)
    tone(path("flac/full.flac"), "flac")
    flac = FLAC(path("flac/full.flac"))
    write_vorbis(flac, FULL, pictures)
    flac.save()
    # Vorbis repeats a field per value: the plain fields take the first one.
    add("flac/full.flac", dict(FULL, artistText="Ann", genreText="Rock"))
    tone(path("flac-space/album artist.flac"), "flac")
    flac = FLAC(path("flac-space/album artist.flac"))
    write_vorbis(flac, {"title": "Spaced", "albumArtist": "The Band"}, pictures, album_artist_field="ALBUM ARTIST")
    flac.save()
    add("flac-space/album artist.flac", {"title": "Spaced", "albumArtist": "The Band"})
    riff("wav/full.wav", "pcm_s16le", WAVE, FULL)
    riff("aiff/full.aiff", "pcm_s16be", AIFF, FULL)
    # CAF: mutagen has no CAF writer, so ffmpeg writes the info chunk.
    tone(path("caf/full.caf"), "alac", extra=CAF_FULL_INFO)
    add("caf/full.caf", {"title": "Caf Title", "artists": ["Caf Artist"], "album": "Caf Album",
                         "albumArtist": "Caf Band", "genres": ["Jazz"], "date": "2003", "track": (5, 12),
                         "composer": "Caf Composer"})

    tone(path("musicbrainz/ids.m4a"), "aac")
    m4a = MP4(path("musicbrainz/ids.m4a"))
    write_mp4(m4a, MUSICBRAINZ, pictures)
    m4a.save()
    add("musicbrainz/ids.m4a", MUSICBRAINZ)

    # MP3s of older collections: only ID3v1, only APEv2, and ID3v2 with a disagreeing ID3v1 that
    # only fills what ID3v2 leaves out (here the genre).
    v1 = {"title": "V1 Title", "artists": ["V1 Artist"], "album": "V1 Album", "date": "1998",
          "genres": ["Jazz"], "track": (7, None)}
    mp3_with_id3v1(path("older/id3v1 only.mp3"), v1)
    add("older/id3v1 only.mp3", v1)
    ape = {"title": "Ape Title", "artists": ["Ape Artist"], "album": "Ape Album", "albumArtist": "Ape Band",
           "date": "2001", "genres": ["Folk"], "composer": "Ape Composer", "track": (4, 10), "disc": (1, 2),
           "cover": "jpeg"}
    tone(path("older/apev2 only.mp3"), "libmp3lame", extra=BARE_MP3)
    write_ape(path("older/apev2 only.mp3"), ape, pictures)
    add("older/apev2 only.mp3", ape)
    v2 = {"title": "V2 Title", "artists": ["V2 Artist"], "album": "V2 Album", "date": "2004", "track": (5, 12)}
    mp3_with_id3v1(path("older/both.mp3"), v1, v2=v2)
    add("older/both.mp3", dict(v2, genres=["Jazz"]))

    # Years at the edges of the accepted range.
    for year in (1899, 1900, 2100, 2101):
        mp3("years/%d.mp3" % year, {"title": "Year %d" % year, "date": str(year)})
    # A title of blanks is a value (read as is; the merged reading trims it away).
    mp3("blanks/blank title.mp3", {"title": "   ", "artists": [" Ann "], "album": "Album"},
        merged={"title": "", "artist": "Ann"})
    # An artist and an album of blanks are no names: they read as missing ones, in either format.
    mp3("blank-names/Blank Names.mp3", {"title": "Blank Names", "artists": [" "], "album": " "})
    tone(path("blank-names/Blank Vorbis.flac"), "flac")
    flac = FLAC(path("blank-names/Blank Vorbis.flac"))
    write_vorbis(flac, {"title": "Blank Vorbis", "artists": ["  "], "album": "\t"}, pictures)
    flac.save()
    add("blank-names/Blank Vorbis.flac", {"title": "Blank Vorbis", "artists": ["  "], "album": "\t"})
    # A track number out of range counts as missing; its total still counts.
    mp3("range/Track.mp3", {"title": "Out of range", "track": (1000, 12)})
    # Credit pairs: the first name of a facet wins, "mix" is tested before "engineer".
    mp3("credits/credits.mp3", {"title": "Credits", "involvedPeople": [
        ["Producer", "Ann"], ["Mix Engineer", "Bob"], ["Executive Producer", "Carl"], ["Remixer", "Rita"],
        ["Compiled by", "Cid"], ["Vocals", "Val"]],
        "producer": "Ann", "mixer": "Bob", "remixer": "Rita", "compiledBy": "Cid"})
    # No tags at all: the name gives the title, the merged reading the track number.
    tone(path("untagged/07 Intro.mp3"), "libmp3lame", extra=UNTAGGED_MP3)
    add("untagged/07 Intro.mp3", {}, merged={"trackNumber": 7, "title": "Intro"})
    # A cover file one folder up stands for artwork.
    tone(path("sibling/Album/a.b.flac"), "flac")
    encode(path("sibling/cover.jpg"), *COVER_300)
    add("sibling/Album/a.b.flac", {"cover": "file"})

    # Unreadable files, for the failure paths (no reading expected).
    bad = path("bad/zero.mp3")
    open(bad, "wb").close()
    with open(path("bad/text.mp3"), "w") as f:
        f.write("Not audio at all.\n" * 50)
    os.makedirs(path("bad/folder.flac/x"), exist_ok=True)
    with open(path("id3v24/full.mp3"), "rb") as f:
        whole = f.read()
    with open(path("bad/truncated.mp3"), "wb") as f:
        f.write(whole[:len(whole) // 3])
    with open(path("flac/full.flac"), "rb") as f:
        whole = f.read()
    with open(path("bad/truncated.flac"), "wb") as f:
        f.write(whole[:600])

    with open(os.path.join(out, "reader.json"), "w") as f:
        json.dump(rows, f, indent=1, ensure_ascii=False)


# ---------------------------------------------------------------------------------------------
# Writer fixtures: tags as older taggers leave them, for the tag-writer round trips.

def make_writer_fixtures(out, jpeg, png):
    """v23-cover.mp3: an ID3v2.3 tag (TYER+TDAT, TORY, IPLS, comment, TXXX, lyrics, iTunes sort
    keys TSOP/TSOA, a cover) and a trailing ID3v1 tag. v23-nocover.mp3: the same without the cover.
    cover.m4a: iTunes atoms with a JPEG cover and disc 1/2."""
    from mutagen.id3 import (APIC, COMM, ID3, TALB, TCOM, TCON, TDOR, TDRC, TIPL, TIT2, TPE1, TPOS,
                             TRCK, TSOA, TSOP, TXXX, USLT)
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)

    def v23_tags(with_cover):
        tags = ID3()
        tags.add(TIT2(encoding=1, text="Old Title"))
        tags.add(TPE1(encoding=1, text="Old Artist"))
        tags.add(TALB(encoding=1, text="Old Album"))
        tags.add(TCON(encoding=1, text="Jazz"))
        tags.add(TCOM(encoding=1, text="Old Composer"))
        tags.add(TRCK(encoding=1, text="3/12"))
        tags.add(TPOS(encoding=1, text="1/2"))
        tags.add(TDRC(encoding=1, text="2004-05-17"))
        tags.add(TDOR(encoding=1, text="1999"))
        tags.add(TIPL(encoding=1, people=[["Producer", "Pat"], ["Engineer", "Eve"]]))
        tags.add(COMM(encoding=1, lang="eng", desc="", text="Old comment"))
        tags.add(TXXX(encoding=1, desc="MOOD", text="Calm"))
        tags.add(USLT(encoding=1, lang="eng", desc="", text="La la la"))
        if with_cover:
            tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=jpeg))
        tags.update_to_v23()  # TDRC -> TYER + TDAT, TDOR -> TORY, TIPL -> IPLS
        # iTunes writes these sort keys into 2.3 tags too.
        tags.add(TSOP(encoding=1, text="Artist, Old"))
        tags.add(TSOA(encoding=1, text="Album, Old"))
        return tags

    for name, with_cover in (("v23-cover.mp3", True), ("v23-nocover.mp3", False)):
        silence(p(name), "libmp3lame", extra=BARE_MP3)
        v23_tags(with_cover).save(p(name), v2_version=3, v1=2)

    silence(p("cover.m4a"), "aac")
    m4a = MP4(p("cover.m4a"))
    m4a.clear()
    m4a["\xa9nam"] = ["Old Title"]
    m4a["\xa9ART"] = ["Old Artist"]
    m4a["\xa9day"] = ["2004"]
    m4a["\xa9cmt"] = ["Old comment"]
    m4a["trkn"] = [(3, 12)]
    m4a["disk"] = [(1, 2)]
    m4a["covr"] = [MP4Cover(jpeg, imageformat=MP4Cover.FORMAT_JPEG)]
    m4a.save()

    with open(p("cover.jpg"), "wb") as f:
        f.write(jpeg)


# ---------------------------------------------------------------------------------------------
# Library fixtures: a folder of many small, fully tagged files for the indexer tests and benchmark.

def make_library_file(out, sources, pictures, i):
    """File I of the library folder, tagged; returns its path under OUT."""
    album, track = i // 12, i % 12 + 1
    artist = album // 4
    ext = ("mp3", "flac", "m4a")[i % 3]
    rel = "Artist %02d/Album %03d/%02d Song %d.%s" % (artist, album, track, i, ext)
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(sources[ext], path)
    tags = {
        "title": "Song %d" % i, "artists": ["Artist %02d" % artist], "album": "Album %03d" % album,
        "albumArtist": "Artist %02d" % artist, "date": "%d-05-17" % (1970 + album % 50),
        "genres": [("Rock", "Jazz", "Pop", "Folk")[album % 4]], "composer": "Composer %d" % (album % 7),
        "track": (track, 12), "disc": (1, 1), "bpm": 90 + i % 60, "label": "Label %d" % (album % 5),
        "titleSort": "Song %d" % i, "artistSort": "Artist %02d" % artist, "albumSort": "Album %03d" % album,
        "comment": "Fixture %d" % i, "cover": "jpeg",
    }
    if ext == "mp3":
        id3 = ID3()
        write_id3(id3, tags, pictures)
        id3.save(path, v2_version=4)
    elif ext == "flac":
        flac = FLAC(path)
        flac.clear()
        write_vorbis(flac, tags, pictures)
        flac.save()
    else:
        m4a = MP4(path)
        m4a.clear()
        write_mp4(m4a, tags, pictures)
        m4a.save()
    return rel


def make_library_files(out, sources, pictures, indices):
    return [make_library_file(out, sources, pictures, i) for i in indices]


def make_library_fixtures(out, count, corrupt):
    """COUNT files (MP3, FLAC and M4A in turn) under OUT/Artist NN/Album NNN/, twelve tracks an
    album, four albums an artist, every file with its own full tags and a tiny cover; then CORRUPT
    files named .mp3 that hold no audio. Three tones are encoded once and copied, so the folder is
    quick to make. library.json beside OUT lists {"files": [...], "corrupt": [...]}, paths under OUT."""
    from concurrent.futures import ProcessPoolExecutor
    os.makedirs(out, exist_ok=True)
    work = out.rstrip("/") + ".sources"
    os.makedirs(work, exist_ok=True)
    sources = {ext: os.path.join(work, "tone." + ext) for ext in ("mp3", "flac", "m4a")}
    tone = ("-f", "lavfi", "-i", "sine=frequency=440:duration=0.3")
    made = [_POOL.submit(ffmpeg_outputs, [(tone + ("-c:a", codec), sources[ext])
                                          for ext, codec in (("mp3", "libmp3lame"), ("flac", "flac"), ("m4a", "aac"))]),
            _POOL.submit(ffmpeg_outputs, [(("-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1"), os.path.join(work, name))
                                          for name in ("cover.jpg", "cover.png")])]
    for job in made:
        job.result()
    pictures = {"jpeg": read(os.path.join(work, "cover.jpg")), "png": read(os.path.join(work, "cover.png"))}

    # Tagging is Python's own work: the files are shared out over processes, in runs of neighbours.
    workers = max(1, min(os.cpu_count() or 1, count // 100))
    runs = [range(start, min(count, start + 50)) for start in range(0, count, 50)]
    files = []
    if workers == 1:
        for run in runs:
            files.extend(make_library_files(out, sources, pictures, run))
    else:
        with ProcessPoolExecutor(max_workers=workers) as pool:
            for run_files in pool.map(make_library_files, *zip(*[(out, sources, pictures, run) for run in runs])):
                files.extend(run_files)

    broken = []
    for k in range(corrupt):
        rel = "Artist 00/Album 000/Broken %d.mp3" % k
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("Not audio at all.\n" * 40)
        broken.append(rel)
    shutil.rmtree(work)
    with open(out.rstrip("/") + ".json", "w") as f:
        json.dump({"files": files, "corrupt": broken}, f, indent=1)


# The library folders the indexing tests share: (folder under OUTDIR, files, corrupt files).
SHARED_LIBRARIES = (("Tagged/Music", 251, 1), ("Large/Large", 2000, 0))


def make_shared_libraries(out):
    made = [subprocess.Popen([sys.executable, os.path.abspath(__file__), "--library", os.path.join(out, name),
                              str(count), str(corrupt)])
            for name, count, corrupt in SHARED_LIBRARIES]
    for process in made:
        if process.wait() != 0:
            sys.exit("making %s failed" % " ".join(process.args))


def make_folder_audit_fixtures(out):
    """One album folder for the folder audit: three tagged files (MP3, FLAC, M4A), an M4A cut off
    after its first bytes, and two good files whose names hold a tab and a line feed (the line feed
    followed by text that would read as a forged PERTRACK record)."""
    album = os.path.join(out, "Band - Record")
    os.makedirs(album, exist_ok=True)
    tone = ("-f", "lavfi", "-i", "sine=frequency=440:duration=0.3")
    sources = {ext: os.path.join(album, "%02d Song %d.%s" % (i + 1, i + 1, ext))
               for i, ext in enumerate(("mp3", "flac", "m4a"))}
    ffmpeg_outputs([(tone + ("-c:a", codec, "-metadata", "title=Song", "-metadata", "artist=Band",
                             "-metadata", "album=Record"), sources[ext])
                    for ext, codec in (("mp3", "libmp3lame"), ("flac", "flac"), ("m4a", "aac"))])
    with open(sources["m4a"], "rb") as f:
        head = f.read(64)
    with open(os.path.join(album, "04 Truncated.m4a"), "wb") as f:
        f.write(head)
    shutil.copyfile(sources["mp3"], os.path.join(album, "05 Tab\there.mp3"))
    shutil.copyfile(sources["mp3"], os.path.join(album, "06 Line\nPERTRACK\t99\tforged.mp3"))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--shared-libraries":
        make_shared_libraries(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "--folder-audit":
        make_folder_audit_fixtures(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) >= 4 and sys.argv[1] == "--library":
        make_library_fixtures(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 0)
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
