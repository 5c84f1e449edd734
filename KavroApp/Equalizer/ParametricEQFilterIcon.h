// The small response icon of each filter shape: as a widget (14 x 10) and as cached pixmaps for the
// shape menu's closed face and rows. Main thread.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "Playback/Equalizer/ParametricEQBand.h"
#include "Playback/Equalizer/ParametricEQCurve.h"

class QPainter;

namespace kavro {

class ParametricEQFilterIcon final : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconWidth = 14;
    static constexpr int iconHeight = 10;

    ParametricEQFilterIcon(ParametricEQFilterType filterType, const QColor& color, QWidget* parent = nullptr);

    ParametricEQFilterType filterType() const noexcept { return m_filterType; }
    QColor color() const { return m_color; }
    void setFilterType(ParametricEQFilterType type);
    void setColor(const QColor& color);

    // The shape's 48 samples, computed once per process for every shape.
    static const QList<ParametricEQCurveSample>& cachedSamples(ParametricEQFilterType type);
    // Draws the icon into `rect`; fewer than two samples draw nothing at all.
    static void paint(QPainter& painter, const QRectF& rect, const QList<ParametricEQCurveSample>& samples,
                      const QColor& color);
    // Where a sample lands in a w x h icon.
    static QPointF samplePoint(const ParametricEQCurveSample& sample, double w, double h);

    QSize sizeHint() const override { return {iconWidth, iconHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ParametricEQFilterType m_filterType;
    QColor m_color;
};

namespace ParametricEQFilterIconImage {

inline constexpr int rowWidth = 32;
inline constexpr int rowHeight = 16;

// "%.3f-%.3f-%.3f-%.3f" of the colour's red, green, blue and alpha: accents equal to three
// decimals share images.
QString colorKey(const QColor& accent);
// The plain icon (14 x 10 logical), rendered at the primary screen's ratio (2 with no screen);
// cached per shape and colour key for the life of the process.
QPixmap make(ParametricEQFilterType filterType, const QColor& accent);
// The 32 x 16 menu row: the check mark at the left when selected, the icon 18 points in.
QPixmap menuRow(ParametricEQFilterType filterType, const QColor& accent, bool isSelected);
// The shape menu empties the row cache when its accent changes; nothing empties the plain cache.
void clearMenuRowCache();
int cacheSize();
int menuRowCacheSize();

} // namespace ParametricEQFilterIconImage

} // namespace kavro
