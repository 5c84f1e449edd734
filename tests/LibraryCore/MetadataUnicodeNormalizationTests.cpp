#include <gtest/gtest.h>

#include <ostream>

#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using MetadataUnicodeNormalization::browseAlbumCompareKey;
using MetadataUnicodeNormalization::canonicalDisplay;

TEST(MetadataUnicodeNormalization, DisplayFormAndCompareKey)
{
    struct Case {
        QString input;
        QString display;
        QString key;
    };
    const QList<Case> cases{
        {QStringLiteral("  Abbey Road\n"), QStringLiteral("Abbey Road"), QStringLiteral("abbey road")},
        {QStringLiteral("Caf\u00e9"), QStringLiteral("Caf\u00e9"), QStringLiteral("cafe")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("Caf\u00e9"), QStringLiteral("cafe")},
        {QStringLiteral("CAFE"), QStringLiteral("CAFE"), QStringLiteral("cafe")},
        {QStringLiteral("\u00c5NGSTR\u00d6M"), QStringLiteral("\u00c5NGSTR\u00d6M"), QStringLiteral("angstrom")},
        {QStringLiteral("a  b"), QStringLiteral("a  b"), QStringLiteral("a b")},
        {QStringLiteral("\uff21\uff22"), QStringLiteral("\uff21\uff22"), QStringLiteral("ab")},
        {QStringLiteral("\u2028\u00a0\t"), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(canonicalDisplay(c.input), c.display);
        EXPECT_EQ(browseAlbumCompareKey(c.input), c.key);
    }
}

// Which spellings one name groups: only those a reader of the list could not tell apart, or that
// differ by case or accents alone (the album's title, not the artist's name). Each row is a name
// pair, and whether the artist key and the album key each make them one.
TEST(MetadataUnicodeNormalization, WhichSpellingsAreOneName)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool oneArtist;
        bool oneAlbum;
    };
    const Case cases[] = {
        {u"Daft Punk", u"Daft\u00a0Punk", true, true},          // no-break space
        {u"Daft Punk", u"Daft  Punk", true, true},               // two spaces
        {u"Daft Punk", u"Daft\tPunk", true, true},
        {u"Daft Punk", u"Daft\u3000Punk", true, true},           // ideographic space
        {u"Mirror", u"Mir\u200bror", true, true},               // zero-width space
        {u"Mirror", u"\u200eMirror\u200f", true, true},          // direction marks
        {u"Mirror", u"Mir\u00adror", true, true},               // soft hyphen
        {u"ABBA", u"\uff21\uff22\uff22\uff21", true, true},        // full-width letters
        {u"abba", u"\uff21\uff22\uff22\uff21", true, true},
        {u"Beyonc\u00e9", u"BEYONCE\u0301", true, true},
        {u"Beyonc\u00e9", u"Beyonce", false, true},             // an artist's accent is part of the name
        {u"H\u00e5n", u"Han", false, true},
        {u"Stra\u00dfe", u"STRASSE", true, true},               // the fold writes \u00df as capitals do
        {u"\u039f\u0394\u039f\u03a3.COM", u"\u039f\u03b4\u03bf\u03c2.com", true, true}, // a capital sigma before a dot is no final sigma to lower-casing
        {u"\u03a3\u0399\u03a3\u03a5\u03a6\u039f\u03a3", u"\u03c3\u03b9\u03c3\u03c5\u03c6\u03bf\u03c3", true, true}, // a closing small sigma
        {u"\u00b5-Ziq", u"\u03bc-Ziq", true, true},            // micro sign and mu
        {u"\u03aa\u0301", u"\u0390", true, true},                // folded, then composed: one letter
        {u"\ufb01nale", u"Finale", true, true},                  // a ligature is its letters
        {u"Stra\u00dfe", u"STRA\u00dfE", true, true},
        {u"\u0130lhan \u015een", u"ilhan \u015fen", true, true},     // Turkish capital of i
        {u"\u0130LHAN", u"Ilhan", true, true},
        {u"\u039f\u0394\u039f\u03a3", u"\u039f\u03b4\u03cc\u03c2", true, true}, // Greek capitals drop the tonos
        {u"\u0391\u0398\u0397\u039d\u0391\u0399", u"\u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9", true, true}, // and polytonic marks
        {u"\u0391\u03ca", u"\u0391\u03b9", false, true},            // a dialytika capitals keep
        {u"\uff76\uff9e\uff97\uff7d", u"\u30ac\u30e9\u30b9", true, true},   // half-width katakana
        {u"\uff76\uff97\uff7d", u"\u30ac\u30e9\u30b9", false, true},        // without its sound mark
        {u"\u0131lhan", u"ilhan", false, false},                 // dotless i is another letter
        {u"Ilhan", u"ilhan", true, true},
        {u"Sigur R\u00f3s", u"Sigur Ros", false, true},
        {u"a\u200db", u"ab", false, false},                     // a joiner changes how a script is drawn
        {u"Bj\u00f6rk", u"Bj\u00f6rk\u200d", true, true},           // at an edge it draws nothing
        {u"Bj\u00f6rk", u"\u2068Bj\u00f6rk\u2069", true, true},     // bidi isolates around a pasted name
        {u"Bj\u00f6rk", u"Bj\u00f6rk\u061c", true, true},           // Arabic letter mark
        {u"\u2764 Love", u"\u2764\ufe0f Love", true, true},          // the heart with the emoji presentation selector
        {u"\u2764 Love", u"\u2764\ufe0e Love", true, true},          // and with the text one
        {u"AC/DC", u"AC DC", false, false},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        SCOPED_TRACE((a + QStringLiteral(" / ") + b).toStdString());
        EXPECT_EQ(MetadataUnicodeNormalization::browseArtistCompareKey(a) == MetadataUnicodeNormalization::browseArtistCompareKey(b),
                  c.oneArtist);
        EXPECT_EQ(browseAlbumCompareKey(a) == browseAlbumCompareKey(b), c.oneAlbum);
    }
    EXPECT_TRUE(MetadataUnicodeNormalization::compareKeyIsAsciiLowerCase(u" Daft Punk "));
    for (const char16_t* notPlain : {u"Daft  Punk", u"Daft\tPunk", u"Caf\u00e9", u"Mir\u200bror"})
        EXPECT_FALSE(MetadataUnicodeNormalization::compareKeyIsAsciiLowerCase(QString::fromUtf16(notPlain)));
}

TEST(MetadataUnicodeNormalization, DiacriticFoldKeepsCase)
{
    EXPECT_EQ(Text::foldDiacritics(u"Beyonc\u00e9 \u00c9T\u00c9"), QStringLiteral("Beyonce ETE"));
    EXPECT_EQ(Text::foldDiacritics(u"e\u0301"), QStringLiteral("e"));
}

} // namespace
} // namespace kavro
