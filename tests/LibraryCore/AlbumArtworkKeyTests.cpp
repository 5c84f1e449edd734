/*
 * Pins down how artist, album and optional release texts become a storage key, and how that key
 * becomes an image file name. The expected path is: join the texts with a separator, take the
 * UTF-8 bytes, encode them as URL-safe Base64, then append ".jpg" or, for keys too long for the
 * name limit, shorten to a prefix plus a digest. Two notions of sameness are kept apart: key
 * objects compare by canonical equivalence, while storage keys and file names depend on exact
 * bytes. Some results are cross-checked with command-line tools when these can be started.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Both spellings show the same text, but the first ends in one code point (5 UTF-8 bytes in all)
// and the second in a plain e plus a combining accent (6 bytes).
const QString kCafeComposed = QStringLiteral("Caf\u00e9");
const QString kCafeDecomposed = QStringLiteral("Cafe\u0301");

QString expectedLength(const ArtworkKey& key)
{
    // UTF-8 sizes are needed because an accented letter takes more than one byte. The 2 is the
    // separator pair. Padded Base64 rounds up to whole groups: "abc" and "xy" give 3 + 2 + 2 = 7
    // bytes, so 4 * ((7 + 2) / 3) = 12 characters.
    const qsizetype bytes = key.artist.toUtf8().size() + key.album.toUtf8().size() + 2;
    return QString::number(4 * ((bytes + 2) / 3));
}

TEST(AlbumArtworkKey, WorkedExamples)
{
    struct Case {
        QString artist;
        QString album;
        QString storageKey;
    };
    const QList<Case> cases = {
        {QStringLiteral("abc"), QStringLiteral("xy"), QStringLiteral("YWJjH3x4eQ==")}, // padding stays
        {QStringLiteral(">>>"), QStringLiteral("?"), QStringLiteral("Pj4-H3w_")},       // "+" and "/" replaced
        {QString(), QString(), QStringLiteral("H3w=")},
        {QString(), QStringLiteral("xy"), QStringLiteral("H3x4eQ==")},                  // empty artist is ordinary
        {QStringLiteral("Abba"), QStringLiteral("Gold"), QStringLiteral("QWJiYR98R29sZA==")},
    };
    for (const Case& c : cases) {
        const ArtworkKey key{c.artist, c.album};
        EXPECT_EQ(key.storageKey(), c.storageKey) << c.artist.toStdString() << " / " << c.album.toStdString();
        EXPECT_EQ(ArtworkKey::storageKey(c.artist, c.album), c.storageKey);
        EXPECT_EQ(QString::number(key.storageKey().size()), expectedLength(key));
    }
}

// A release adds to the key; the key without one keeps the bytes albums were stored under.
TEST(AlbumArtworkKey, AReleaseMakesItsOwnKeyAndNoneKeepsTheStoredOne)
{
    // An empty release must give the same key as the two-argument call, or images already stored
    // would no longer be found.
    EXPECT_EQ(ArtworkKey::storageKey(u"abc", u"xy", u""), QStringLiteral("YWJjH3x4eQ=="));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ((ArtworkKey{QStringLiteral("abc"), QStringLiteral("xy"), QStringLiteral("2004")}.storageKey()),
              QStringLiteral("YWJjH3x4eR8jMjAwNA=="));
    const ArtworkKey plain{QStringLiteral("abc"), QStringLiteral("xy")};
    const ArtworkKey later{QStringLiteral("abc"), QStringLiteral("xy"), QStringLiteral("2004")};
    EXPECT_FALSE(plain == later);
    EXPECT_EQ(ArtworkKey::fromJson(later.toJsonBytes()), later);
    // Compares raw bytes, so member order matters and an empty release must leave no member
    // behind.
    EXPECT_EQ(plain.toJsonBytes(), QByteArray(R"({"artist":"abc","album":"xy"})"));
}

TEST(AlbumArtworkKey, MatchesAnIndependentBase64Encoder)
{
    const ArtworkKey key{QStringLiteral("Sigur R\u00f3s ~?>"), QStringLiteral("\u00c1g\u00e6tis byrjun \U0001F3B5")};
    QProcess base64;
    // Wrapping is turned off because trimmed() strips only the ends and would leave line breaks
    // inside a longer result.
    base64.start(QStringLiteral("base64"), {QStringLiteral("-w0")});
    if (!base64.waitForStarted())
        GTEST_SKIP() << "base64 tool not available";
    base64.write((key.artist + QChar(0x1F) + u'|' + key.album).toUtf8());
    // The tool reads until end of input, so without this it would not exit and the wait below
    // would time out.
    base64.closeWriteChannel();
    ASSERT_TRUE(base64.waitForFinished());
    QString expected = QString::fromLatin1(base64.readAllStandardOutput()).trimmed();
    // Maps standard Base64 to the URL-safe alphabet; a slash could not appear in a file name.
    expected.replace(u'/', u'_').replace(u'+', u'-');
    EXPECT_EQ(key.storageKey(), expected);
}

TEST(AlbumArtworkKey, ExactBytesMakeDistinctKeys)
{
    const QString base = ArtworkKey::storageKey(u"Abba", u"Gold");
    EXPECT_NE(ArtworkKey::storageKey(u"ABBA", u"Gold"), base);
    EXPECT_NE(ArtworkKey::storageKey(u"Abba ", u"Gold"), base);
    EXPECT_NE(ArtworkKey::storageKey(u"Abba", u" Gold"), base);
    EXPECT_NE(ArtworkKey::storageKey(kCafeComposed, u"Gold"), ArtworkKey::storageKey(kCafeDecomposed, u"Gold"));

    // Nothing is escaped: the separator inside a text makes two pairs share one key.
    const QString separator = QString(QChar(0x1F)) + u'|';
    // Both calls join to A, separator, B, separator, C, so the place where the artist ends is
    // lost.
    EXPECT_EQ(ArtworkKey::storageKey(QStringLiteral("A") + separator + u'B', u"C"),
              ArtworkKey::storageKey(u"A", QStringLiteral("B") + separator + u'C'));
}

TEST(AlbumArtworkKey, EqualityIsCanonicalEquivalence)
{
    const ArtworkKey composed{kCafeComposed, QStringLiteral("Gold")};
    const ArtworkKey decomposed{kCafeDecomposed, QStringLiteral("Gold")};
    EXPECT_EQ(composed, decomposed);
    // QHash needs equal keys to hash equally; otherwise the lookup below could miss and return the
    // default 0.
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    // Equal objects may still have different storage keys, so == does not show that two keys name
    // the same stored image.
    EXPECT_NE(composed.storageKey(), decomposed.storageKey());

    QHash<ArtworkKey, int> byKey;
    byKey.insert(composed, 1);
    EXPECT_EQ(byKey.value(decomposed), 1);

    EXPECT_NE(composed, (ArtworkKey{QStringLiteral("cafe\u0301"), QStringLiteral("Gold")})); // case still counts
    EXPECT_NE(composed, (ArtworkKey{kCafeComposed, QStringLiteral("Gold ")}));
}

TEST(AlbumArtworkKey, FromSummaryUsesItsTexts)
{
    AlbumSummary summary;
    summary.artist = QStringLiteral("Abba");
    summary.album = QStringLiteral("Gold");
    // A value that matches neither text shows that the key is rebuilt from artist and album, not
    // copied from this field.
    summary.albumKey = QStringLiteral("stale");
    const ArtworkKey key = ArtworkKey::from(summary);
    EXPECT_EQ(key.artist, summary.artist);
    EXPECT_EQ(key.album, summary.album);
    EXPECT_EQ(key.storageKey(), QStringLiteral("QWJiYR98R29sZA=="));
}

TEST(AlbumArtworkKey, JsonRoundTripAndErrors)
{
    const ArtworkKey key{kCafeDecomposed, QStringLiteral("\"Gold\"")};
    EXPECT_EQ(key.toJsonBytes(), QByteArray(R"({"artist":"Cafe)") + QString(QChar(0x301)).toUtf8() + R"(","album":"\"Gold\""})");
    const ArtworkKey decoded = ArtworkKey::fromJson(key.toJsonBytes());
    EXPECT_EQ(decoded.artist, key.artist); // exact texts survive, not just equivalent ones
    EXPECT_EQ(decoded.album, key.album);
    EXPECT_EQ(ArtworkKey::fromJson(key.toJson()).storageKey(), key.storageKey());

    // A missing member, a wrong type, a root that is no object and broken syntax must all surface
    // as the same exception type.
    for (const char* bad : {R"({"artist":"a"})", R"({"album":"b"})", R"({"artist":"a","album":7})", R"(["a","b"])", "{"})
        EXPECT_THROW(ArtworkKey::fromJson(QByteArrayView(bad)), JsonDecodingError) << bad;
}

// --- File names ---

QString keyOfLength(qsizetype characters)
{
    // Every 3 bytes of text give 4 key characters; the 2 separator bytes are part of the text.
    const qsizetype bytes = characters / 4 * 3 - 2;
    // For 8 characters this is 8 / 4 * 3 - 2 = 4 letters, and 4 + 2 bytes encode to 8 without
    // padding. Other lengths round down to a multiple of 4, so 10 also gives 8. Below 4 the count
    // would be negative.
    return ArtworkKey::storageKey(QString(bytes, u'a'), QString());
}

TEST(AlbumArtworkKeyFileName, ShortKeysKeepTheirExactName)
{
    for (const ArtworkKey& key : {ArtworkKey{}, ArtworkKey{QStringLiteral("abc"), QStringLiteral("xy")},
                                  ArtworkKey{QStringLiteral(">>>"), QStringLiteral("?")}})
        EXPECT_EQ(key.artworkFileName(), key.storageKey() + QStringLiteral(".jpg"));

    // The 4 is for ".jpg". Rounding in keyOfLength can only shorten the key, so the full name
    // stays within the limit.
    const QString longestExact = keyOfLength(ArtworkKey::kMaxArtworkFileNameLength - 4 - 3);
    EXPECT_EQ(ArtworkKey::artworkFileName(longestExact), longestExact + QStringLiteral(".jpg"));
}

TEST(AlbumArtworkKeyFileName, LongKeysGetABoundedStableName)
{
    // About 200 UTF-8 bytes of artist and album: a 272-character key, too long for a file name.
    const ArtworkKey key{QStringLiteral("The Unbelievably Long Named Orchestra and Choir of the Northern Lights ") + QString(20, u'\u00e9'),
                         QStringLiteral("Symphonies, Concertos, Overtures and Other Pieces, Volume One Hundred and Seven")};
    const QString storageKey = key.storageKey();
    // Common file systems allow 255 bytes per name; the failed open further down relies on this
    // key exceeding that.
    ASSERT_GT(storageKey.size() + 4, 255);

    const QString name = key.artworkFileName();
    EXPECT_LE(name.toUtf8().size(), ArtworkKey::kMaxArtworkFileNameLength);
    EXPECT_TRUE(name.startsWith(storageKey.left(ArtworkKey::kBoundedFileNameKeyPrefixLength) + u'.'));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(name, key.artworkFileName());

    // The digest is the SHA-256 of the whole key, checked with the sha256sum tool where it exists.
    const QString digest = name.mid(ArtworkKey::kBoundedFileNameKeyPrefixLength + 1, 64);
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(storageKey.toUtf8(), QCryptographicHash::Sha256).toHex()));
    QProcess sha256sum;
    sha256sum.start(QStringLiteral("sha256sum"));
    if (sha256sum.waitForStarted()) {
        sha256sum.write(storageKey.toUtf8());
        sha256sum.closeWriteChannel();
        ASSERT_TRUE(sha256sum.waitForFinished());
        // The tool prints the digest, then spaces and an input name, so only the first field is
        // compared.
        EXPECT_EQ(QString::fromLatin1(sha256sum.readAllStandardOutput()).section(u' ', 0, 0), digest);
    }

    // Two long keys that share the kept prefix still get different names.
    const ArtworkKey sibling{key.artist, key.album + QStringLiteral(" (Remastered)")};
    // Base64 encodes from the front, so text added at the end leaves the early characters alone.
    // Checking this first proves that the digest alone tells the names apart.
    ASSERT_EQ(sibling.storageKey().left(ArtworkKey::kBoundedFileNameKeyPrefixLength),
              storageKey.left(ArtworkKey::kBoundedFileNameKeyPrefixLength));
    EXPECT_NE(sibling.artworkFileName(), name);

    // The key as a name cannot be written; the bounded name, and a temporary file beside it, can.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile exact(dir.filePath(storageKey + QStringLiteral(".jpg")));
    EXPECT_FALSE(exact.open(QIODevice::WriteOnly));
    // The suffix adds 7 characters, so the name limit has to stay far enough below the file
    // system's own.
    for (const QString& file : {name, name + QStringLiteral(".XXXXXX")}) {
        QFile bounded(dir.filePath(file));
        ASSERT_TRUE(bounded.open(QIODevice::WriteOnly)) << bounded.errorString().toStdString();
        EXPECT_EQ(bounded.write("jpeg"), 4);
    }
}

TEST(AlbumArtworkKeyFileName, BoundaryBetweenExactAndBounded)
{
    const qsizetype longestExact = ArtworkKey::kMaxArtworkFileNameLength - 4;
    for (qsizetype length = longestExact - 8; length <= longestExact + 8; length += 4) {
        const QString key = keyOfLength(length);
        const QString name = ArtworkKey::artworkFileName(key);
        EXPECT_LE(name.size(), ArtworkKey::kMaxArtworkFileNameLength) << length;
        // Compares key.size() rather than length, since keyOfLength may have rounded down.
        EXPECT_EQ(name == key + QStringLiteral(".jpg"), key.size() <= longestExact) << length;
        // The URL-safe alphabet has no dot, so an exact name has one, before "jpg", and a bounded
        // name has a second between prefix and digest.
        EXPECT_EQ(name.count(u'.'), key.size() <= longestExact ? 1 : 2) << length;
    }
}

} // namespace
} // namespace kavro
