// A wrapping label that shows at most a number of lines, the last one ending in "…" when the text
// needs more, and never asks for more width than it is given; optionally a link that reports clicks
// (the pointing hand, underlined by its font) that the keys reach with Tab and press with Return,
// Enter or Space. Main thread.
#pragma once

#include <QLabel>

namespace kavro {

class ClampedTextLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ClampedTextLabel(QWidget* parent = nullptr);

    // The whole text; what shows is cut to the lines at the label's width.
    void setFullText(const QString& text);
    const QString& fullText() const noexcept { return m_full; }
    // 0: every line.
    void setMaximumLines(int lines);
    int maximumLines() const noexcept { return m_maxLines; }
    void setClickable(bool clickable);

    // The text as shown at width: every line if it fits in lines, else lines lines, the last elided.
    static QString clamped(const QString& text, const QFont& font, int width, int lines);
    // The height the label would take at width showing at most lines lines, as heightForWidth
    // measures the text it shows: a host can weigh fewer lines before it sets them.
    int heightForLines(int width, int lines) const;

Q_SIGNALS:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reclamp();

    QString m_full;
    int m_maxLines = 0;
    bool m_clickable = false;
};

} // namespace kavro
