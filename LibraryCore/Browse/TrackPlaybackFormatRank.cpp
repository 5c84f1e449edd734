/*
 * Rates and names a track's format from two sources, tried in order: the encoder settings in its
 * import profile, then the extension of its path. The score, the lossless test and the label each
 * make that choice for themselves through the same helpers, and the sort relies on the score alone
 * before falling back to ids.
 */
#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"

#include <algorithm>
#include <optional>

#include "LibraryCore/Support/Text.h"

namespace kavro::TrackPlaybackFormatRank {

namespace {

using Format = LibraryImportEncoderSettings::OutputFormat;

// The text after the last "." of the last path component; empty when there is none.
QStringView extension(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the name. Cutting the folders off
    // first keeps "a.b/song" from yielding "b/song". The result is a view into the path and must
    // not outlive it.
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

QString lowerExtension(const Track& track)
{
    return Text::lowercased(extension(track.path));
}

const LibraryImportEncoderSettings* encoderProfile(const Track& track)
{
    if (track.importEncodingProfile && track.importEncodingProfile->encoder)
        return &*track.importEncodingProfile->encoder;
    return nullptr;
}

QString bitrateLabel(const QString& codec, int bitrateKbps)
{
    // An encoder without a positive bitrate shows the bare codec name.
    if (bitrateKbps < 1)
        return codec;
    return codec + u' ' + QString::number(bitrateKbps);
}

} // namespace

int qualityScore(const Track& track)
{
    if (const LibraryImportEncoderSettings* encoder = encoderProfile(track)) {
        // The cap bounds what a bitrate can add. AAC at 256 scores 656 and MP3 at 320 scores 620,
        // while ALAC starts at 900.
        const int bitrate = std::min(encoder->bitrateKbps, 999);
        switch (encoder->format) {
        case Format::aac: return 400 + bitrate;
        case Format::alac: return 900 + bitrate;
        case Format::mp3: return 300 + bitrate;
        }
    }
    const QString ext = lowerExtension(track);
    if (ext == u"flac")
        return 1000;
    if (ext == u"wav" || ext == u"aiff" || ext == u"aif")
        return 950;
    if (ext == u"ape" || ext == u"wv")
        return 920;
    if (ext == u"mp3" || ext == u"aac")
        return 420;
    if (ext == u"ogg" || ext == u"opus")
        return 380;
    // These containers can hold AAC or ALAC and the name does not tell which, so they score below
    // a plain mp3.
    if (ext == u"m4a" || ext == u"mp4" || ext == u"m4b")
        return 320;
    return 100;
}

bool isLosslessContainer(const Track& track)
{
    // A managed ALAC copy named .m4a is recognised only here, as m4a is not in the list below.
    // Other profiles go on to the extension.
    if (const LibraryImportEncoderSettings* encoder = encoderProfile(track); encoder && encoder->format == Format::alac)
        return true;
    const QString ext = lowerExtension(track);
    return ext == u"flac" || ext == u"wav" || ext == u"aiff" || ext == u"aif" || ext == u"ape" || ext == u"wv"
        || ext == u"alac";
}

QString displayLabel(const Track& track)
{
    if (const LibraryImportEncoderSettings* encoder = encoderProfile(track)) {
        switch (encoder->format) {
        case Format::alac: return QStringLiteral("ALAC");
        case Format::aac: return bitrateLabel(QStringLiteral("AAC"), encoder->bitrateKbps);
        case Format::mp3: return bitrateLabel(QStringLiteral("MP3"), encoder->bitrateKbps);
        }
    }
    const QStringView ext = extension(track.path);
    if (ext.isEmpty())
        return QStringLiteral("AUDIO");
    return ext.toString().toUpper();
}

QList<Track> sortedVariants(QList<Track> tracks)
{
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track& a, const Track& b) {
        const int scoreA = qualityScore(a);
        const int scoreB = qualityScore(b);
        if (scoreA != scoreB)
            return scoreA > scoreB;
        // The id makes the order independent of the input order when scores tie.
        return a.id < b.id;
    });
    return tracks;
}

} // namespace kavro::TrackPlaybackFormatRank
