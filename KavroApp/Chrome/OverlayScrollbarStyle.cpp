#include "KavroApp/Chrome/OverlayScrollbarStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QStyleFactory>

namespace kavro {

namespace {

constexpr char kTrackTableMark[] = "kavroTrackTableChrome";

bool isTrackTableName(const QString& name)
{
    return name == QLatin1String("KavroTrackTableHorizontalScrollView")
        || name == QLatin1String("KavroTrackTableVerticalScrollView")
        || name == QLatin1String("KavroTrackTableScrollView");
}

// A scroll area's bars sit in a container widget inside it.
const QAbstractScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (int depth = 0; widget && depth < 3; ++depth, widget = widget->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
            return area;
    return nullptr;
}

} // namespace

OverlayScrollbarStyle::OverlayScrollbarStyle(const QString& baseStyleKey) : QProxyStyle(baseStyleKey) {}

void OverlayScrollbarStyle::install()
{
    if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
        return;
    // By name: the application deletes its old style when it takes the new one.
    QApplication::setStyle(new OverlayScrollbarStyle(QApplication::style()->name()));
}

void OverlayScrollbarStyle::markTrackTable(QAbstractScrollArea& scrollArea)
{
    scrollArea.setProperty(kTrackTableMark, true);
}

bool OverlayScrollbarStyle::isTrackTableScrollView(const QAbstractScrollArea& scrollArea)
{
    return scrollArea.property(kTrackTableMark).isValid() || isTrackTableName(scrollArea.objectName());
}

bool OverlayScrollbarStyle::overlaysScrollBar(const QWidget* widget)
{
    const QAbstractScrollArea* area = enclosingScrollArea(widget);
    return !(area && isTrackTableScrollView(*area));
}

int OverlayScrollbarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                     QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return overlaysScrollBar(widget) ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OverlayScrollbarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // A transient bar overlaps the content by its whole extent: the viewport keeps the full width.
    if (metric == PM_ScrollView_ScrollBarOverlap)
        return overlaysScrollBar(widget) ? QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget) : 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace kavro
