// Times the tag reader over a generated library of tagged files:
//   bench_tag_reader [files]   (default 2000)
// Makes a few short tagged tones with ffmpeg and mutagen (MP3, M4A, FLAC, WAV, AIFF) under a
// temporary folder, copies them into Artist/Album folders, reads every file with the merged
// reading on one thread and on six, and prints one "name: value" line per figure. Last, the read
// of a 1 GiB zero-filled .mp3 (a preallocated download), which must end unreadable.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace kavro;

namespace {

// True only when the program started, ended within 120 seconds without crashing and returned exit
// code 0. A program that can't be started also gives false, because the wait then fails.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The child's error output goes straight to this process's stderr, so a failing tool explains
    // itself there; its standard output stays in the QProcess and is dropped.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Tags every file through the format's own fields with mutagen.
const char* kTagScript = R"(
import sys
from mutagen import File
from mutagen.flac import FLAC
from mutagen.id3 import TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TPOS, TRCK
from mutagen.mp4 import MP4
for path in sys.argv[1:]:
    if path.endswith(".m4a"):
        audio = MP4(path)
        audio.update({"\xa9nam": ["Song Title"], "\xa9ART": ["Ann", "Bob"], "\xa9alb": ["The Album"],
                      "aART": ["The Band"], "\xa9day": ["2004-05-17"], "\xa9gen": ["Rock"],
                      "\xa9wrt": ["Composer"], "trkn": [(5, 12)], "disk": [(1, 2)]})
    elif path.endswith(".flac"):
        audio = FLAC(path)
        audio.update({"TITLE": "Song Title", "ARTIST": ["Ann", "Bob"], "ALBUM": "The Album",
                      "ALBUMARTIST": "The Band", "DATE": "2004-05-17", "GENRE": "Rock", "COMPOSER": "Composer",
                      "TRACKNUMBER": "5", "TRACKTOTAL": "12", "DISCNUMBER": "1"})
    else:
        audio = File(path)
        if audio.tags is None:
            audio.add_tags()
        for frame in (TIT2(encoding=3, text="Song Title"), TPE1(encoding=3, text=["Ann", "Bob"]),
                      TALB(encoding=3, text="The Album"), TPE2(encoding=3, text="The Band"),
                      TDRC(encoding=3, text="2004-05-17"), TCON(encoding=3, text="Rock"),
                      TCOM(encoding=3, text="Composer"), TRCK(encoding=3, text="5/12"),
                      TPOS(encoding=3, text="1/2")):
            audio.tags.add(frame)
    audio.save()
)";

// Returns the paths in the order of the table below, or nothing as soon as one encode or the
// tagging step fails. dir must already exist.
std::optional<QStringList> makeSources(const QString& dir)
{
    const struct {
        const char* name;
        const char* codec;
    } formats[] = {{"tone.mp3", "libmp3lame"}, {"tone.m4a", "aac"}, {"tone.flac", "flac"}, {"tone.wav", "pcm_s16le"},
                   {"tone.aiff", "pcm_s16be"}};
    QStringList sources;
    for (const auto& f : formats) {
        const QString path = dir + u'/' + QString::fromUtf8(f.name);
        if (!run(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "sine=frequency=440:duration=2", "-c:a", f.codec, path}))
            return std::nullopt;
        sources.append(path);
    }
    // With -c, Python puts "-c" in sys.argv[0], so the script's argv[1:] is exactly the list of
    // paths. One interpreter run tags them all.
    if (!run(QStringLiteral("/usr/bin/python3"), QStringList{"-c", kTagScript} + sources))
        return std::nullopt;
    return sources;
}

// Reads every file once, spread over the given number of threads, and returns files per wall-clock
// second. The time includes starting and joining the threads, and files that failed to read still
// count in the rate.
double filesPerSecond(const QStringList& files, int threads)
{
    const FileMetadataItemSource source;
    std::atomic<qsizetype> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The shared counter gives each index to exactly one worker, so a thread that draws
            // quick files simply takes more. Each worker stops on its first index past the end:
            // 2000 files on 6 threads leave the counter at 2006.
            for (qsizetype i = next++; i < files.size(); i = next++) {
                // An exception that left a thread's function would end the whole program, so
                // failures are counted here instead.
                try {
                    AudioMetadataReader::readMergedWithPathInference(files[i], source);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    // The joins must come before the clock is read, and before the locals that the workers hold by
    // reference go away.
    for (std::thread& worker : workers)
        worker.join();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (failures > 0)
        std::fprintf(stderr, "%d files failed to read\n", failures.load());
    return files.size() / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::optional<QStringList> sources = makeSources(dir.path());
    if (!sources) {
        std::fprintf(stderr, "could not make the source files with ffmpeg and mutagen\n");
        return 1;
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // The formats take turns, so any run of five consecutive files holds one of each.
        const QString& source = (*sources)[i % sources->size()];
        // Twelve tracks to an album and ten albums to an artist, with albums numbered across the
        // whole library. File 125 becomes "Artist 1/Album 10/06 Song 125.mp3".
        const QString folder = QStringLiteral("%1/library/Artist %2/Album %3").arg(dir.path()).arg(i / 120).arg(i / 12);
        QDir().mkpath(folder);
        const QString target = QStringLiteral("%1/%2 Song %3.%4")
                                   .arg(folder).arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i)
                                   .arg(QFileInfo(source).suffix());
        // QFile::copy refuses to overwrite; the index in each name keeps the targets distinct.
        if (!QFile::copy(source, target))
            return 1;
        files.append(target);
    }
    filesPerSecond(files.mid(0, 50), 1); // warm the page cache and the libraries
    std::printf("read_files_per_s_1thread: %.0f\n", filesPerSecond(files, 1));
    std::printf("read_files_per_s_6threads: %.0f\n", filesPerSecond(files, 6));

    // A hole of 1 GiB: made at once, read back as zeros.
    const QString zeros = dir.filePath(QStringLiteral("library/preallocated.mp3"));
    // Opening a file doesn't create its folder: "library" exists only because the loop above
    // copied at least one file into it.
    QFile zeroFile(zeros);
    if (!zeroFile.open(QIODevice::WriteOnly) || !zeroFile.resize(qint64(1) << 30))
        return 1;
    zeroFile.close();
    QElapsedTimer zeroTimer;
    zeroTimer.start();
    bool unreadable = false;
    try {
        AudioMetadataReader::readMergedWithPathInference(zeros, FileMetadataItemSource());
    } catch (const std::exception&) {
        unreadable = true;
    }
    std::printf("zero_filled_mp3_1gib_s: %.3f\n", zeroTimer.nsecsElapsed() / 1e9);
    if (!unreadable)
        std::fprintf(stderr, "the zero-filled file read as audio\n");
    // Being unreadable is the expected result, so the exit code is 0 only when the reader threw;
    // the timing is printed either way.
    return unreadable ? 0 : 1;
}
