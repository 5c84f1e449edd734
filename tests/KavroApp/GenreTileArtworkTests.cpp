// The genre tile's artwork on the live Genres grid: the art theme (icon or pattern, repainted on a
// settings change), the genre's own picture over either, a picture dropped on a tile, and the
// drawn guitar glyphs.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreIconGlyph.h"
#include "KavroApp/Tags/GenreTileArtworkView.h"
#include "KavroApp/Tags/TagGridCell.h"
#include "KavroApp/Tags/TagGridView.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <memory>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>

using namespace kavro;

namespace genre_tile_artwork_tests {

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

class GenreTileArtworkTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        model = std::make_unique<LibraryModel>(scheduler);
        theme = std::make_unique<ThemeController>(settings, scheme);
        environment = std::make_unique<BrowseEnvironment>(*model, engine, *theme);
        environment->setBrowseDetailContentWidth(900);
    }
    void TearDown() override
    {
        delete grid;
        environment.reset();
        theme.reset();
        model.reset();
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        TemporaryLibraryTest::TearDown();
    }
    TagGridView& show(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned)
    {
        BrowseTagsConfig config;
        config.kind = BrowseTagKind::genres;
        config.title = u"Genres"_qs;
        config.systemImage = u"tag.fill"_qs;
        config.showsGenrePatterns = true;
        config.showsGenrePinning = true;
        config.usesListSplitLayout = true;
        grid = new TagGridView({model.get(), &settings, &scheduler, &engine, environment.get(), nullptr}, config, {});
        grid->setOwnsNavigationChrome([] { return true; });
        grid->setWindowFlag(Qt::FramelessWindowHint);
        grid->resize(900, 700);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid));
        grid->setShowsFavouriteSection(!pinned.isEmpty());
        grid->setLists(pinned, unpinned);
        return *grid;
    }
    QList<TagGridCell*> cellsNamed(const QString& name) const
    {
        QList<TagGridCell*> out;
        for (TagGridCell* cell : grid->cellsInView())
            if (cell->tag().name == name)
                out.append(cell);
        return out;
    }
    // The tile's disc once drawn: a generated one comes from a worker, the bare disc until then.
    static QImage shown(TagGridCell* cell)
    {
        GenreTileArtworkView* art = cell->genreArtwork();
        const QImage image = art->grab().toImage(); // a paint: asks for the disc when it is not drawn yet
        if (art->isArtReady())
            return image;
        EXPECT_TRUE(QTest::qWaitFor([art] { return art->isArtReady(); }, 5000)) << art->genreName().toStdString();
        return art->grab().toImage();
    }
    static QColor centre(TagGridCell* cell)
    {
        const QImage image = shown(cell);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    QString writeRedPng(const QString& name)
    {
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString path = root.filePath(name);
        EXPECT_TRUE(red.save(path, "PNG"));
        return path;
    }
    void setTheme(const QString& raw) { settings.setString(u"genreArtTheme"_qs, raw); }

    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    FixedColorSchemeSource scheme;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<BrowseEnvironment> environment;
    TagGridView* grid = nullptr;
};

BrowseTagSummary genre(const QString& name) { return {name, 3, 3}; }

TEST_F(GenreTileArtworkTest, TheArtThemePicksIconOrPatternAndAChangeRepaintsEveryTile)
{
    const QString unknown = u"Qwxz Zyzzogeton"_qs;
    ASSERT_TRUE(GenreTileArtworkView::iconSymbol(u"Rock"_qs).has_value());
    ASSERT_FALSE(GenreTileArtworkView::iconSymbol(unknown).has_value());
    show({}, {genre(u"Rock"_qs), genre(unknown)});
    TagGridCell* rock = cellsNamed(u"Rock"_qs).value(0);
    TagGridCell* other = cellsNamed(unknown).value(0);
    ASSERT_TRUE(rock && other);
    EXPECT_EQ(rock->genreArtwork()->toolTip(), u"Drop an image to customize this genre"_qs);

    const QImage rockPattern = shown(rock);
    const QImage otherPattern = shown(other);
    EXPECT_NE(rockPattern, otherPattern); // each name its own art
    // Paints already asked for (a drawn disc landing) go first.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    PaintCounter rockPaints(rock->genreArtwork());
    PaintCounter otherPaints(other->genreArtwork());

    setTheme(u"icons"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rockPaints.count > 0 && otherPaints.count > 0; }, 5000));
    EXPECT_NE(shown(rock), rockPattern);     // the pack's glyph
    EXPECT_EQ(shown(other), otherPattern);   // no glyph for the name: still the pattern

    // Anything but the exact raw value reads as the pattern.
    for (const QString& raw : {u"Icons"_qs, u"pattern"_qs}) {
        setTheme(u"icons"_qs);
        setTheme(raw);
        EXPECT_EQ(shown(rock), rockPattern) << raw.toStdString();
    }
}

TEST_F(GenreTileArtworkTest, AnImageDroppedOnATileBecomesThePictureOfEveryTileOfTheGenre)
{
    // Jazz twice: among the favourites and among all genres.
    TagGridView& g = show({genre(u"Jazz"_qs)}, {genre(u"Jazz"_qs), genre(u"Blues"_qs)});
    const QList<TagGridCell*> jazz = cellsNamed(u"Jazz"_qs);
    ASSERT_EQ(jazz.size(), 2);
    TagGridCell* blues = cellsNamed(u"Blues"_qs).value(0);
    ASSERT_TRUE(blues);
    TagGridCell* tile = jazz[1];
    GenreTileArtworkView* art = tile->genreArtwork();
    const QImage before = shown(tile);
    const QPoint onDisc(art->width() / 2, art->height() / 2);
    const QPoint onCaption(art->width() / 2, tile->height() - 3);

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(writeRedPng(u"red.png"_qs))});
    QDragEnterEvent enter(onDisc, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(art->isDropTarget());
    const QImage ringed = shown(tile);
    EXPECT_NE(ringed, before);
    EXPECT_EQ(ringed.pixelColor(ringed.width() / 2, ringed.height() / 2), before.pixelColor(before.width() / 2, before.height() / 2));

    // Off the disc (over the caption) the tile takes nothing and the ring goes.
    QDragMoveEvent away(onCaption, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &away);
    EXPECT_FALSE(away.isAccepted());
    EXPECT_FALSE(art->isDropTarget());
    QDragMoveEvent back(onDisc, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &back);
    EXPECT_TRUE(art->isDropTarget());
    QDragLeaveEvent leave;
    QApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(art->isDropTarget());
    EXPECT_EQ(shown(tile), before);

    // A drag with nothing to make a picture of is refused.
    QMimeData words;
    words.setText(u"Jazz"_qs);
    QDragEnterEvent text(onDisc, Qt::CopyAction, &words, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &text);
    EXPECT_FALSE(text.isAccepted());
    EXPECT_FALSE(art->isDropTarget());

    QDragEnterEvent again(onDisc, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &again);
    QDropEvent drop(QPointF(onDisc), Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(art->isDropTarget());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreCustomArtRevision() == 1; }, 10000));
    EXPECT_TRUE(GenreCustomArtStore::exists(u"Jazz"_qs));
    // Both Jazz tiles show it, cropped to the circle; Blues keeps its art.
    for (TagGridCell* cell : jazz) {
        EXPECT_TRUE(reddish(centre(cell)));
        EXPECT_FALSE(reddish(shown(cell).pixelColor(1, 1))); // outside the circle
    }
    EXPECT_FALSE(reddish(centre(blues)));
    // The picture wins in the icons theme too.
    setTheme(u"icons"_qs);
    EXPECT_TRUE(reddish(centre(jazz[0])));

    // A dropped file that is no picture: the model's sentence, and the picture stays.
    QMimeData broken;
    const QString garbage = root.filePath(u"broken.png"_qs);
    QFile garbageFile(garbage);
    ASSERT_TRUE(garbageFile.open(QIODevice::WriteOnly));
    garbageFile.write("not a picture");
    garbageFile.close();
    broken.setUrls({QUrl::fromLocalFile(garbage)});
    QDragEnterEvent brokenEnter(onDisc, Qt::CopyAction, &broken, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &brokenEnter);
    QDropEvent badDrop(QPointF(onDisc), Qt::CopyAction, &broken, Qt::LeftButton, {});
    QApplication::sendEvent(tile, &badDrop);
    EXPECT_TRUE(badDrop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 10000));
    EXPECT_EQ(model->lastError(), u"Could not read that image."_qs);
    EXPECT_EQ(model->genreCustomArtRevision(), 1);
    EXPECT_TRUE(reddish(centre(tile)));
    (void)g;
}

TEST(GenreIconGlyph, SymbolSizesGuitarStrokesAndTheDrawnGuitarNames)
{
    const std::pair<double, double> symbolSizes[] = {{30, 16}, {20, 16}, {100, 48}, {140, 67.2}};
    for (const auto& [side, size] : symbolSizes)
        EXPECT_DOUBLE_EQ(GenreIconGlyph::symbolSize(side), size) << side;
    struct Widths {
        double side, outline, hole;
    };
    for (const Widths& w : {Widths{20, 1.6, 1.2}, Widths{100, 4.5, 3.2}}) {
        EXPECT_DOUBLE_EQ(GenreSingleGuitarGlyph::outlineWidth(w.side), w.outline);
        EXPECT_DOUBLE_EQ(GenreSingleGuitarGlyph::soundHoleWidth(w.side), w.hole);
    }

    // The guitar leans clockwise: its headstock's middle, (50, 16.56) upright, turns to the right.
    const QRectF frame(0, 0, 100, 100);
    const QPainterPath guitar = GenreSingleGuitarGlyph::path(frame);
    const QRectF bounds = guitar.boundingRect();
    EXPECT_TRUE(guitar.contains(QPointF(57.4, 17.4)));
    EXPECT_FALSE(guitar.contains(QPointF(42.6, 17.4)));
    EXPECT_TRUE(QRectF(10, 10, 80, 80).adjusted(-4, -4, 4, 4).contains(bounds));

    // The two guitar names are drawn here, not looked up as symbols: the outline with its sound
    // hole, the filled one solid.
    struct Drawn {
        bool drawn;
        int covered;
        bool soundHoleEdge; // the sound hole's top edge, which no other line of the outline crosses
        bool lowerBody;     // inside the lower body, below the hole: open in the outline
    };
    const auto render = [](const QString& name) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const bool drawn = GenreIconGlyph::paint(painter, QRectF(0, 0, 100, 100), name, Qt::black);
        painter.end();
        int covered = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                covered += image.pixelColor(x, y).alpha() > 128;
        return Drawn{drawn, covered, image.pixelColor(50, 56).alpha() > 128, image.pixelColor(50, 65).alpha() > 128};
    };
    ASSERT_FALSE(ThemeAssets::symbolSvgPath(u"kavro.guitar"_qs).has_value());
    const Drawn outline = render(u"kavro.guitar"_qs);
    const Drawn filled = render(u"kavro.guitar.fill"_qs);
    EXPECT_TRUE(outline.drawn && filled.drawn);
    EXPECT_GT(outline.covered, 200);
    EXPECT_TRUE(outline.soundHoleEdge);
    EXPECT_FALSE(outline.lowerBody);
    EXPECT_TRUE(filled.lowerBody);
    EXPECT_GT(filled.covered, 1500);
    const Drawn unknown = render(u"no.such.symbol"_qs);
    EXPECT_FALSE(unknown.drawn);
    EXPECT_EQ(unknown.covered, 0);
    EXPECT_TRUE(render(u"guitar.electric"_qs).drawn); // a symbol of the pack, through the theme assets
}

} // namespace genre_tile_artwork_tests
