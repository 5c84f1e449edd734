// What a shot of a control shows, read from its pixels, for tests that compare looks: shots of a
// live widget as its window draws it, what it stands on, and contrast ratios.
#pragma once

#include <algorithm>
#include <cmath>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QHash>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <string>
#include <tuple>
#include <utility>

#include "KavroTheme/Oklch.h"

namespace kavro::test {

// The strongest luminance difference from the shot's top-left pixel (what lies behind the ink).
inline double inkContrast(const QImage& shot)
{
    const auto lum = [](QColor c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    const double behind = lum(shot.pixelColor(0, 0));
    double most = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            most = std::max(most, std::abs(lum(shot.pixelColor(x, y)) - behind));
    return most;
}

// The highest contrast ratio (WCAG) any pixel of `area` in the shot has against `behind`.
inline double strongestContrast(const QImage& shot, const QColor& behind, QRect area = {})
{
    if (area.isNull())
        area = shot.rect();
    area &= shot.rect();
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, Oklch::contrastRatio(shot.pixelColor(x, y), behind));
    return most;
}

// Whether two colours are within `tolerance` of each other, channel by channel summed.
inline bool closeColour(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// The widget as its window shows it: the window's own pixels over the widget's place.
inline QImage shotOf(QWidget* widget)
{
    QWidget* window = widget->window();
    const QImage drawn = window->grab().toImage();
    // Where nothing paints, the window's own background shows.
    QImage shot(drawn.size(), QImage::Format_RGB32);
    shot.fill(window->palette().color(QPalette::Active, QPalette::Window));
    QPainter(&shot).drawImage(0, 0, drawn);
    const qreal ratio = drawn.devicePixelRatio();
    const QRect place(widget->mapTo(window, QPoint(0, 0)) * ratio, widget->size() * ratio);
    return window == widget ? shot : shot.copy(place);
}

// What a control stands on: the colour its window shows most on a ring 3 px outside it.
inline QColor behindOf(QWidget* widget)
{
    const QImage window = shotOf(widget->window());
    const qreal ratio = 1;
    const QRect ring = QRect(widget->mapTo(widget->window(), QPoint(0, 0)) * ratio, widget->size() * ratio).adjusted(-3, -3, 3, 3);
    QHash<QRgb, int> counts;
    const auto count = [&](int x, int y) {
        if (window.rect().contains(x, y))
            ++counts[window.pixel(x, y)];
    };
    for (int x = ring.left(); x <= ring.right(); ++x) {
        count(x, ring.top());
        count(x, ring.bottom());
    }
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        count(ring.left(), y);
        count(ring.right(), y);
    }
    QRgb most = 0;
    int seen = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > seen)
            std::tie(most, seen) = std::pair(it.key(), it.value());
    return QColor::fromRgb(most);
}

// A button's label against its own fill (the pixel at its left edge, inside the border).
inline double labelContrast(QPushButton* button)
{
    const QImage shot = shotOf(button);
    const QColor fill = shot.pixelColor(4, shot.height() / 2);
    const QRect label = shot.rect().adjusted(shot.width() / 4, shot.height() / 4, -shot.width() / 4, -shot.height() / 4);
    return test::strongestContrast(shot, fill, label);
}

// The looks of a live button: as it is, then disabled, then enabled again as it was.
inline std::pair<QImage, QImage> enabledAndDisabled(QWidget* control)
{
    // Inside the rounded corners: what shows past them is not the control's.
    const auto inner = [&] {
        const QImage shot = shotOf(control);
        return shot.copy(shot.rect().adjusted(2, 2, -2, -2));
    };
    const bool was = control->isEnabled();
    control->setEnabled(true);
    const QImage enabled = inner();
    control->setEnabled(false);
    const QImage disabled = inner();
    control->setEnabled(was);
    return {enabled, disabled};
}

// A window's picture to compare with another of the same window: its overlay scroll bars blanked,
// since one shows for a moment after an opening or a scroll and then fades, whatever the scheme.
inline QImage comparableShot(QWidget* window)
{
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&shot);
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        if (bar->isVisibleTo(window) && bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar))
            painter.fillRect(QRect(bar->mapTo(window, QPoint()), bar->size()), Qt::black);
    return shot;
}

// Where two pictures first differ, "" when they are equal.
inline std::string firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3, the other %4").arg(x).arg(y).arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name()).toStdString();
    return {};
}

} // namespace kavro::test
