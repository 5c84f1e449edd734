// The playback bar's flat buttons: a theme symbol drawn in one colour, centred in its hit square,
// with no background, border or hover highlight; the whole rectangle takes clicks. Main thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

namespace kavro {

class BarSymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    BarSymbolButton(const QString& objectName, int iconSize, QSize hitSize, QWidget* parent);

    const QString& symbol() const noexcept { return m_symbol; }
    const QColor& color() const noexcept { return m_color; }
    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    // A disc in this colour under a filled round symbol: the marks cut out of it show the disc, not
    // whatever lies behind the button (an artwork). Invalid (the default): none.
    void setBacking(const QColor& color);
    const QColor& backing() const noexcept { return m_backing; }
    void setIconSide(int side);
    void setHitSize(QSize size);

    QSize sizeHint() const override { return m_hitSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    QColor m_backing;
    int m_iconSide;
    QSize m_hitSize;
    QPixmap m_pixmap; // the symbol in its colour, redrawn when either changes
};

} // namespace kavro
