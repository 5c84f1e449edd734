/*
 * Pins down how a Track is written to JSON and read back, which input the reader refuses, and what
 * is derived from its optional fields. Two builders supply fixed tracks, the second filling
 * optional fields on top of the first, and a small helper turns literal text into the object that
 * the reader takes. Tests that need a variation change a fresh copy, so they share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/JsonDecodingError.h"

#include <QJsonDocument>

using namespace kavro;

namespace {

// Sets just the seven fields that are written in any case and leaves the optional ones unset,
// which is what the key list below relies on.
Track minimalTrack()
{
    Track track;
    track.id = 42;
    track.path = QStringLiteral("/music/a/b.flac");
    track.title = QStringLiteral("Title");
    track.artist = QStringLiteral("Artist");
    track.album = QStringLiteral("Album");
    track.durationSeconds = 201.25;
    track.playCount = 3;
    return track;
}

// Adds eleven optional fields to the seven of the minimal track; the key count of 18 below depends
// on that sum.
Track fullTrack()
{
    Track track = minimalTrack();
    track.trackNumber = 4;
    track.discNumber = 1;
    track.year = 1999;
    track.genre = QStringLiteral("Rock");
    track.composer = QStringLiteral("Bach");
    track.rating = 5;
    // The 589 milliseconds show that the written time keeps fractions of a second.
    track.lastPlayedAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    CanonicalTrackTags tags;
    // Differs from the track's own title, so that a test can tell stored tags from projected ones.
    tags.title = QStringLiteral("Tagged title");
    tags.artists = {QStringLiteral("A"), QStringLiteral("B")};
    tags.isCompilation = true;
    tags.bpm = 128;
    track.canonicalTags = tags;
    // Too large for 32 bits, so an id narrowed on its way through JSON would fail the comparison.
    track.originTrackId = Q_INT64_C(9000000000);
    track.importEncodingProfile = TrackImportEncodingProfile{};
    track.linkedKavroCopyTrackId = 77;
    return track;
}

// Text that doesn't parse gives an empty object rather than an error, so a typo in a literal would
// show up as missing keys.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(TrackJson, RoundTripsThroughJsonText)
{
    for (const Track& track : {minimalTrack(), fullTrack()}) {
        // Going through text, and not just through the object, also covers how numbers and dates
        // survive being printed and parsed.
        const QByteArray text = QJsonDocument(track.toJson()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(Track::fromJson(QJsonDocument::fromJson(text).object()), track) << text.constData();
    }
}

TEST(TrackJson, KeysAreTheFieldNamesAndAbsentOptionalsAreLeftOut)
{
    const QJsonObject minimal = minimalTrack().toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order here.
    EXPECT_EQ(minimal.keys(), (QStringList{QStringLiteral("album"), QStringLiteral("artist"), QStringLiteral("durationSeconds"),
                                           QStringLiteral("id"), QStringLiteral("path"), QStringLiteral("playCount"),
                                           QStringLiteral("title")}));
    const QJsonObject full = fullTrack().toJson();
    EXPECT_EQ(full.size(), 18);
    EXPECT_EQ(full.value(u"lastPlayedAt").toString(), QStringLiteral("2026-03-14T09:26:53.589Z"));
    EXPECT_EQ(full.value(u"canonicalTags").toObject(), fullTrack().canonicalTags->toJson());
    EXPECT_EQ(full.value(u"importEncodingProfile").toObject(), TrackImportEncodingProfile{}.toJson());
    EXPECT_EQ(full.value(u"originTrackId").toInteger(), Q_INT64_C(9000000000));
}

TEST(TrackJson, ReadingRules)
{
    // Leaves out playCount, so each extra text must start with a comma and bring its own unless
    // its absence is the point.
    const char* base = R"("id":1,"path":"/p","title":"t","artist":"a","album":"b","durationSeconds":1.5)";
    const auto with = [&](const char* extra) { return parse((QByteArray("{") + base + extra + "}").constData()); };

    const Track withoutGenre = Track::fromJson(with(R"(,"playCount":0)"));
    EXPECT_FALSE(withoutGenre.genre);
    EXPECT_FALSE(withoutGenre.canonicalTags);
    // An explicit null reads the same as a missing key.
    EXPECT_FALSE(Track::fromJson(with(R"(,"playCount":0,"genre":null,"rating":null,"lastPlayedAt":null)")).genre);
    // The key appears twice, 1.5 from the base and then 2; the later one counts, and a whole
    // number is accepted for a fractional field.
    EXPECT_EQ(Track::fromJson(with(R"(,"playCount":0,"durationSeconds":2)")).durationSeconds, 2.0);

    const char* unreadable[] = {
        "",                                              // no playCount
        R"(,"playCount":"0")",
        R"(,"playCount":1.5)",
        R"(,"playCount":0,"genre":5)",
        R"(,"playCount":0,"year":"1999")",
        R"(,"playCount":0,"rating":99999999999)",        // beyond an int
        R"(,"playCount":0,"lastPlayedAt":"yesterday")",
        R"(,"playCount":0,"canonicalTags":{"artists":[],"genres":[]})", // nested tags lack performers
        R"(,"playCount":0,"canonicalTags":"{}")",
        R"(,"playCount":0,"importEncodingProfile":{})",
    };
    for (const char* extra : unreadable)
        EXPECT_THROW(Track::fromJson(with(extra)), JsonDecodingError) << extra;
    // Written out in full because the base text has an album, and here the album is what's
    // missing.
    EXPECT_THROW(Track::fromJson(parse(R"({"id":1,"path":"/p","title":"t","artist":"a","durationSeconds":1,"playCount":0})")),
                 JsonDecodingError);
}

TEST(TrackDerived, ResolvedTagsAndLineage)
{
    Track track = fullTrack();
    EXPECT_EQ(track.resolvedCanonicalTags(), *track.canonicalTags); // as stored, even where it differs from the fields
    // With the stored tags gone, the same call has to project them from the track's own fields.
    track.canonicalTags.reset();
    const CanonicalTrackTags projected = track.resolvedCanonicalTags();
    EXPECT_EQ(projected, CanonicalTrackTags::projectingHotTrack(track));
    EXPECT_EQ(projected.title, QStringLiteral("Title"));
    EXPECT_EQ(projected.composer, QStringLiteral("Bach"));
    EXPECT_EQ(projected.year, 1999);

    Track copy = minimalTrack();
    // The two links point in opposite directions: the origin id marks a copy, the linked copy id
    // marks an original, and neither implies the other.
    copy.originTrackId = 1;
    EXPECT_TRUE(copy.isKavroLibraryImportCopy());
    EXPECT_FALSE(copy.hasLinkedKavroLibraryCopy());
    Track original = minimalTrack();
    original.linkedKavroCopyTrackId = 2;
    EXPECT_FALSE(original.isKavroLibraryImportCopy());
    EXPECT_TRUE(original.hasLinkedKavroLibraryCopy());
}

TEST(TrackValue, EqualityAndHashCoverEveryField)
{
    EXPECT_EQ(fullTrack(), fullTrack());
    EXPECT_EQ(qHash(fullTrack()), qHash(fullTrack()));
    Track played = fullTrack();
    played.playCount += 1;
    EXPECT_NE(played, fullTrack());
    Track retagged = fullTrack();
    // The comment was unset before; set but empty has to count as a different value.
    retagged.canonicalTags->comment = QString();
    EXPECT_NE(retagged, fullTrack());
    // Unequal values may share a hash in general, so this holds for this pair and shows that the
    // nested tags feed the hash.
    EXPECT_NE(qHash(retagged), qHash(fullTrack()));
    Track unrated = fullTrack();
    unrated.rating.reset();
    EXPECT_NE(unrated, fullTrack());
}
