// The side controls of an overflowing up-next strip and its edge fades. A side is a 40-pt column
// with a chevron: a click pages once at release; a held press pages after 0.38 s and then every
// 0.11 s while canContinue holds (timers on the injected scheduler with a generation). It pushes
// the pointing-hand cursor once per hover and pops it exactly once. Main thread.
#pragma once

#include <functional>
#include <QString>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace kavro {

class Scheduler;
struct ThemeTokens;

class QueueStripCarouselSide final : public QWidget {
    Q_OBJECT
public:
    enum class Edge { leading, trailing };
    static constexpr double holdDelaySeconds = 0.38;
    static constexpr double repeatSeconds = 0.11;

    QueueStripCarouselSide(Edge edge, const QString& systemName, const QString& label, Scheduler& scheduler,
                           QWidget* parent = nullptr);
    ~QueueStripCarouselSide() override;

    std::function<bool()> canContinue;
    std::function<void()> action;

    Edge edge() const noexcept { return m_edge; }
    bool isSideEnabled() const noexcept { return m_enabled; }
    // Invisible and deaf to the pointer while disabled; the change fades over 0.15 s.
    void setSideEnabled(bool enabled);
    void setTokens(const ThemeTokens& tokens);
    bool isHovered() const noexcept { return m_isHovered; }
    bool pointingHandPushed() const noexcept { return m_pointingHandPushed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void beginHoldScrollingIfNeeded();
    void endHoldScrolling(bool performTapIfNeeded);
    void repeatStep(quint64 generation);
    void popPointingHandIfNeeded();

    const Edge m_edge;
    const QString m_systemName;
    Scheduler& m_scheduler;
    bool m_enabled = true;
    bool m_isHovered = false;
    bool m_holding = false;
    bool m_didRepeatWhileHolding = false;
    bool m_pointingHandPushed = false;
    quint64 m_holdGeneration = 0;
    double m_opacity = 1;
    QVariantAnimation* m_fade = nullptr;
    QColor m_foreground;
};

namespace QueueStripHorizontalEdgeMask {

// Fades what the painter's layer already holds towards the flagged edges of rect (DestinationIn):
// clear at the edge, 0.35 at 45 % of the fade, opaque from fadeWidth inwards. An amount below 1
// blends a fade in or out.
void apply(QPainter& layer, const QRectF& rect, double fadeLeading, double fadeTrailing, double fadeWidth);

} // namespace QueueStripHorizontalEdgeMask

} // namespace kavro
