/*
 * Keeps the whole text in m_full and hands QLabel only the cut form, so every recut starts from
 * the whole and a widened label regains its letters. The size hint's width is measured from m_full
 * too; taken from the shown text, it would shrink with each cut.
 */
#include "KavroApp/Support/ElidedLine.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>

namespace kavro {

ElidedLine::ElidedLine(Qt::TextElideMode mode, QWidget* parent) : ElidedLine(QString(), mode, parent) {}

ElidedLine::ElidedLine(const QString& text, Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    // A name containing markup characters shows as typed.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Its width is the row's to give.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLine::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

void ElidedLine::elide()
{
    // Margins wider than the label would make the width negative, hence the floor at zero.
    setText(fontMetrics().elidedText(m_full, m_mode, std::max(0, contentsRect().width())));
}

QSize ElidedLine::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize own = QLabel::sizeHint();
    // Rounded up and a pixel over: at exactly its rounded advance the elide may judge it a hair too wide.
    const int whole = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 1 + m.left() + m.right() + 2 * margin();
    // The font's line height is the floor, so an empty label is still one line tall.
    return {whole, std::max(own.height(), fontMetrics().height() + m.top() + m.bottom())};
}

QSize ElidedLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ElidedLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A contents-rect change alters the room for text without any resize, so it needs its own
    // recut.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        elide();
}

} // namespace kavro
