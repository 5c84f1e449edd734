// Scroll-wheel steps of the playback bar's volume control and position row. A view handles the wheel
// events that reach it while the pointer is over it (so nothing elsewhere is swallowed) and turns
// each into a new volume or a seek with these rules. Pure functions; main thread.
#pragma once

#include <optional>

class QWheelEvent;

namespace kavro {

struct WheelStep {
    double dy = 0;        // points when precise, else wheel lines; up is positive
    bool precise = false; // a trackpad's pixel deltas
};

// The event's vertical step: its pixel delta when present, else its angle in lines of 120; negated
// when the device inverts the direction.
WheelStep wheelStep(const QWheelEvent& event);

namespace VolumeScrollWheelModifier {
constexpr float barSensitivity = 0.014f;
// current + sensitivity × dy, clamped to 0...1 (single precision).
float volumeAfter(float current, float sensitivity, const WheelStep& step);
} // namespace VolumeScrollWheelModifier

namespace ScrubberScrollWheelModifier {
constexpr double barSecondsPerPoint = 0.35;
constexpr double secondsPerLine = 5;
// The position after the step, clamped to lower...upper; none for an empty range (the event is
// still swallowed).
std::optional<double> positionAfter(double position, double lower, double upper, double secondsPerPoint, const WheelStep& step);
} // namespace ScrubberScrollWheelModifier

} // namespace kavro
