/*
 * Draws a dashed frame around a title and a value, picking a one-line or a two-line layout by the
 * widget's current height. The setters store what they are given and schedule a repaint;
 * paintEvent reads it back.
 */
#include "KavroApp/Equalizer/ParametricEQControlSlot.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

ParametricEQControlSlot::ParametricEQControlSlot(const QString& title, QSize size, QWidget* parent)
    : QWidget(parent), m_title(title), m_size(size)
{
    setAccessibleName(title);
    // Disabled from the start, so Qt gives it no mouse or key input; paintEvent takes its ink from
    // the Disabled palette group.
    setEnabled(false);
    setMinimumSize(size);
}

void ParametricEQControlSlot::setValueText(const QString& text)
{
    m_value = text;
    update();
}

void ParametricEQControlSlot::setAccent(const QColor& color)
{
    m_accent = color;
    update();
}

void ParametricEQControlSlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::Disabled, QPalette::WindowText);
    // Until an accent is set the colour is invalid, and the frame falls back to the disabled text
    // colour.
    QPen dashed(m_accent.isValid() ? withOpacity(m_accent, 0.6) : ink, 1, Qt::DashLine);
    p.setPen(dashed);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.setPen(ink);
    // A low slot has room for one line: the value, else the title.
    if (height() < 40) {
        p.setFont(ThemeAssets::uiFont(11, QFont::Medium));
        p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter, m_value.isEmpty() ? m_title : m_value);
        return;
    }
    p.setFont(ThemeAssets::uiFont(10, QFont::DemiBold));
    p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, m_title);
    p.setFont(ThemeAssets::uiFont(11, QFont::Medium));
    p.drawText(rect().adjusted(4, 4, -4, -6), Qt::AlignHCenter | Qt::AlignBottom, m_value);
}

} // namespace kavro
