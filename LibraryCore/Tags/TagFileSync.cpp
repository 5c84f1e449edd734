#include "LibraryCore/Tags/TagFileSync.h"

#include <QFileInfo>

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Support/TrimmedList.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/TagFacetFields.h"

namespace kavro::TagFileSync {

namespace {

QStringList chain(const QStringList& values)
{
    return Text::trimmedNonBlank(values);
}

QString trimmed(const std::optional<QString>& text)
{
    return Text::trimmed(text.value_or(QString()));
}

// The file's own list of artists beside its display credit (ID3 TXXX:ARTISTS, the iTunes free-form one).
bool carriesArtistsList(const QList<MetadataItem>& items)
{
    for (const MetadataItem& item : items) {
        const QString id = Text::lowercased(item.identifier.value_or(QString()));
        if (id.endsWith(u"txxx:artists") || id.endsWith(u":artists") || id == u"xiph/artists")
            return true;
    }
    return false;
}

const QStringList kInvolvedPeople{QStringLiteral("producer"), QStringLiteral("engineer"), QStringLiteral("mixer"),
                                  QStringLiteral("arranger")};

} // namespace

const QStringList& writableKeys()
{
    static const QStringList keys = [] {
        QStringList all{QStringLiteral("title"),     QStringLiteral("artist"), QStringLiteral("album"),
                        QStringLiteral("track"),     QStringLiteral("trackTotal"), QStringLiteral("disc"),
                        QStringLiteral("discTotal"), QStringLiteral("year"),   QStringLiteral("genre"),
                        QStringLiteral("composer")};
        for (const TagFacetFields::Field& field : TagFacetFields::writable())
            all.append(field.facetKey);
        return all;
    }();
    return keys;
}

Write ofChange(const QString& filePath, const Change& change, const QStringList& keys, const MetadataItemSource& source)
{
    Write write;
    if (!TagFacetFields::tagFormat(QFileInfo(filePath).suffix()))
        return write;
    const auto asked = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (keys.contains(QLatin1String(name)))
                return true;
        }
        return false;
    };
    const AudioMetadataReader::ReadBundle file = AudioMetadataReader::read(filePath, source);
    const TrackCanonicalTagPatch& held = file.canonicalEnrichment;
    CanonicalTrackTags fileTags;
    fileTags.apply(held);
    if (file.albumArtist)
        fileTags.albumArtist = file.albumArtist;
    // The change starts from the file's own values, so a field it leaves is the file's as it stands.
    CanonicalTrackTags own = fileTags;
    own.title = file.title;
    own.artist = file.artist;
    own.album = file.album;
    own.track = file.trackNumber ? std::optional<qint64>(*file.trackNumber) : std::nullopt;
    own.disc = file.discNumber ? std::optional<qint64>(*file.discNumber) : std::nullopt;
    own.year = file.year ? std::optional<qint64>(*file.year) : std::nullopt;
    own.genre = file.genre;
    own.composer = file.composer;
    const CanonicalTrackTags wanted = change(std::move(own));

    // The narrow texts: what the file shows (its stem, the placeholders) is what it holds; a value
    // padded with spaces differs from the trimmed one the library keeps.
    const auto text = [](const QString& want, const QString& have, std::optional<QString>& into) {
        if (Text::trimmed(want) != have)
            into = Text::trimmed(want);
    };
    if (asked({"title"}))
        text(trimmed(wanted.title), file.title, write.patch.title);
    if (asked({"artist"}))
        text(trimmed(wanted.artist), file.artist, write.patch.artist);
    if (asked({"album"}))
        text(trimmed(wanted.album), file.album, write.patch.album);

    // A number and its total go together: "1/1", never "1" where the release says how many.
    const auto slot = [](std::optional<qint64> number, std::optional<qint64> total, std::optional<int> fileNumber,
                         std::optional<qint64> fileTotal, std::optional<qint64>& intoNumber, std::optional<qint64>& intoTotal) {
        if (!number)
            return;
        const bool numberDiffers = !fileNumber || qint64(*fileNumber) != *number;
        const bool totalDiffers = total && fileTotal != total;
        if (!numberDiffers && !totalDiffers)
            return;
        intoNumber = *number;
        if (total)
            intoTotal = *total;
    };
    if (asked({"track", "trackTotal"}))
        slot(wanted.track, wanted.trackTotal, file.trackNumber, held.trackTotal, write.patch.trackNumber, write.facets.trackTotal);
    if (asked({"disc", "discTotal"}))
        slot(wanted.disc, wanted.discTotal, file.discNumber, held.discTotal, write.patch.discNumber, write.facets.discTotal);

    // The date: the release date where the library has one, else the year; a cleared date leaves
    // the file the year alone (or nothing). A year before 1900 or after 2100 no file reading takes:
    // it stays in the library (the editor says so before Save).
    if (asked({"year", "releaseDate"})) {
        const QString wantedDate = trimmed(wanted.releaseDate);
        const QString fileDate = trimmed(held.releaseDate);
        const auto holdable = [](std::optional<qint64> year) {
            return year && *year >= AudioMetadataReader::kYearMin && *year <= AudioMetadataReader::kYearMax;
        };
        const bool fileDated = file.year || !fileDate.isEmpty();
        if (!wantedDate.isEmpty()) {
            if (wantedDate != fileDate && holdable(CanonicalTrackTags::leadingCalendarYear(wantedDate)))
                write.facets.releaseDate = wantedDate;
        } else if (wanted.year) {
            const bool differs = !file.year || qint64(*file.year) != *wanted.year
                || (!fileDate.isEmpty() && fileDate != QString::number(*wanted.year));
            if (differs && holdable(wanted.year))
                write.patch.year = *wanted.year;
        } else if (fileDated) {
            write.facets.releaseDate = QString();
        }
    }

    // Lists: the genres and the composer's performers as a whole; a blank wanted value clears.
    const auto list = [](const QStringList& want, const std::optional<QString>& wantText, const QStringList& have,
                         const std::optional<QString>& haveText, std::optional<QStringList>& intoList, std::optional<QString>& intoText) {
        const QStringList wantedList = !chain(want).isEmpty() ? chain(want) : chain({wantText.value_or(QString())});
        const QStringList heldList = !chain(have).isEmpty() ? chain(have) : chain({haveText.value_or(QString())});
        if (wantedList == heldList)
            return;
        if (wantedList.isEmpty())
            intoText = QString();
        else
            intoList = wantedList;
    };
    if (asked({"genre", "genres"}))
        list(wanted.genres, wanted.genre, held.genres.value_or(QStringList()), file.genre, write.facets.genres, write.patch.genre);
    if (asked({"composer", "performers"}))
        list(wanted.performers, wanted.composer, held.performers.value_or(QStringList()), file.composer, write.facets.performers,
             write.patch.composer);

    // The artists list: written where it says more than the display credit, or where the file keeps
    // one that would otherwise contradict a new credit.
    if (asked({"artists", "artist"})) {
        const QStringList wantedList = chain(wanted.artists);
        const QStringList heldList = chain(held.artists.value_or(QStringList{file.artist}));
        const QString credit = write.patch.artist.value_or(file.artist);
        const bool listed = carriesArtistsList(source.openAsset(filePath)->loadMetadata());
        const bool creditSaysIt = wantedList.isEmpty() || wantedList == chain(QStringList{credit});
        if (wantedList != heldList && !(creditSaysIt && !listed) && !wantedList.isEmpty())
            write.facets.artists = wantedList;
    }

    // The other facets, one by one. An MP3's writer puts a changed role into the file's list of
    // involved people and keeps the others; TagLib (WAV, AIFF) writes the list anew, so there the
    // people go together.
    const bool peopleTogether = TagFacetFields::tagFormat(QFileInfo(filePath).suffix()) == u"id3"
        && Text::lowercased(QFileInfo(filePath).suffix()) != u"mp3";
    bool people = false;
    for (const TagFacetFields::Field& field : TagFacetFields::writable()) {
        if (field.facetKey == u"artists" || field.facetKey == u"genres" || field.facetKey == u"performers"
            || field.facetKey == u"releaseDate" || !keys.contains(field.facetKey))
            continue;
        const QString want = TagFacetFields::text(wanted, field).value_or(QString());
        const QString have = TagFacetFields::text(fileTags, field).value_or(QString());
        if (field.kind == TagFacetFields::Kind::flag ? (want == u"1") == (have == u"1") : Text::trimmed(want) == Text::trimmed(have))
            continue;
        if (peopleTogether && kInvolvedPeople.contains(field.facetKey)) {
            people = true;
            continue;
        }
        TagFacetFields::copyOrBlank(wanted, field, write.facets);
    }
    if (people) {
        for (const QString& role : kInvolvedPeople)
            TagFacetFields::copyOrBlank(wanted, *TagFacetFields::field(role), write.facets);
    }
    return write;
}

} // namespace kavro::TagFileSync
