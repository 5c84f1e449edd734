/*
 * Shows a text cut to a number of lines with an ellipsis, and can act as a link. The full text
 * stays in m_full, while the QLabel holds the version that clamped() has broken into lines. A
 * change of text, line limit, width or font leads to reclamp(), which starts from m_full, so a
 * label that grows wider gets its cut words back.
 */
#include "KavroApp/Support/ClampedTextLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextLayout>

#include "KavroApp/Support/AccessibleLink.h"
#include "KavroApp/Support/AnswersSpace.h"

namespace kavro {

ClampedTextLabel::ClampedTextLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    // Plain text also keeps the line feeds from clamped() as line breaks, which rich text would
    // fold into spaces.
    setTextFormat(Qt::PlainText);
    // Its width is the column's to give: the text wraps or is cut, it never widens the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ClampedTextLabel::setFullText(const QString& text)
{
    if (text == m_full && !this->text().isEmpty())
        return;
    m_full = text;
    // A screen reader gets the whole text, even where the label shows it cut.
    setAccessibleName(text);
    reclamp();
}

void ClampedTextLabel::setMaximumLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    reclamp();
}

void ClampedTextLabel::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Reached by Tab; a click follows the link without moving the focus.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    answersSpace(this, clickable);
    if (clickable)
        AccessibleLink::install(this, [this] { Q_EMIT clicked(); });
    else
        AccessibleLink::remove(this);
}

QString ClampedTextLabel::clamped(const QString& text, const QFont& font, int width, int lines)
{
    if (width <= 0 || text.isEmpty())
        return text;
    // The breaks are made here, so a word longer than the width breaks too rather than running out.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A limit of 0 or less means no limit. With a limit of 3, the third line comes when two
        // are stored and takes everything left; simplified() folds its line feeds into spaces, so
        // it stays one line.
        if (lines > 0 && shown.size() == lines - 1) {
            // The last line allowed takes the rest of the text, cut to the width.
            const QString rest = text.mid(line.textStart()).simplified();
            shown << (metrics.horizontalAdvance(rest) > width ? metrics.elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(u'\n');
}

int ClampedTextLabel::heightForLines(int width, int lines) const
{
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    // With a margin of 4, no contents margins and a width of 200, the text gets 192, and the
    // height returned includes the 8 again.
    const int inner = width - margins.left() - margins.right() - extra;
    const QString shown = clamped(m_full, font(), inner, lines);
    // As QLabel measures plain wrapped text for heightForWidth.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, inner, 2000), int(alignment()) | Qt::TextWordWrap, shown);
    return bounds.height() + extra + margins.top() + margins.bottom();
}

void ClampedTextLabel::reclamp()
{
    const QString shown = clamped(m_full, font(), contentsRect().width(), m_maxLines);
    // setText() can lead to a new layout and another resize; at an unchanged width the text comes
    // out equal and the round ends here.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

void ClampedTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    reclamp();
}

void ClampedTextLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        reclamp();
}

void ClampedTextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Letting go outside the label drops the click.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ClampedTextLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Return still goes
    // to QLabel.
    if (m_clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A held key is consumed on each repeat but clicks once.
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace kavro
