// Rubber-band selection over the album grid. A left press where no tile is becomes a marquee once
// the pointer has moved 14 points along either axis; from then on every move hit-tests the band
// against the laid-out tile rects of the grid's analytic rows (so albums in rows scrolled out of view
// are hit too) and writes the result to the shared selection. Shift or Ctrl held when the marquee
// starts keeps the earlier selection as its base; a plain marquee starts from an empty selection.
// While it runs the auto-scroll controller scrolls near the edges and reports the grown band back.
// A press released before it became a marquee is a background click. Points are in document
// coordinates (y down from the top of the grid's content). Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QString>

#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridMarqueeAutoScrollController.h"
#include "LibraryCore/Browse/AlbumSummary.h"

class QPainter;

namespace kavro {

class AlbumGridSelectionState;
struct ThemeTokens;

class AlbumGridMarquee final : public QObject {
    Q_OBJECT
public:
    static constexpr double kStartDistance = 14;
    static constexpr double kMinimumBand = 12;

    struct Host {
        std::function<const AlbumGridRowGeometry&()> geometry;
        std::function<const QList<AlbumSummary>&()> albums;
    };

    AlbumGridMarquee(AlbumGridSelectionState& selection, AlbumGridMarqueeAutoScrollController& autoScroll, Host host,
                     QObject* parent = nullptr);
    ~AlbumGridMarquee() override;

    // A left press on the background.
    void press(QPointF point);
    // The pointer moved with the button held; modifiers count only when this move starts the marquee.
    void move(QPointF point, Qt::KeyboardModifiers modifiers);
    // True when the press became a marquee; false for a click on the background (or no press).
    bool release(QPointF point);

    bool isPressed() const { return m_press.has_value(); }
    bool isDragging() const { return m_session.has_value(); }
    // The band to draw (the marquee clipped to the visible viewport), in document coordinates.
    std::optional<QRectF> band() const { return m_band; }

    // Keys of the albums whose laid-out tile rect meets the rect: one pass over the rows it crosses.
    static QSet<QString> albumsMeeting(const AlbumGridRowGeometry& geometry, const QList<AlbumSummary>& albums,
                                       const QRectF& rect);
    // The rectangle between two points, whatever the drag's direction.
    static QRectF spanned(QPointF a, QPointF b);
    // The band as the view draws it, at rect in the painter's coordinates.
    static void paintBand(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens);
    // What a band moved from before to after (either null) changes on screen: its edges, old and
    // new, and what only one of them covers. The inside both cover is the same tint over the same
    // tiles (a tile whose mark changed asks for its own repaint).
    static QRegion bandRepaintRegion(const QRectF& before, const QRectF& after);

Q_SIGNALS:
    void draggingChanged(bool dragging);
    // The band moved; old and new are in document coordinates (either may be null).
    void bandChanged(const QRectF& before, const QRectF& after);

private:
    struct Session {
        bool additive = false;
        QSet<QString> baseSelection;
        QPointF contentStart;
    };
    void update(QPointF end);
    void setBand(std::optional<QRectF> band);
    void apply(const QRectF& content, bool allowEmpty);

    AlbumGridSelectionState& m_selection;
    QPointer<AlbumGridMarqueeAutoScrollController> m_autoScroll; // a sibling; either may go first
    Host m_host;
    std::optional<QPointF> m_press;
    std::optional<Session> m_session;
    std::optional<QRectF> m_band;
};

} // namespace kavro
