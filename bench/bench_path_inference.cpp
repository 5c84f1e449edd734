// Times the index-time path inference merge on one thread over generated file paths of the usual
// library layouts. Prints "merge_us_per_path: N". Needs no files: the merge reads path components only.
#include "LibraryCore/Support/ProcessStartup.h"
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceMerge.h"

using namespace kavro::PathMetadataInference;

namespace {

// Both the number of samples built and the divisor of the total time.
constexpr int kPathCount = 100'000;
// A fixed seed lets repeated runs of one build time the same paths.
constexpr unsigned kSeed = 20240611;

// One generated file: the path and the reading that goes with it, which are the two arguments of
// the merge.
struct Sample {
    QString path;
    PathInferenceReading reading;
};

// Makes samples from one random sequence. Each draw moves that sequence on, so adding, dropping or
// reordering a draw in next() changes the samples that follow, and timings from before and after
// are no longer over the same paths.
class Generator {
public:
    Generator() : random(kSeed) {}

    Sample next()
    {
        // The artist entries end in a space and take their number directly, as in "DJ Nova 42";
        // the album entries do not, so a space is put in, as in "Blue 7".
        const QString artist = pick(artists) + QString::number(below(500));
        const QString album = pick(albums) + u' ' + QString::number(below(300));
        const QString song = pick(songs) + u' ' + pick(songs);
        // Years run from 1960 to 2023, since below(64) gives at most 63.
        const QString year = QString::number(1960 + below(64));
        // Track numbers run from 01 to 19, padded to two digits: 7 becomes "07".
        const QString index = QString::number(1 + below(19)).rightJustified(2, u'0');
        const QString root = QStringLiteral("/home/user/Music/");
        const QString extension = pick(extensions);

        QString path;
        // Twelve equally likely layouts: 0 to 10 have their own case and 11 falls to the default.
        // A new layout needs a higher bound here as well as a case.
        switch (below(12)) {
        case 0: // Artist - Album (Year)/01 Song
            path = root + artist + QStringLiteral(" - ") + album + QStringLiteral(" (") + year + QStringLiteral(")/") + index + u' ' + song;
            break;
        case 1: // Artist/Album/01. Artist - Song
            path = root + artist + u'/' + album + u'/' + index + QStringLiteral(". ") + artist + QStringLiteral(" - ") + song;
            break;
        case 2: // Artist/Year - Album/CD 2/01 - Song
            path = root + artist + u'/' + year + QStringLiteral(" - ") + album + QStringLiteral("/CD ") + QString::number(1 + below(3)) + u'/'
                + index + QStringLiteral(" - ") + song;
            break;
        case 3: // VA folder holding the album
            path = root + QStringLiteral("VA - ") + album + u' ' + year + u'/' + index + QStringLiteral(". ") + artist + QStringLiteral(" - ") + song;
            break;
        case 4: // VA folder one to three levels above the album
            // The picked level is empty or ends in a slash, so it can stand right before the
            // album: "Various Artists - Blue 7/Box/Volume 2/Blue 7 [FLAC]/03 DJ Nova 42 - Love
            // Rain".
            path = root + QStringLiteral("Various Artists - ") + album + u'/' + pick(levels) + album + QStringLiteral(" [FLAC]/") + index + u' '
                + artist + QStringLiteral(" - ") + song;
            break;
        case 5: // VA series stem
            // The stem "VA - Series" stands in both folders and in the file name, and the artist
            // comes last: "VA - Series - Love Rain (DJ Nova 42)". Album, year and index are not
            // used.
            path = root + QStringLiteral("VA - Series/VA - Series - Vol. ") + QString::number(1 + below(9)) + QStringLiteral("/VA - Series - ")
                + song + QStringLiteral(" (") + artist + u')';
            break;
        case 6: // loose folder with format tags
            path = root + QStringLiteral("Singles [FLAC] [") + year + QStringLiteral("]/") + index + QStringLiteral(" - ") + song;
            break;
        case 7: // remix album
            path = root + artist + QStringLiteral(" - ") + album + QStringLiteral(" Remixes/") + index + QStringLiteral(". ") + artist + QStringLiteral(" Remix - ") + song;
            break;
        case 8: // disc annotation and underscores
            // Underscores stand only at the joints, as in "Blue 7_(Disc_2)/07_Love Rain"; the
            // names keep their spaces.
            path = root + artist + QStringLiteral(" - ") + album + QStringLiteral("_(Disc_") + QString::number(1 + below(4)) + QStringLiteral(")/") + index
                + u'_' + song;
            break;
        case 9: // Artist/Album/Song with a scene-tagged folder
            path = root + artist + u'/' + album + QStringLiteral(" (") + year + QStringLiteral(") [WEB FLAC]-GRP/") + song;
            break;
        case 10: // unindexed Artist - Song in a nested layout
            path = root + artist + u'/' + album + u'/' + artist + QStringLiteral(" - ") + song;
            break;
        default: // deep download folder
            path = root + QStringLiteral("Downloads/") + artist + QStringLiteral(" - ") + album + QStringLiteral(" (") + year + QStringLiteral(") [MP3 320]/") + index + QStringLiteral(". ")
                + song;
            break;
        }
        // The extension has to be on before the base name is taken below, which cuts at the last
        // dot.
        path += extension;

        Sample sample{path, {}};
        PathInferenceReading& reading = sample.reading;
        // Starts as a file without tags: the file name as title, placeholders for artist and
        // album, no track number. completeBaseName() drops only the last suffix, so "01. DJ Nova
        // 42 - Love Rain.mp3" keeps all but ".mp3", where baseName() would leave just "01".
        reading.title = QFileInfo(path).completeBaseName();
        // The inference code's own constants, so the samples follow if the placeholder text
        // changes.
        reading.artist = unknownArtistPlaceholder.toString();
        reading.album = unknownAlbumPlaceholder.toString();
        reading.duration = 180 + below(120);
        // A quarter of the files are fully tagged: only the numbers are merged then.
        if (below(4) == 0) {
            reading.title = song;
            reading.artist = artist;
            reading.album = album;
            // Drawn afresh, so the tagged number can differ from the index in the path.
            reading.trackNumber = 1 + below(19);
        }
        return sample;
    }

private:
    // Uniform over 0 to bound - 1. The bound must be at least 1, because the distribution is
    // undefined for a range whose end lies below its start.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }
    // The list must not be empty, for the same reason. The reference points into the generator's
    // own lists and holds as long as the generator does.
    const QString& pick(const QStringList& list) { return list[below(int(list.size()))]; }

    std::mt19937 random;
    const QStringList artists{QStringLiteral("The Band "), QStringLiteral("DJ Nova "), QStringLiteral("Orquesta "),
                              QStringLiteral("Björk-Like "), QStringLiteral("Sister "), QStringLiteral("MC ")};
    const QStringList albums{QStringLiteral("Greatest Hits"), QStringLiteral("Night Drive"),
                             QStringLiteral("Deluxe Edition"), QStringLiteral("Live at the Hall"),
                             QStringLiteral("Summer Sessions"), QStringLiteral("Blue")};
    // Two entries are joined into one song, so a bracketed part can also land in the middle, as in
    // "Intro (Live) Rain".
    const QStringList songs{QStringLiteral("Love"), QStringLiteral("Rain"), QStringLiteral("Intro (Live)"),
                            QStringLiteral("Highway"), QStringLiteral("Dancer (feat. Someone)"),
                            QStringLiteral("Nights"), QStringLiteral("Song (Original Mix)")};
    const QStringList levels{QString(), QStringLiteral("Volume 1/"), QStringLiteral("Box/Volume 2/")};
    const QStringList extensions{QStringLiteral(".mp3"), QStringLiteral(".flac"), QStringLiteral(".m4a")};
};

} // namespace

// All samples are built before the clock starts, which keeps the random draws and the string
// building out of the figure.
int main()
{
    kavro::setUpProcess(); // as the application does
    Generator generator;
    std::vector<Sample> samples;
    samples.reserve(kPathCount);
    for (int i = 0; i < kPathCount; ++i)
        samples.push_back(generator.next());

    qsizetype checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Sample& sample : samples) {
        const PathInferenceReading merged = mergeReading(sample.path, sample.reading);
        // Every text result and the track number feed the sum, with 0 for a merge that yields no
        // number. The additions are part of the timed loop.
        checksum += merged.title.size() + merged.artist.size() + merged.album.size() + merged.trackNumber.value_or(0);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const double microseconds = std::chrono::duration<double, std::micro>(elapsed).count();
    // The total is spread over all paths: 500,000 microseconds over 100,000 paths print as 5.00.
    std::printf("merge_us_per_path: %.2f\n", microseconds / kPathCount);
    // Keeps the merged values observable so the loop cannot be optimised away.
    return checksum < 0 ? 1 : 0;
}
