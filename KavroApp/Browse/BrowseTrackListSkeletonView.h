// The loading placeholder of the track-list surfaces (Songs, Favourites): a fixed number of
// placeholder track rows (number, title and duration bars, dividers between rows) in readable
// density, under the browse top inset. One painted widget with no children and no spinner; clicks
// pass through it and it never scrolls. Carries the label its caller gives. Main thread.
#pragma once

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroTheme/ThemeTokens.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace kavro {

class BrowseSkeletonTicker;

class BrowseTrackListSkeletonView final : public QWidget {
    Q_OBJECT
public:
    // Readable density.
    static constexpr double horizontalInset = 24;
    static constexpr double rowPaddingVertical = 9;
    static constexpr double rowPaddingHorizontal = 8;
    static constexpr double partSpacing = 12;
    static constexpr double numberColumnWidth = 38;
    static constexpr double durationColumnWidth = 52;
    static constexpr double smallBarHeight = 14;
    static constexpr double titleBarHeight = 16;
    static constexpr double dividerInset = 8;
    static constexpr double rowHeight = 2 * rowPaddingVertical + titleBarHeight;
    static constexpr double barCornerRadius = 4;

    // The bars of one placeholder row; `strong` is the primary tone of the number and title bars.
    struct RowBars {
        QRectF number, title, duration, divider; // divider empty after the last row
        bool strong = false;
    };

    BrowseTrackListSkeletonView(int rowCount, const QString& accessibilityLabelText, QWidget* parent = nullptr);
    BrowseTrackListSkeletonView(BrowseSkeletonTicker& ticker, int rowCount, const QString& accessibilityLabelText,
                                QWidget* parent = nullptr);
    ~BrowseTrackListSkeletonView() override;

    int rowCount() const noexcept { return m_rowCount; }
    // The row's bars in a skeleton `width` wide; rows stack below the top inset (the scroll top
    // inset unless given), a 1-point divider apart.
    static RowBars rowBars(int index, int rowCount, double width, double topInset = BrowseSkeleton::scrollTopInset);
    // A skeleton inside a section (not at a scroll view's top) starts its rows at 0.
    void setTopInset(double inset);
    // White level 0.28 at opacity 0.03.
    static QColor dividerColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    int m_rowCount;
    double m_topInset = BrowseSkeleton::scrollTopInset;
};

} // namespace kavro
