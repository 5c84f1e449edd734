// The playback bar's flat buttons: a theme symbol drawn in one colour, centred in its hit square,
// with no background, border or hover highlight; the whole rectangle takes clicks. Main thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

class QKeyEvent;

namespace kavro {

class PlaybackEngine;

// Qt's buttons act on Space alone: a bar's button acts on Return and Enter too, as a click does.
// True when the key was one of them (and taken).
bool clickOnReturnKey(QAbstractButton& button, QKeyEvent* event);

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
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    QColor m_backing;
    int m_iconSide;
    QSize m_hitSize;
    QPixmap m_pixmap; // the symbol in its colour, redrawn when either changes
};

// The transport row of every bar style, under one rule: each button is named for a screen reader,
// a Tab stop (a click leaves the focus where it was) and checkable where it toggles; its name,
// checked state and enabled state follow the engine. A bar that leaves one out leaves it null.
struct BarTransportButtons {
    BarSymbolButton* shuffle = nullptr;
    BarSymbolButton* previous = nullptr;
    BarSymbolButton* playPause = nullptr;
    BarSymbolButton* next = nullptr;
    BarSymbolButton* repeat = nullptr;
    BarSymbolButton* queue = nullptr;
    BarSymbolButton* options = nullptr;

    void prepare() const;
    void refresh(const PlaybackEngine& engine, bool active, bool queueShown, bool optionsShown) const;
};

} // namespace kavro
