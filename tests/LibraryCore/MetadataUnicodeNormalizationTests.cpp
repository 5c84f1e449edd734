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
        {QStringLiteral("a  b"), QStringLiteral("a  b"), QStringLiteral("a  b")},
        {QStringLiteral("\uff21\uff22"), QStringLiteral("\uff21\uff22"), QStringLiteral("\uff41\uff42")}, // width kept
        {QStringLiteral("\u2028\u00a0\t"), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(canonicalDisplay(c.input), c.display);
        EXPECT_EQ(browseAlbumCompareKey(c.input), c.key);
    }
    EXPECT_NE(browseAlbumCompareKey(u"a  b"), browseAlbumCompareKey(u"a b"));
    EXPECT_NE(browseAlbumCompareKey(u"\uff21\uff22"), browseAlbumCompareKey(u"AB"));
}

TEST(MetadataUnicodeNormalization, DiacriticFoldKeepsCase)
{
    EXPECT_EQ(Text::foldDiacritics(u"Beyonc\u00e9 \u00c9T\u00c9"), QStringLiteral("Beyonce ETE"));
    EXPECT_EQ(Text::foldDiacritics(u"e\u0301"), QStringLiteral("e"));
}

} // namespace
} // namespace kavro
