// Thin overlay scroll bars for the whole application: one proxy over the application's style says
// every scroll bar is transient, so a scroll area lays its bars over the content (they take no width)
// and the style draws them thin, showing them while scrolling and fading them after. Scroll areas
// created later get the same bars with no pass over the windows. Track tables keep their own painted,
// always-visible bars: a table marks its scroll area with markTrackTable, or carries one of the
// track-table object names; a form whose end must be seen marks its area with keepBarsShown. The same style draws the theme's buttons, check boxes, radio buttons,
// field frames, slider tracks and dialog icons, in the palette each widget is given. Main thread.
#pragma once

#include <QProxyStyle>

class QAbstractScrollArea;

namespace kavro {

class OverlayScrollbarStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the style named by the key (the platform's default when empty).
    explicit OverlayScrollbarStyle(const QString& baseStyleKey = {});

    // Wraps the application's current style once; later calls change nothing.
    static void install();
    static void markTrackTable(QAbstractScrollArea& scrollArea);
    static bool isTrackTableScrollView(const QAbstractScrollArea& scrollArea);
    // The area's bars stay drawn while it can scroll, beside the content rather than over it.
    static void keepBarsShown(QAbstractScrollArea& scrollArea);
    // Whether this widget (a scroll bar) gets overlay bars: false inside a track table or an area
    // that keeps its bars shown.
    static bool overlaysScrollBar(const QWidget* widget);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace kavro
