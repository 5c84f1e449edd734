// One band's vertical gain fader: a heading, a 44 x 88 fader (track, level bar from the bottom,
// thumb) and a value text. A press or drag anywhere on the fader sets the gain in half-decibel steps
// between -30 and +30 dB; assistive tools step it by 0.5 dB. The strip knows no band: the owner
// hands in the texts and a get/set pair for the gain. Disabled, it takes no input and draws at 0.45.
// Main thread.
#pragma once

#include <functional>
#include <QColor>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class ParametricEQBandStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr double faderWidth = 44;
    static constexpr double faderHeight = 88;
    static constexpr double minGainDB = -30;
    static constexpr double maxGainDB = 30;
    static constexpr double accessibilityStepDB = 0.5;

    explicit ParametricEQBandStrip(QWidget* parent = nullptr);
    ~ParametricEQBandStrip() override;

    std::function<double()> gainDB;
    std::function<void(double)> setGainDB;

    void setTitle(const QString& title);
    void setValueLabel(const QString& text);
    void setSelected(bool selected);
    void setAccent(const QColor& accent);
    void setChrome(const ThemeTokens& chrome);
    // The fader alone (not the texts) at this opacity: a band that is off.
    void setFaderOpacity(double opacity);

    QString title() const { return m_title; }
    QString valueLabel() const { return m_valueLabel; }
    bool isSelected() const noexcept { return m_selected; }
    double currentGain() const { return gainDB ? gainDB() : 0.0; }
    // The fader's rectangle in the strip.
    QRectF faderRect() const;
    // The gain a pointer at height y of a fader h tall sets: half-decibel steps, within ±30.
    static double gainAt(double y, double h);
    // To the nearest multiple of 0.5, halves of a step away from zero.
    static double snappedToHalfDecibel(double dB);
    // Level bar and thumb centre for the gain in a fader of w x h.
    static QRectF levelRect(double gain, double w, double h);
    static QPointF thumbCentre(double gain, double w, double h);

    void increment();
    void decrement();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dragTo(double faderY);

    QString m_title;
    QString m_valueLabel;
    bool m_selected = false;
    double m_faderOpacity = 1;
    QColor m_accent;
    ThemeTokens m_chrome;
    bool m_dragging = false;
};

} // namespace kavro
