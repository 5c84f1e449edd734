#include "KavroApp/Support/ElidedLine.h"

#include <algorithm>
#include <QEvent>
#include <QFontMetrics>

namespace kavro {

ElidedLine::ElidedLine(Qt::TextElideMode mode, QWidget* parent) : ElidedLine(QString(), mode, parent) {}

ElidedLine::ElidedLine(const QString& text, Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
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
    setText(fontMetrics().elidedText(m_full, m_mode, std::max(0, contentsRect().width())));
}

QSize ElidedLine::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize own = QLabel::sizeHint();
    const int whole = fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2 * margin();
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        elide();
}

} // namespace kavro
