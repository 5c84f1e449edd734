// The plain "Test" surface: 120 coloured square tiles with no data behind them, packed again
// whenever its width changes (edge 16, spacing 12, tiles aimed at 140 points), so window and split
// resizes can be watched without the cost of real album tiles. Its header says what it packed
// ("width … · … cols · tile …"). With the stress's freeze switch it holds its layout while a live
// or soft resize runs and packs once at the end; with the blank switch a plain block stands in for
// the tiles. The root view shows it in place of the split view while the minimal shell is on.
// Main thread.
#pragma once

#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QScrollArea;

namespace kavro {

class GridResizeTestView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileCount = 120;
    static constexpr double spacing = 12;
    static constexpr double edge = 16;
    static constexpr double preferredTile = 140;

    struct Packing {
        qint64 columns = 1;
        double tile = 140;
    };
    static Packing pack(double width);
    // "width 800 · 5 cols · tile 144"
    static QString headerText(double layoutWidth, qint64 columns, double tile);
    // The colours both test pages share: the background behind everything, the header muted, the
    // blank block (when present) on the surface colour.
    static void applyPageTokens(QWidget& page, QLabel& header, QWidget* blank, QScrollArea* scroll, const ThemeTokens& tokens);
    // Whether an unforced commit at this width is dropped: held with the freeze switch while a live or
    // soft resize runs, or within half a point of the committed width.
    static bool holdsLayout(double width, double layoutWidth);

    explicit GridResizeTestView(QWidget* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);

    double layoutWidth() const noexcept { return m_layoutWidth; }
    qint64 columns() const noexcept { return m_columns; }
    double tile() const noexcept { return m_tile; }
    QString headerLabelText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Tiles;
    void commitLayout(double width, bool force);

    ThemeTokens m_tokens;
    double m_layoutWidth = 0;
    qint64 m_columns = 1;
    double m_tile = preferredTile;
    QLabel* m_title = nullptr;
    QLabel* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    Tiles* m_tiles = nullptr;
    QWidget* m_blank = nullptr;
};

} // namespace kavro
