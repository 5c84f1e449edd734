// What the paged album and artist strips share: a titled header (title, optional count, the host's
// accessory, previous/next pager), an optional subtitle, and one row of tiles that the user pages
// through sideways instead of scrolling, or an empty message. The host keeps the section and sets
// its inputs whenever they change; the section keeps its page index, works out from the width it
// is given (quantised to 8-point steps) how many tiles fit a page and their edge, and falls back
// from the one-line header to two stacked ones when the header does not fit. A subclass owns the
// ordered list and draws the page's tiles in the tile strip. Main thread.
#pragma once

#include <optional>
#include <utility>
#include <QPointer>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QVariantAnimation;

namespace kavro {

class AlbumPagerButton;
class MotionPreference;

class PagedGridSection : public QWidget {
    Q_OBJECT
public:
    enum class HeaderLayout { inlineRow, stackedWithControls, stackedPagerOwnLine };

    static constexpr double kStackSpacing = 12;
    static constexpr double kHeaderSpacing = 8;
    static constexpr double kMinimumFlexibleSpace = 8;
    static constexpr double kPagerButtonSpacing = 4;
    static constexpr double kEmptyMessagePadding = 6;
    static constexpr double kPageSlideSeconds = 0.18;
    static constexpr double kPageSlideDistance = 40;

    ~PagedGridSection() override;

    // ---- Inputs ----
    void setTitle(const QString& title);
    void setShowCount(bool show);
    void setTileBounds(double minimumTileSize, double maximumTileSize);
    void setSpacing(double spacing);
    void setCaptionHeight(double captionHeight);
    // The width the section may fill; the tiles follow it in 8-point steps.
    void setAvailableWidth(double width);
    // Placed after the title; the section takes it over (null: none). A hidden accessory takes no room.
    void setHeaderAccessory(QWidget* accessory);
    void setTokens(const ThemeTokens& tokens);
    // Null: the desktop's preference.
    void setMotionPreference(MotionPreference* motion);

    const QString& title() const noexcept { return m_title; }
    bool showCount() const noexcept { return m_showCount; }
    double minimumTileSize() const noexcept { return m_minimumTileSize; }
    double maximumTileSize() const noexcept { return m_maximumTileSize; }
    double spacing() const noexcept { return m_spacing; }
    double captionHeight() const noexcept { return m_captionHeight; }
    double availableWidth() const noexcept { return m_availableWidth; }
    QWidget* headerAccessory() const { return m_accessory; }
    const ThemeTokens& tokens() const noexcept { return m_tokens; }

    // ---- Derived, from the inputs and the ordered list ----
    double usableWidth() const;
    int itemsPerPage() const;
    double tileSize() const;
    int pageCount() const;
    int pageIndex() const noexcept { return m_pageIndex; }
    // [start, end) of the ordered list on the page on show.
    std::pair<int, int> pageRange() const;
    virtual int displayCount() const = 0;
    bool showsPager() const { return pageCount() >= 2; }
    HeaderLayout headerLayout() const noexcept { return m_headerLayout; }

    // ---- Pager ----
    void showPreviousPage();
    void showNextPage();
    AlbumPagerButton& previousButton() const noexcept { return *m_previous; }
    AlbumPagerButton& nextButton() const noexcept { return *m_next; }
    // The slide of the last page move while it runs; null when none runs (always under reduce motion).
    QVariantAnimation* pageSlide() const;

    // ---- Parts, for hosts' checks and tests ----
    QLabel& titleLabel() const noexcept { return *m_titleLabel; }
    QLabel& countLabel() const noexcept { return *m_countLabel; }
    QLabel& emptyLabel() const noexcept { return *m_emptyLabel; }
    QWidget& tileStrip() const noexcept { return *m_strip; }

Q_SIGNALS:
    // The page on show changed: a pager click, a clamp, or a new list.
    void pageIndexChanged();

protected:
    // The strip is the subclass's widget; the section places it and slides it between pages.
    PagedGridSection(QWidget* strip, const QString& emptyMessage, const QString& previousLabel,
                     const QString& nextLabel, QWidget* parent);

    void setSubtitle(const std::optional<QString>& subtitle);
    const std::optional<QString>& subtitleText() const noexcept { return m_subtitle; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }

    // The ordered list was rebuilt: back to the first page.
    void orderedListReplaced();
    // Builds or updates the tiles of pageRange() at tileSize() in the strip.
    virtual void layoutPageTiles() = 0;
    // The ordered list is still being built: an empty list then shows no empty message.
    virtual bool orderPending() const { return false; }
    // Lays out the header, the body and the tiles again; call after an input changes.
    void refresh();

    // The page on screen may show other items: a new list, a width step, a page move, an appearance.
    virtual void visiblePageChanged() {}

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setPageIndex(int pageIndex, int direction);
    // Pulls the page index back into range; whether it moved.
    bool clampPageIndexChanged();
    // The capacity or the tile edge may differ: clamp, lay out again.
    void capacityChanged();
    void layoutSection();
    MotionPreference& motion() const;

    QString m_title;
    std::optional<QString> m_subtitle;
    bool m_showCount = false;
    double m_minimumTileSize = 140;
    double m_maximumTileSize = 200;
    double m_spacing = 16;
    double m_captionHeight = 51;
    double m_availableWidth = 0;
    ThemeTokens m_tokens;
    MotionPreference* m_motion = nullptr;

    int m_pageIndex = 0;
    HeaderLayout m_headerLayout = HeaderLayout::inlineRow;

    QLabel* m_titleLabel;    // child
    QLabel* m_countLabel;    // child
    QLabel* m_subtitleLabel; // child
    QLabel* m_emptyLabel;    // child
    QPointer<QWidget> m_accessory;
    QWidget* m_strip;        // child; holds the tiles, slides during a page move
    AlbumPagerButton* m_previous; // child
    AlbumPagerButton* m_next;     // child
    QPointer<QVariantAnimation> m_slide;
    double m_slideOffset = 0;
};

} // namespace kavro
