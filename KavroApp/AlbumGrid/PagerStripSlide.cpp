/*
 * Slides a strip sideways into place with one variant animation, writing each value unrounded to
 * the caller's offset and rounded to the strip's x.
 */
#include "KavroApp/AlbumGrid/PagerStripSlide.h"

#include <cmath>
#include <QVariantAnimation>
#include <QWidget>

namespace kavro {

QVariantAnimation* startPagerStripSlide(QObject* owner, QWidget* strip, double& offset, int direction,
                                        double distance, double seconds)
{
    auto* slide = new QVariantAnimation(owner);
    slide->setDuration(int(seconds * 1000));
    slide->setStartValue(direction * distance);
    slide->setEndValue(0.0);
    // A spring that settles without overshoot reads as a quick ease-out.
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // The strip is the connection's context, so destroying it ends the callback.
    QObject::connect(slide, &QVariantAnimation::valueChanged, strip, [strip, &offset](const QVariant& value) {
        offset = value.toDouble();
        strip->move(int(std::lround(offset)), strip->y());
    });
    // Applied before start, so direction -1 and distance 300 put the strip at x -300 at once.
    offset = direction * distance;
    strip->move(int(std::lround(offset)), strip->y());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return slide;
}

} // namespace kavro
