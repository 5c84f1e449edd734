// The slide of a paged strip after a pager click: the strip enters from one side and eases to rest.
#pragma once

class QObject;
class QVariantAnimation;
class QWidget;

namespace kavro {

// Starts at direction * distance and eases to 0 over seconds (deleted when it stops). offset follows
// the animation, so a relayout mid-slide keeps the strip where it is; it must outlive owner's children.
QVariantAnimation* startPagerStripSlide(QObject* owner, QWidget* strip, double& offset, int direction,
                                        double distance, double seconds);

} // namespace kavro
