/*
 * Reduces a wheel event to one signed vertical step, then applies that step to a volume or a
 * playback position.
 */
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"

#include <algorithm>
#include <QWheelEvent>

namespace kavro {

WheelStep wheelStep(const QWheelEvent& event)
{
    WheelStep step;
    step.precise = !event.pixelDelta().isNull();
    // An angle of 60 gives a step of 0.5.
    step.dy = step.precise ? double(event.pixelDelta().y()) : event.angleDelta().y() / 120.0;
    if (event.inverted())
        step.dy = -step.dy;
    return step;
}

float VolumeScrollWheelModifier::volumeAfter(float current, float sensitivity, const WheelStep& step)
{
    return std::clamp(current + sensitivity * float(step.dy), 0.0f, 1.0f);
}

std::optional<double> ScrubberScrollWheelModifier::positionAfter(double position, double lower, double upper,
                                                                 double secondsPerPoint, const WheelStep& step)
{
    // The negated test also catches a NaN bound, and std::clamp must not be given lower above
    // upper.
    if (!(lower < upper))
        return std::nullopt;
    const double delta = step.precise ? secondsPerPoint * step.dy : secondsPerLine * step.dy;
    return std::clamp(position + delta, lower, upper);
}

} // namespace kavro
