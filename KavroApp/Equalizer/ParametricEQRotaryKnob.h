// The equaliser's rotary knob: a 270-degree dial editing one number through get/set functions its
// owner hands in. A vertical drag anywhere on the dial turns it (132 points cover the range), the
// end of a drag snaps to the step, and assistive tools step it. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

enum class ParametricEQKnobValueMapping { linear, logarithmic };
enum class ParametricEQKnobSize { regular, large };

struct ParametricEQKnobScaleLabels {
    QString bottomLeading;
    QString bottomTrailing;
    std::optional<QString> top;
    friend bool operator==(const ParametricEQKnobScaleLabels&, const ParametricEQKnobScaleLabels&) = default;
};

struct ParametricEQKnobMetrics {
    double box;
    double dial;
    double capDiameter;
    double topLabelLift;
    double readoutPoints;
    double ringRadius() const { return dial * 0.54; }
    double haloWidth() const { return dial * 0.4; }
    double scaleLabelRadius() const { return dial * 0.62; }
    static ParametricEQKnobMetrics of(ParametricEQKnobSize size);
};

class ParametricEQRotaryKnob final : public QWidget {
    Q_OBJECT
public:
    static constexpr double pixelsForFullRange = 132.0;
    static constexpr double sweepDegrees = 270.0;
    static constexpr double sweepStartDegrees = -135.0;
    static constexpr double trackTrimEnd = 0.75;
    static constexpr double titleHeight = 14.0;

    explicit ParametricEQRotaryKnob(ParametricEQKnobSize size = ParametricEQKnobSize::regular, QWidget* parent = nullptr);
    ~ParametricEQRotaryKnob() override;

    // The owner's binding: read for drawing, written by drags and assistive steps.
    std::function<double()> value;
    std::function<void(double)> setValue;

    void setTitle(const QString& title);
    void setValueLabel(const QString& text);
    void setRange(double lower, double upper);
    void setStep(double step) { m_step = step; }
    void setValueMapping(ParametricEQKnobValueMapping mapping);
    void setScaleLabels(std::optional<ParametricEQKnobScaleLabels> labels);
    // Not QWidget's enabled state: a disabled knob still receives the end of a drag and snaps.
    void setKnobEnabled(bool enabled);
    void setAccent(const QColor& accent);
    void setChrome(const ThemeTokens& chrome);

    QString title() const { return m_title; }
    QString valueLabel() const { return m_valueLabel; }
    double lower() const noexcept { return m_lower; }
    double upper() const noexcept { return m_upper; }
    double step() const noexcept { return m_step; }
    ParametricEQKnobSize knobSize() const noexcept { return m_size; }
    ParametricEQKnobValueMapping valueMapping() const noexcept { return m_mapping; }
    const std::optional<ParametricEQKnobScaleLabels>& scaleLabels() const { return m_scaleLabels; }
    bool isKnobEnabled() const noexcept { return m_enabled; }
    bool isDragging() const noexcept { return m_dragOriginValue.has_value(); }
    double currentValue() const { return value ? value() : m_lower; }

    // Position of a value on the sweep (0 at its start, 1 at its end) and back.
    static double fraction(double value, double lower, double upper, ParametricEQKnobValueMapping mapping);
    static double valueFor(double position, double lower, double upper, ParametricEQKnobValueMapping mapping);
    double fraction(double v) const { return fraction(v, m_lower, m_upper, m_mapping); }
    // A point on a circle of radius r about the box centre, at degrees clockwise from 12 o'clock.
    QPointF pointOnDial(double radius, double degrees) const;
    // Offset of a scale label from the box centre.
    QPointF scaleLabelOffset(double degrees) const;

    // Assistive steps: value ± step, clamped, unsnapped; nothing while disabled.
    void increment();
    void decrement();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragChanged(double translationY);
    void dragEnded();
    void write(double v);
    double clamped(double v) const;
    // The track under the fill, and the dial face over it: a drag step changes neither.
    void refreshStillLayers();

    ParametricEQKnobSize m_size;
    ParametricEQKnobMetrics m_metrics;
    QString m_title;
    QString m_valueLabel;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_step = 0.0;
    ParametricEQKnobValueMapping m_mapping = ParametricEQKnobValueMapping::linear;
    std::optional<ParametricEQKnobScaleLabels> m_scaleLabels;
    bool m_enabled = true;
    QColor m_accent;
    ThemeTokens m_chrome;
    std::optional<double> m_dragOriginValue;
    std::optional<double> m_pressY;

    struct StillKey {
        qreal dpr = 0;
        bool enabled = false;
        ThemeTokens chrome;
        bool operator==(const StillKey&) const = default;
    };
    StillKey m_stillKey;
    QPixmap m_track, m_face;
};

} // namespace kavro
