// A flat horizontal slider without a knob: a rounded track filled from the leading edge, set by a
// press or drag anywhere on it and by the accessibility increase/decrease actions. The host owns the
// value: it sets it from its model and receives every write of an interaction. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QString>
#include <QWidget>

namespace kavro {

class PlainLinearTrackBar final : public QWidget {
    Q_OBJECT
public:
    explicit PlainLinearTrackBar(QWidget* parent = nullptr);

    double value() const noexcept { return m_value; }
    // From the host's model; never reported back through onValueChanged.
    void setValue(double value);
    double lower() const noexcept { return m_lower; }
    double upper() const noexcept { return m_upper; }
    void setRange(double lower, double upper);
    void setColors(const QColor& accent, const QColor& track);
    void setBarHeight(double height);
    // None: no label and no adjustable action, the value alone is read.
    void setAccessibilityTitle(std::optional<QString> title);
    const std::optional<QString>& accessibilityTitle() const noexcept { return m_accessibilityTitle; }
    bool isEditing() const noexcept { return m_isEditing; }

    // Every value an interaction writes, on every move of a drag.
    std::function<void(double)> onValueChanged;
    // True when an interaction begins, false when it ends.
    std::function<void(bool)> onEditingChanged;

    // The accessibility adjustment: +1 increases, -1 decreases by one step; nothing while disabled.
    void adjust(int direction);

    // The filled share of the width: 0 for an empty or reversed range, clamped to 0...1.
    static double fraction(double value, double lower, double upper);
    // The value at x of a bar `width` wide (a bar narrower than 1 maps x directly).
    static double valueAt(double x, double width, double lower, double upper);
    // One accessibility step: 2 % of the span, at least 1 for spans over 100, else at least 0.01.
    static double accessibilityStep(double lower, double upper);
    // "N percent" of the fill, rounded halves away from zero.
    static QString valueText(double fraction);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dragTo(double x);
    void write(double value);

    double m_value = 0;
    double m_lower = 0;
    double m_upper = 1;
    QColor m_accent = Qt::blue;
    QColor m_track = Qt::gray;
    double m_barHeight = 4;
    std::optional<QString> m_accessibilityTitle;
    bool m_isEditing = false;
};

} // namespace kavro
