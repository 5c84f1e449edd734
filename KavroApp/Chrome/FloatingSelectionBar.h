// A floating bar over the bottom of a view while items are selected in bulk: centred over the
// view's bottom edge, it rises and fades in, and sinks and fades out, on a short animation. Its
// subclasses fill it with their label and buttons. Main thread.
#pragma once

#include <QRect>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kavro {

class FloatingSelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMilliseconds = 180;

    // Comes or goes, sliding from the bottom edge and fading unless animated is false.
    void setPresent(bool present, bool animated);
    bool isPresent() const noexcept { return m_present; }
    // Centres the bar over area's bottom edge, bottomInset above it.
    void place(const QRect& area, double bottomInset);

protected:
    explicit FloatingSelectionBar(QWidget* parent);
    // The colours the bar's own surface is painted in.
    void setSurfaceTokens(const ThemeTokens& tokens) { m_surfaceTokens = tokens; }
    // Places the bar again, as its size or its progress changed.
    void applyProgress();
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeTokens m_surfaceTokens;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_animation;
    bool m_present = false;
    double m_progress = 0; // 0 gone, 1 in place
    QRect m_area;
    double m_bottomInset = 16;
};

} // namespace kavro
