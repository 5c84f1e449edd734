// Keeps the album grid's scroll position on the same albums while its column count or tile size changes.
// Outside live resizes it remaps the offset on a column change; around a window live resize it freezes the
// position (absolute offset, catalog position, the row straddling the top edge, the album there), holds it
// while the rows morph and settles on the best target when the resize ends, re-checking shortly after and
// asking the grid to scroll the pinned album into place by identity when the numbers cannot be trusted.
//
// Static state: exactly one grid owns window-resize handling at a time and binds its scroll area here.
// The rows are analytic, so the grid's layout pass reports each visible row's content Y through
// noteRowGeometry; nothing but the grid moves the position, so the grid's relayout and scroll paths call
// enforceScrollPin in place of observers and a display-rate timer. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QString>
#include <QUuid>

#include "LibraryCore/Browse/AlbumGridMetrics.h"

class QAbstractScrollArea;

namespace kavro {

class Scheduler;

// The scroll view as the anchor needs it. Y grows downwards through the document; clip Y is the
// vertical scroll value.
class AlbumGridScrollSurface {
public:
    virtual ~AlbumGridScrollSurface() = default;
    virtual double clipY() const = 0;
    virtual void setClipY(double y) = 0;
    virtual double documentHeight() const = 0;
    virtual double viewportHeight() const = 0;
    virtual double viewportWidth() const = 0;
    virtual double topContentInset() const = 0;
    // Lets the document reach at least this height until the next relayout sets it again.
    virtual void growDocument(double height) = 0;
};

// The grid's QAbstractScrollArea seen as a scroll surface; the document is the scroll range plus the
// viewport, and growth widens the range.
class AlbumGridScrollAreaSurface final : public AlbumGridScrollSurface {
public:
    explicit AlbumGridScrollAreaSurface(QAbstractScrollArea& area) : m_area(area) {}
    double clipY() const override;
    void setClipY(double y) override;
    double documentHeight() const override;
    double viewportHeight() const override;
    double viewportWidth() const override;
    double topContentInset() const override { return 0; }
    void growDocument(double height) override;
    QAbstractScrollArea& area() const noexcept { return m_area; }

private:
    QAbstractScrollArea& m_area;
};

class AlbumGridScrollAnchorNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    // Scroll the album with frozenPinAlbumKey() into place without animation, then noteIdentityPinApplied().
    void identityPinDidRequest();
};

namespace AlbumGridScrollAnchor {

using AlbumKeyAtIndex = std::function<std::optional<QString>(qint64 catalogIndex)>;

AlbumGridScrollAnchorNotifier& notifier();

// The owning grid binds its surface (null unbinds); the surface must outlive the binding.
void bind(AlbumGridScrollSurface* surface);
AlbumGridScrollSurface* boundSurface();

void noteRowGeometry(qint64 rowIndex, double contentMinY, const AlbumGridMetrics& metrics, const QUuid& owner);
void forgetRowGeometry(qint64 rowIndex, const QUuid& owner);

void beginLiveResizeFreeze(const AlbumGridMetrics& metrics, double leadingContentInset, bool usesYearSectionLayout,
                           qint64 albumCount, const AlbumKeyAtIndex& albumKeyAtCatalogIndex);
void endLiveResizeFreeze(const AlbumGridMetrics& metrics, std::optional<quint64> expectedSession);
// The clip Y after the call; none without a bound surface, or when a freeze is required and not running.
std::optional<double> applyScrollY(double y, const QString& reason, bool requireFreeze);
// The hold: the grid calls it from its relayout and scroll paths while frozen.
void enforceScrollPin(quint64 session);
void remapCurrentScrollAfterMetricsChange(const AlbumGridMetrics& previous, const AlbumGridMetrics& next);
void noteObservedScrollY(double y);
void noteIdentityPinApplied();
// The width changed while frozen (a column cliff too when columnCliff): holds follow these metrics.
void noteMetricsChangedDuringFreeze(const AlbumGridMetrics& metrics, bool columnCliff);

std::optional<double> currentScrollY();
// The bound grid's scroll area (null when none is bound, or the surface is not a scroll area).
QAbstractScrollArea* scrollView();
// The grid re-laid its rows keeping its own anchor: no pending settle of a drag may pull it back.
void dropPendingSettle();
// Before a stress harness scrolls: no pending catalog pin may pull the grid back.
void releaseCatalogPinForStress();
// A fault the resize checks plant to see themselves fail: every hold of a live freeze lands this
// many points off its pin (0 ends it).
void slipPinForStress(double points);
std::optional<double> livePinTargetYForStress();
std::optional<double> rowAnchorDriftForStress();

bool freezeActive();
quint64 freezeSession();
quint64 settlePostGeneration();
std::optional<QString> frozenPinAlbumKey();
quint64 identityPinToken();
qint64 liveRestoreCount();
double frozenAlbumPosition();
double frozenResidualY();
double catalogPinTargetY(const AlbumGridMetrics& metrics);
// No-op distance of a reason's scroll.
double tolerance(const QString& reason);

// Tests: delays and uptime from this scheduler (null: the main one); back to the launch state.
void setSchedulerForTesting(Scheduler* scheduler);
void resetForTesting();

} // namespace AlbumGridScrollAnchor

} // namespace kavro
