#include "KavroApp/AlbumDetail/AlbumAccentChrome.h"

#include <gtest/gtest.h>
#include <memory>
#include <QBuffer>
#include <QImage>
#include <QPromise>
#include <QTest>
#include <QWidget>

#include "Support/HeldGlobalPool.h"
#include <QTest>
using namespace kavro;

namespace {

const QColor red(200, 30, 30);
const QColor blue(30, 60, 210);

ThemeTokens baseTheme()
{
    ThemeTokens tokens;
    tokens.background = Qt::white;
    tokens.foreground = Qt::black;
    tokens.muted = QColor(128, 128, 128);
    tokens.accent = QColor(0, 160, 0);
    tokens.accentSelectionBackground = QColor(0, 160, 0, 40);
    tokens.playingRowBackground = QColor(0, 160, 0, 20);
    return tokens;
}

// A source whose results the test hands out one request at a time.
struct HeldSource {
    struct Pending {
        AlbumAccentRequest request;
        std::shared_ptr<QPromise<AlbumAccentResult>> promise;
    };
    QList<Pending> pending;

    AlbumAccentSource source()
    {
        return [this](const AlbumAccentRequest& request) {
            auto promise = std::make_shared<QPromise<AlbumAccentResult>>();
            promise->start();
            pending.append({request, promise});
            return promise->future();
        };
    }
    void finish(qsizetype index, std::optional<QColor> colour)
    {
        pending[index].promise->addResult(AlbumAccentResult{colour, colour ? 1000 : 0});
        pending[index].promise->finish();
    }
};

// Lets queued continuations run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(AlbumAccentChrome, TaskKeyAndTheThreeChromeStates)
{
    EXPECT_EQ(AlbumAccentChrome::taskKey(QStringLiteral("K"), 12, ColorScheme::Dark), QStringLiteral("K|12|dark"));
    EXPECT_NE(AlbumAccentChrome::taskKey(QStringLiteral("K"), 12, ColorScheme::Light),
              AlbumAccentChrome::taskKey(QStringLiteral("K"), 12, ColorScheme::Dark));

    const ThemeTokens base = baseTheme();
    EXPECT_EQ(AlbumAccentChrome::chromeTheme(base, red, false, ColorScheme::Light).accent, red);
    EXPECT_EQ(AlbumAccentChrome::chromeTheme(base, std::nullopt, true, ColorScheme::Light), base);
    EXPECT_EQ(AlbumAccentChrome::chromeTheme(base, std::nullopt, false, ColorScheme::Light).accent, base.muted);
}

TEST(AlbumAccentChrome, SeedOfThisAlbumIsTheOnlyFallbackWhenItsKeyMatches)
{
    ArtworkAccentExtractor extractor;
    // The memo has a colour for "A" but a matching seed of none still wins (pending chrome).
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ASSERT_TRUE(extractor.accentSync(png, ColorScheme::Light, QStringLiteral("A")));

    const auto resolve = [&](std::optional<QColor> extracted, std::optional<QString> seedKey, std::optional<QColor> seed) {
        return AlbumAccentChrome::resolvedAccent(extracted, seedKey, seed, QStringLiteral("A"), ColorScheme::Light, extractor);
    };
    EXPECT_EQ(resolve(red, QStringLiteral("A"), blue), red);
    EXPECT_EQ(resolve(std::nullopt, QStringLiteral("A"), red), red);
    EXPECT_EQ(resolve(std::nullopt, QStringLiteral("A"), std::nullopt), std::nullopt);
    EXPECT_TRUE(resolve(std::nullopt, QStringLiteral("B"), red).has_value()); // other album's seed: the memo
    EXPECT_NE(resolve(std::nullopt, QStringLiteral("B"), red), red);
    EXPECT_FALSE(AlbumAccentChrome::resolvedAccent(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("A"),
                                                   ColorScheme::Dark, extractor));
}

TEST(AlbumAccentChrome, SeededAccentIsOnThePaletteBeforeTheTaskRuns)
{
    ArtworkAccentExtractor extractor;
    HeldSource held;
    QWidget page;
    AlbumDetailAccentChrome chrome(held.source(), extractor);
    chrome.setBaseTheme(baseTheme());
    chrome.setAlbum(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("A"));
    chrome.setSeed(QStringLiteral("A"), red);
    chrome.setTarget(&page);
    EXPECT_EQ(page.palette().color(QPalette::Link), red); // first frame, nothing shown yet

    chrome.appear();
    EXPECT_TRUE(chrome.isSettled());
    ASSERT_EQ(held.pending.size(), 1);
    EXPECT_FALSE(held.pending[0].request.extract); // a colour in hand: only the artwork cache is filled
    held.finish(0, blue);
    settle();
    EXPECT_EQ(page.palette().color(QPalette::Link), red);
}

TEST(AlbumAccentChrome, StaleResultsAreDropped)
{
    ArtworkAccentExtractor extractor;
    HeldSource held;
    QWidget page;
    AlbumDetailAccentChrome chrome(held.source(), extractor);
    chrome.setBaseTheme(baseTheme());
    chrome.setTarget(&page);
    chrome.setAlbum(QStringLiteral("Artist"), QStringLiteral("First"), QStringLiteral("A"));
    chrome.appear();
    EXPECT_EQ(page.palette().color(QPalette::Link), baseTheme().muted); // pending chrome

    // The page is reused for another album while the first extraction runs.
    chrome.setAlbum(QStringLiteral("Artist"), QStringLiteral("Second"), QStringLiteral("B"));
    ASSERT_EQ(held.pending.size(), 2);
    EXPECT_EQ(held.pending[1].request.albumKey, QStringLiteral("B"));
    held.finish(0, red);
    settle();
    EXPECT_FALSE(chrome.isSettled());
    EXPECT_EQ(page.palette().color(QPalette::Link), baseTheme().muted);

    // A new artwork revision supersedes the running task too.
    chrome.setArtworkRevision(3);
    ASSERT_EQ(held.pending.size(), 3);
    held.finish(1, red);
    settle();
    EXPECT_FALSE(chrome.isSettled());

    held.finish(2, blue);
    settle();
    EXPECT_TRUE(chrome.isSettled());
    EXPECT_EQ(page.palette().color(QPalette::Link), blue);

    // Hidden: the decision goes and a late result of the old appearance is ignored.
    chrome.disappear();
    chrome.appear();
    ASSERT_EQ(held.pending.size(), 4);
    chrome.disappear();
    held.finish(3, red);
    settle();
    EXPECT_FALSE(chrome.isSettled());
    EXPECT_EQ(page.palette().color(QPalette::Link), baseTheme().muted);
}

// A colour is kept across artwork revisions (the task only refills the cache) and a decision without
// colour is retried. A light/dark switch decides again: the old scheme's colour and seed go at once.
TEST(AlbumAccentChrome, AColourStaysAcrossRevisionsAndASchemeSwitchDecidesAgain)
{
    ArtworkAccentExtractor extractor;
    HeldSource held;
    AlbumDetailAccentChrome chrome(held.source(), extractor);
    chrome.setBaseTheme(baseTheme());
    chrome.setAlbum(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("A"));
    chrome.appear();
    held.finish(0, std::nullopt);
    settle();
    EXPECT_TRUE(chrome.isSettled());
    EXPECT_EQ(chrome.chromeTheme(), baseTheme()); // settled without accent: theme unchanged

    chrome.setArtworkRevision(2);
    ASSERT_EQ(held.pending.size(), 2);
    EXPECT_TRUE(held.pending[1].request.extract);
    held.finish(1, red);
    settle();
    EXPECT_EQ(chrome.resolvedAccent(), red);

    chrome.setArtworkRevision(3);
    ASSERT_EQ(held.pending.size(), 3);
    EXPECT_FALSE(held.pending[2].request.extract);
    held.finish(2, blue);
    settle();
    EXPECT_EQ(chrome.resolvedAccent(), red);

    chrome.setColorScheme(ColorScheme::Dark);
    EXPECT_FALSE(chrome.isSettled());
    EXPECT_EQ(chrome.resolvedAccent(), std::nullopt); // pending, not the light colour
    ASSERT_EQ(held.pending.size(), 4);
    EXPECT_TRUE(held.pending[3].request.extract);
    EXPECT_EQ(held.pending[3].request.scheme, ColorScheme::Dark);
    held.finish(3, blue);
    settle();
    EXPECT_EQ(chrome.resolvedAccent(), blue);

    // A seeded page: the seed was the light scheme's, so the switch extracts for the new one.
    AlbumDetailAccentChrome seeded(held.source(), extractor);
    seeded.setAlbum(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("A"));
    seeded.setSeed(QStringLiteral("A"), red);
    seeded.appear();
    EXPECT_EQ(seeded.resolvedAccent(), red);
    seeded.setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(seeded.resolvedAccent(), std::nullopt);
    ASSERT_EQ(held.pending.size(), 6);
    EXPECT_TRUE(held.pending[5].request.extract);
    held.finish(4, std::nullopt);
    held.finish(5, std::nullopt);
    settle();
}

TEST(AlbumAccentChrome, AppSourceWithoutACacheGivesNoColour)
{
    // Not on the pool the window's painting waits for: the answer comes with that pool held.
    const test::HeldGlobalPool held;
    ASSERT_TRUE(held.holding());
    const auto source = AlbumAccentChrome::artworkSource(nullptr, nullptr);
    QFuture<AlbumAccentResult> future = source(AlbumAccentRequest{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("k")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    EXPECT_FALSE(future.result().colour);
    EXPECT_EQ(future.result().bytes, 0);
}

} // namespace
