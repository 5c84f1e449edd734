#include "LibraryCore/Tags/MetadataCommonKeys.h"

#include <array>

namespace kavro::MetadataCommonKeys {

namespace {

struct Row {
    QStringView commonKey;
    QStringView keySpace;
    QStringView key;
};

// Which field of which format carries a common key. Track and disc numbers get a common key
// too, so the reader finds them in the common list for every format.
//
//  common key    | id3 (ID3v2)  | itsk (MP4) | xiph                   | riff (INFO) | caaf                           | lavf         | ape               | id3v1
//  --------------+--------------+------------+------------------------+-------------+--------------------------------+--------------+-------------------+-------
//  title         | TIT2         | ©nam       | TITLE                  | INAM        | title                          | title        | Title             | title
//  artist        | TPE1         | ©ART       | ARTIST                 | IART        | artist                         | artist       | Artist            | artist
//  albumName     | TALB         | ©alb       | ALBUM                  | IPRD        | album                          | album        | Album             | album
//  creationDate  | TDRC, TYER   | ©day       | DATE                   | ICRD        | year, recorded date, date      | date         | Year              | year
//  type          | TCON         | ©gen, gnre | GENRE                  | IGNR        | genre                          | genre        | Genre             | genre
//  contributor   | TCOM         | ©wrt       | COMPOSER               |             | composer                       | composer     | Composer          |
//  artwork       | APIC         | covr       | METADATA_BLOCK_PICTURE |             |                                | attached_pic | Cover Art (Front) |
//  trackNumber   | TRCK         | trkn       | TRACKNUMBER            | ITRK, IPRT  | track number, track            | track        | Track             | track
//  discNumber    | TPOS         | disk       | DISCNUMBER             |             |                                | disc         | Disc              |
//
// Album artist, sort keys, credits and the rest carry no common key: the rules find them by
// identifier in the full list.
constexpr std::array kTable{
    Row{kTitle, kKeySpaceId3, u"TIT2"},
    Row{kTitle, kKeySpaceITunes, u"\u00A9nam"},
    Row{kTitle, kKeySpaceXiph, u"TITLE"},
    Row{kTitle, kKeySpaceRiff, u"INAM"},
    Row{kTitle, kKeySpaceCaf, u"title"},
    Row{kTitle, kKeySpaceLavf, u"title"},
    Row{kTitle, kKeySpaceApe, u"Title"},
    Row{kTitle, kKeySpaceId3v1, u"title"},

    Row{kArtist, kKeySpaceId3, u"TPE1"},
    Row{kArtist, kKeySpaceITunes, u"\u00A9ART"},
    Row{kArtist, kKeySpaceXiph, u"ARTIST"},
    Row{kArtist, kKeySpaceRiff, u"IART"},
    Row{kArtist, kKeySpaceCaf, u"artist"},
    Row{kArtist, kKeySpaceLavf, u"artist"},
    Row{kArtist, kKeySpaceApe, u"Artist"},
    Row{kArtist, kKeySpaceId3v1, u"artist"},

    Row{kAlbumName, kKeySpaceId3, u"TALB"},
    Row{kAlbumName, kKeySpaceITunes, u"\u00A9alb"},
    Row{kAlbumName, kKeySpaceXiph, u"ALBUM"},
    Row{kAlbumName, kKeySpaceRiff, u"IPRD"},
    Row{kAlbumName, kKeySpaceCaf, u"album"},
    Row{kAlbumName, kKeySpaceLavf, u"album"},
    Row{kAlbumName, kKeySpaceApe, u"Album"},
    Row{kAlbumName, kKeySpaceId3v1, u"album"},

    Row{kCreationDate, kKeySpaceId3, u"TDRC"},
    Row{kCreationDate, kKeySpaceId3, u"TYER"},
    Row{kCreationDate, kKeySpaceITunes, u"\u00A9day"},
    Row{kCreationDate, kKeySpaceXiph, u"DATE"},
    Row{kCreationDate, kKeySpaceRiff, u"ICRD"},
    Row{kCreationDate, kKeySpaceCaf, u"year"},
    Row{kCreationDate, kKeySpaceCaf, u"recorded date"},
    Row{kCreationDate, kKeySpaceCaf, u"date"},
    Row{kCreationDate, kKeySpaceLavf, u"date"},
    Row{kCreationDate, kKeySpaceApe, u"Year"},
    Row{kCreationDate, kKeySpaceId3v1, u"year"},

    Row{kType, kKeySpaceId3, u"TCON"},
    Row{kType, kKeySpaceITunes, u"\u00A9gen"},
    Row{kType, kKeySpaceITunes, u"gnre"},
    Row{kType, kKeySpaceXiph, u"GENRE"},
    Row{kType, kKeySpaceRiff, u"IGNR"},
    Row{kType, kKeySpaceCaf, u"genre"},
    Row{kType, kKeySpaceLavf, u"genre"},
    Row{kType, kKeySpaceApe, u"Genre"},
    Row{kType, kKeySpaceId3v1, u"genre"},

    Row{kContributor, kKeySpaceId3, u"TCOM"},
    Row{kContributor, kKeySpaceITunes, u"\u00A9wrt"},
    Row{kContributor, kKeySpaceXiph, u"COMPOSER"},
    Row{kContributor, kKeySpaceCaf, u"composer"},
    Row{kContributor, kKeySpaceLavf, u"composer"},
    Row{kContributor, kKeySpaceApe, u"Composer"},

    Row{kArtwork, kKeySpaceId3, u"APIC"},
    Row{kArtwork, kKeySpaceITunes, u"covr"},
    Row{kArtwork, kKeySpaceXiph, u"METADATA_BLOCK_PICTURE"},
    Row{kArtwork, kKeySpaceLavf, u"attached_pic"},
    Row{kArtwork, kKeySpaceApe, u"Cover Art (Front)"},

    Row{kTrackNumber, kKeySpaceId3, u"TRCK"},
    Row{kTrackNumber, kKeySpaceITunes, u"trkn"},
    Row{kTrackNumber, kKeySpaceXiph, u"TRACKNUMBER"},
    Row{kTrackNumber, kKeySpaceRiff, u"ITRK"},
    Row{kTrackNumber, kKeySpaceRiff, u"IPRT"},
    Row{kTrackNumber, kKeySpaceCaf, u"track number"},
    Row{kTrackNumber, kKeySpaceCaf, u"track"},
    Row{kTrackNumber, kKeySpaceLavf, u"track"},
    Row{kTrackNumber, kKeySpaceApe, u"Track"},
    Row{kTrackNumber, kKeySpaceId3v1, u"track"},

    Row{kDiscNumber, kKeySpaceId3, u"TPOS"},
    Row{kDiscNumber, kKeySpaceITunes, u"disk"},
    Row{kDiscNumber, kKeySpaceXiph, u"DISCNUMBER"},
    Row{kDiscNumber, kKeySpaceLavf, u"disc"},
    Row{kDiscNumber, kKeySpaceApe, u"Disc"},
};

bool keysIgnoreCase(QStringView keySpace)
{
    return keySpace == kKeySpaceXiph || keySpace == kKeySpaceCaf || keySpace == kKeySpaceLavf
        || keySpace == kKeySpaceApe;
}

} // namespace

std::optional<QString> commonKeyFor(QStringView keySpace, QStringView key)
{
    const Qt::CaseSensitivity sensitivity = keysIgnoreCase(keySpace) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const Row& row : kTable) {
        // Lengths first: a key of another length never matches, in any case, and most rows differ so.
        if (row.key.size() == key.size() && row.keySpace == keySpace && row.key.compare(key, sensitivity) == 0)
            return QString::fromRawData(row.commonKey.data(), row.commonKey.size()); // a literal: no copy
    }
    return std::nullopt;
}

QString identifier(QStringView keySpace, QStringView key)
{
    QString text;
    text.reserve(keySpace.size() + 1 + key.size());
    text.append(keySpace).append(u'/').append(key);
    return text;
}

} // namespace kavro::MetadataCommonKeys
