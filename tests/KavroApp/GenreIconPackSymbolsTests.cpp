#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Browse/GenreIconPack.h"

using namespace kavro;

// The genre tiles draw the pack's symbols from the app's own icon table: a name missing there
// would leave a tile blank instead of falling back to its pattern.
TEST(GenreIconPackSymbolsTest, EverySymbolTheShippedPackNamesIsDrawable)
{
    QFile file(GenreIconPack::kBundledResourcePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto payload = GenreIconPack::FilePayload::fromJson(file.readAll());
    QSet<QString> symbols;
    for (const QString& symbol : payload.parents)
        symbols.insert(symbol);
    for (const QString& symbol : payload.familyKeys)
        symbols.insert(symbol);
    for (const auto& token : payload.nameTokens)
        symbols.insert(token.second);
    ASSERT_GT(symbols.size(), 10);
    for (const QString& symbol : symbols) {
        EXPECT_TRUE(ThemeAssets::symbolSvgPath(symbol)) << symbol.toStdString();
        EXPECT_FALSE(ThemeAssets::symbolPixmap(symbol, 32, Qt::black).isNull()) << symbol.toStdString();
    }
}
