// One line of text cut with "…" (at its end or in its middle) to the width its layout gives it, cut
// again on each resize or font change; the whole text stays in the tooltip and the accessible name.
// It never insists on width, so a long name or path cannot push the controls beside it out of their
// row: its width is Ignored (the row's to give) unless a caller sets Preferred, when it asks for the
// whole text and shrinks to "…" only when the row is short. Main thread.
#pragma once

#include <QLabel>

namespace kavro {

class ElidedLine final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLine(Qt::TextElideMode mode, QWidget* parent = nullptr);
    ElidedLine(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const noexcept { return m_full; }
    // As wide as the whole text and one line tall whatever is shown, so a row does not jump while
    // its width is still zero.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
    Qt::TextElideMode m_mode;
};

} // namespace kavro
