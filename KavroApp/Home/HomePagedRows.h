// Home's horizontally paged tile rows: HomeRankedCarousel (a titled row of square tiles whose edge
// follows the width and the page's item count, or an empty message) and HomePagedFixedTileRow (an
// untitled row of fixed-size tiles). Neither scrolls: a pair of pager buttons moves between pages,
// sliding the new page in over 0.18 s unless the desktop asks for less motion. Rows take their width
// from the Home content width their owner publishes (720 until it does), keep the caller's item
// order and rebuild only the tiles of the page on show. Main thread.
#pragma once

#include <functional>
#include <utility>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumPagerButton.h"
#include "KavroTheme/ThemeTokens.h"

class QVariantAnimation;

namespace kavro {

class MotionPreference;

// The paging both rows share: items by identity, the page on show, the pager buttons and the slide.
class HomePagedRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultAvailableWidth = 720;
    static constexpr double kPagerSlideSeconds = 0.18;

    // One tile of the page: the item's index in the row and the tile edge (carousels) or width.
    using TileFactory = std::function<QWidget*(int index, double tileSize, QWidget* parent)>;

    // A new list whose identities differ (content or order) returns to the first page.
    void setItemIds(const QStringList& ids);
    // The published Home content width; the page index stays where it is still valid.
    void setAvailableWidth(double width);
    void setTokens(const ThemeTokens& tokens);

    double availableWidth() const noexcept { return m_availableWidth; }
    int itemCount() const noexcept { return int(m_itemIds.size()); }
    int pageIndex() const noexcept { return m_pageIndex; }
    int pageCount() const;
    virtual int itemsPerPage() const = 0;
    // [start, end) of the items on the page on show.
    std::pair<int, int> pageItems() const;
    double rowWidth() const;
    QString itemsSignature() const { return m_itemIds.join(u'|'); }
    // The tiles of the page on show, in order.
    const QList<QWidget*>& tiles() const noexcept { return m_tiles; }

    void showPreviousPage();
    void showNextPage();
    // The slide of the last page move while it runs; null when none runs (always under reduce motion).
    QVariantAnimation* pagerAnimation() const;
    AlbumPagerButton& previousButton() const noexcept { return *m_previous; }
    AlbumPagerButton& nextButton() const noexcept { return *m_next; }
    bool showsPager() const { return pageCount() >= 2; }

protected:
    HomePagedRow(TileFactory tileFactory, double pagerButtonWidth, const QString& previousLabel,
                 const QString& nextLabel, MotionPreference& motion, QWidget* parent);

    virtual double tileExtent() const = 0; // edge (carousel) or width (fixed row) of a tile
    virtual double tileSpacing() const = 0;
    // Places the header, pager, tile strip and fixes the row's height.
    virtual void layoutRow() = 0;
    void rebuildTiles();
    // The pager group's rect at the row's trailing edge, on a line centred at y.
    void placePager(double right, double centreY);
    QWidget& tileStrip() const noexcept { return *m_strip; }
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    double pagerButtonWidth() const noexcept { return m_pagerButtonWidth; }
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void movePage(int pageIndex, int direction);
    void clampPageIndex();
    void refresh();

    TileFactory m_tileFactory;
    double m_pagerButtonWidth;
    MotionPreference& m_motion;
    QStringList m_itemIds;
    double m_availableWidth = kDefaultAvailableWidth;
    int m_pageIndex = 0;
    ThemeTokens m_tokens;
    QWidget* m_strip;            // child: holds the tiles, slides during a page move
    QList<QWidget*> m_tiles;     // children of the strip
    AlbumPagerButton* m_previous; // child
    AlbumPagerButton* m_next;     // child
    QPointer<QVariantAnimation> m_slide;
    double m_slideOffset = 0;
};

class HomeRankedCarousel final : public HomePagedRow {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString emptyMessage;
        double minTileSize = 120;
        double maxTileSize = 188;
        double captionHeight = 56;
        double pagerButtonWidth = 64;
    };
    static constexpr double kHeaderToBodySpacing = 12;

    HomeRankedCarousel(Inputs inputs, TileFactory tileFactory, MotionPreference& motion, QWidget* parent = nullptr);

    const Inputs& inputs() const noexcept { return m_inputs; }
    int itemsPerPage() const override;
    double tileSize() const;
    bool showsEmptyMessage() const { return itemCount() == 0; }

protected:
    double tileExtent() const override { return tileSize(); }
    double tileSpacing() const override;
    void layoutRow() override;
    void paintEvent(QPaintEvent* event) override;

private:
    double headerHeight() const;
    Inputs m_inputs;
};

class HomePagedFixedTileRow final : public HomePagedRow {
    Q_OBJECT
public:
    struct Inputs {
        double tileWidth = 148;
        double rowHeight = 148;
        double spacing = 12;
        double pagerButtonWidth = 64;
    };
    static constexpr double kPagerToTilesSpacing = 10;

    HomePagedFixedTileRow(Inputs inputs, TileFactory tileFactory, MotionPreference& motion, QWidget* parent = nullptr);

    int itemsPerPage() const override;

protected:
    double tileExtent() const override { return m_inputs.tileWidth; }
    double tileSpacing() const override { return m_inputs.spacing; }
    void layoutRow() override;

private:
    Inputs m_inputs;
};

} // namespace kavro
