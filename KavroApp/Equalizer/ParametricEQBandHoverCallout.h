// The small card the response graph shows beside a band handle: band number, frequency, gain and Q,
// with a power button (switches the band on or off) and a close button. It only shows and reports;
// the graph decides when and where it stands. Clicks anywhere on it stay on it. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

// The card's icon button: a square hit area with a soft highlight while the pointer is over it.
class CalloutHoverIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    CalloutHoverIconButton(int hitSize, QWidget* parent = nullptr);

    void setSymbol(const QString& symbolName, int points);
    void setColors(const QColor& hoverFill, const QColor& idle, const QColor& hovered);
    bool isHovering() const noexcept { return m_hovering; }
    QString symbol() const { return m_symbol; }
    QColor iconColor() const { return m_hovering ? m_hovered : m_idle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    int m_points = 14;
    QColor m_hoverFill;
    QColor m_idle;
    QColor m_hovered;
    bool m_hovering = false;
};

class ParametricEQBandHoverCallout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRowWidth = 100;

    explicit ParametricEQBandHoverCallout(QWidget* parent = nullptr);

    // Called with the band's new on/off value, and by the close button.
    std::function<void(bool)> onToggleEnabled;
    std::function<void()> onClose;

    // The band shown, its index (from 0) and colour; the card redraws from them.
    void setBand(int bandIndex, const ParametricEQBand& band, const QColor& accent);
    void setChrome(const ThemeTokens& chrome);

    // "Band 3", "1000.0 Hz", "+ 3.00 dB" (or "— dB" for the cuts), "0.71": period decimals always.
    static QStringList valueLines(int bandIndex, const ParametricEQBand& band);

    CalloutHoverIconButton* powerButton() const noexcept { return m_power; }
    CalloutHoverIconButton* closeButton() const noexcept { return m_close; }
    QStringList lines() const { return m_lines; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    // The card's shadow, material and border: following a dragged handle changes only its texts.
    void refreshFrame();

    CalloutHoverIconButton* m_power;
    CalloutHoverIconButton* m_close;
    int m_bandIndex = 0;
    ParametricEQBand m_band;
    QColor m_accent;
    ThemeTokens m_chrome;
    QStringList m_lines;

    struct FrameKey {
        QSize size;
        qreal dpr = 0;
        QColor accent;
        ThemeTokens chrome;
        bool operator==(const FrameKey&) const = default;
    };
    FrameKey m_frameKey;
    QPixmap m_frame;
};

} // namespace kavro
