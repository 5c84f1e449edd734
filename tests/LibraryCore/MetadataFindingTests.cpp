/*
 * Holds metadata findings and their patch items to their JSON form, their equality and their rule
 * for what counts as a real change. One fully filled sample finding feeds most of the finding
 * tests, which alter a copy or its JSON and read it back. The kind tests separate strict text
 * lookup from the more lenient JSON decoding, and the patch tests separate a value that is set but
 * empty from one that is not set.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Text that does not parse gives an empty object here, not an error, so a typo in a literal shows
// up only as missing keys in the decoder under test.
QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Two tracks are affected but only track 7 has a patch, and the album fields stay unset; the patch
// count of 1 and the checks for absent album keys rely on this. Each call builds a new value, so a
// test may change its copy freely.
MetadataFinding sampleFinding()
{
    MetadataPatchItem trim{.trackId = 7};
    trim.patch.title = QStringLiteral("Song");
    return MetadataFinding{
        .id = QStringLiteral("trim|7"),
        .kind = MetadataFindingKind::trimmableWhitespace,
        .summary = QStringLiteral("Trailing space"),
        .detail = QStringLiteral("Title has a **trailing** space."),
        .affectedTrackIds = {7, 9},
        .suggestedPatches = {trim},
        .isAutoFixable = true,
        .autoFixRisk = MetadataAutoFixRisk::low,
    };
}

TEST(MetadataFindingKind, EveryKindRoundTripsInDeclarationOrder)
{
    const QList<MetadataFindingKind>& kinds = allMetadataFindingKinds();
    // A new kind must raise this number and the set size below. The assertion stops the test
    // before first() and last() could be called on an empty list.
    ASSERT_EQ(kinds.size(), 42);
    EXPECT_EQ(toText(kinds.first()), QStringLiteral("missingTrackNumberInAlbum"));
    EXPECT_EQ(toText(kinds.last()), QStringLiteral("uiAggregatedTrackRepair"));
    QSet<QString> texts;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // Ties each enumerator's number to its place in the list, so inserting, reordering or
        // leaving out a kind fails here.
        EXPECT_EQ(static_cast<qsizetype>(kinds[i]), i);
        const QString text = toText(kinds[i]);
        texts.insert(text);
        EXPECT_EQ(fromText<MetadataFindingKind>(text), kinds[i]) << text.toStdString();
        EXPECT_EQ(MetadataFindingKindCoding::fromJson(MetadataFindingKindCoding::toJson(kinds[i])), kinds[i]);
    }
    EXPECT_EQ(texts.size(), 42);
    EXPECT_EQ(std::count_if(kinds.begin(), kinds.end(), [](MetadataFindingKind kind) { return isMusicBrainz(kind); }), 2);
    EXPECT_TRUE(isMusicBrainz(MetadataFindingKind::musicBrainzFill));
    EXPECT_TRUE(isMusicBrainz(MetadataFindingKind::musicBrainzCorrection));
}

TEST(MetadataFindingKind, LegacyEnrichmentReadsAsFillButIsNoRawValue)
{
    EXPECT_EQ(fromText<MetadataFindingKind>(u"musicBrainzEnrichment"), std::nullopt);
    // Only the JSON coding knows the old name; the plain text lookup above refuses it.
    EXPECT_EQ(MetadataFindingKindCoding::fromJson(QStringLiteral("musicBrainzEnrichment")), MetadataFindingKind::musicBrainzFill);

    QJsonObject stored = sampleFinding().toJson();
    stored.insert(QStringLiteral("kind"), QStringLiteral("musicBrainzEnrichment"));
    const MetadataFinding read = MetadataFinding::fromJson(stored);
    EXPECT_EQ(read.kind, MetadataFindingKind::musicBrainzFill);
    // Writing gives the current name, so a stored finding loses the old one as soon as it is read
    // and saved again.
    EXPECT_EQ(read.toJson().value(QStringLiteral("kind")).toString(), QStringLiteral("musicBrainzFill"));

    stored.insert(QStringLiteral("kind"), QStringLiteral("MusicBrainzFill"));
    // The message is checked as well as the type, which EXPECT_THROW alone would not allow;
    // ADD_FAILURE catches the case where nothing is thrown.
    try {
        MetadataFinding::fromJson(stored);
        ADD_FAILURE() << "a kind differing only in case decoded";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Unknown MetadataFindingKind MusicBrainzFill"));
    }
    stored.insert(QStringLiteral("kind"), 3);
    EXPECT_THROW(MetadataFinding::fromJson(stored), JsonDecodingError);
}

TEST(MetadataFinding, JsonRoundTripAndWhatReadingRequires)
{
    MetadataFinding finding = sampleFinding();
    const QJsonObject written = finding.toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("albumArtist")));
    EXPECT_FALSE(written.contains(QStringLiteral("albumTitle")));
    EXPECT_EQ(written.value(QStringLiteral("autoFixRisk")).toString(), QStringLiteral("low"));
    EXPECT_EQ(MetadataFinding::fromJson(written), finding);
    finding.albumArtist = QStringLiteral("Artist");
    // An empty title is still a set title and must not come back as absent.
    finding.albumTitle = QString();
    EXPECT_EQ(MetadataFinding::fromJson(finding.toJson()), finding);

    struct Case {
        const char* name;
        const char* key;
        QJsonValue value; // undefined removes the key
        bool decodes;
    };
    const QList<Case> cases{
        {"albumArtist null reads as absent", "albumArtist", QJsonValue::Null, true},
        {"unknown key ignored", "extra", QStringLiteral("x"), true},
        {"risk low", "autoFixRisk", QStringLiteral("low"), true},
        {"risk Low", "autoFixRisk", QStringLiteral("Low"), false},
        {"no isAutoFixable", "isAutoFixable", QJsonValue::Undefined, false},
        {"no suggestedPatches", "suggestedPatches", QJsonValue::Undefined, false},
        {"track id with a fraction", "affectedTrackIds", QJsonArray{1.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = sampleFinding().toJson();
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.value);
        if (c.decodes) {
            // The sample has no album artist, so this holds for every row that decodes. It is the
            // real claim only for the null row; for the others, decoding without an exception is
            // what counts.
            EXPECT_EQ(MetadataFinding::fromJson(object).albumArtist, std::nullopt);
        } else {
            EXPECT_THROW(MetadataFinding::fromJson(object), JsonDecodingError);
        }
    }
}

TEST(MetadataFinding, EqualityAndMaterialPatchCount)
{
    MetadataFinding reordered = sampleFinding();
    // Same ids in another order: the list compares as a sequence, not as a set.
    reordered.affectedTrackIds = {9, 7};
    EXPECT_NE(reordered, sampleFinding());
    EXPECT_EQ(qHash(sampleFinding()), qHash(sampleFinding()));

    MetadataFinding finding = sampleFinding();
    EXPECT_EQ(finding.materiallyNonEmptyPatchCount(), 1);
    MetadataPatchItem prefetchedOnly{.trackId = 9};
    prefetchedOnly.patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("\xff\xd8", 2);
    // Two items, yet a count of 0: one holds only a prefetched picture, the other a canonical
    // patch that sets no field. Counting the list's entries would give 2.
    finding.suggestedPatches = {prefetchedOnly, MetadataPatchItem{.trackId = 7, .canonicalPatch = TrackCanonicalTagPatch{}}};
    EXPECT_EQ(finding.materiallyNonEmptyPatchCount(), 0);
    EXPECT_FALSE(finding.materiallyHasSuggestedPatches());
    finding.suggestedPatches.clear();
    EXPECT_FALSE(finding.materiallyHasSuggestedPatches());
}

TEST(MetadataPatchItem, WhatCountsAsChangingNothing)
{
    struct Case {
        const char* name;
        MetadataPatchItem item;
        bool materiallyEmpty;
    };
    // Makes an item for track 3 and applies one change to it, so each row below differs from an
    // untouched item only by what its lambda sets.
    const auto item = [](auto change) {
        MetadataPatchItem made{.trackId = 3};
        change(made);
        return made;
    };
    // Being set is what counts, not having content: an empty title, a zero-byte replacement
    // picture and an empty artists list are all changes. The exceptions are a false embed request
    // and a prefetched picture on its own.
    const QList<Case> cases{
        {"no arguments", item([](MetadataPatchItem&) {}), true},
        {"prefetched JPEG alone", item([](MetadataPatchItem& i) { i.patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("jpeg"); }), true},
        {"zero-byte replacement JPEG", item([](MetadataPatchItem& i) { i.patch.embeddedCoverArtReplacementJPEG = QByteArray(); }), false},
        {"embed request false", item([](MetadataPatchItem& i) { i.patch.embedSiblingCoverArtIntoFileIfMissing = false; }), true},
        {"embed request true", item([](MetadataPatchItem& i) { i.patch.embedSiblingCoverArtIntoFileIfMissing = true; }), false},
        {"empty title", item([](MetadataPatchItem& i) { i.patch.title = QString(); }), false},
        {"canonical patch setting nothing", item([](MetadataPatchItem& i) { i.canonicalPatch = TrackCanonicalTagPatch{}; }), true},
        {"canonical empty artists list", item([](MetadataPatchItem& i) {
             i.canonicalPatch = TrackCanonicalTagPatch{};
             i.canonicalPatch->artists = QStringList{};
         }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item.materiallyEmpty(), c.materiallyEmpty);
        // isEmpty() looks at the narrow patch only. For the empty artists list the item is not
        // materially empty, yet its narrow patch is, because the change sits in the canonical
        // patch.
        EXPECT_EQ(c.item.patch.isEmpty(), c.materiallyEmpty || c.item.canonicalPatch.has_value());
    }

    const MetadataPatchItem read = MetadataPatchItem::fromJson(jsonObject(R"({"trackId": 7, "patch": {}})"));
    EXPECT_EQ(read, MetadataPatchItem{.trackId = 7});
    // The exact bytes can be compared because QJsonObject keeps its keys sorted. No key is written
    // for the unset canonical patch.
    EXPECT_EQ(QJsonDocument(read.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"patch":{},"trackId":7})"));
    // The patch key is required even when it has nothing to say; an empty object is the way to
    // write that.
    EXPECT_THROW(MetadataPatchItem::fromJson(jsonObject(R"({"trackId": 7})")), JsonDecodingError);
    MetadataPatchItem jpegA{.trackId = 1};
    jpegA.patch.embeddedCoverArtReplacementJPEG = QByteArray("a");
    MetadataPatchItem jpegB = jpegA;
    jpegB.patch.embeddedCoverArtReplacementJPEG = QByteArray("b");
    // Equality looks at the picture's bytes, not just at whether one is set.
    EXPECT_NE(jpegA, jpegB);
}

} // namespace
} // namespace kavro
