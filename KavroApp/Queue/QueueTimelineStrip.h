// The up-next strip: a header with the queue's counts beside one row of chips, one per queue entry,
// that follows the playing entry. Chips are painted, not widgets: only the visible ones are drawn,
// and per-chip state (artwork, hover) is keyed by the engine's queueInstanceIds, so a queue of
// thousands costs what the visible chips cost. A click jumps, the remove control removes, and a
// chip's artwork drags to reorder (QueueStripDrag.h). When the row overflows, the edges fade and
// two side controls page through it. Scroll moves animate the row's offset. From the keys the strip
// is one Tab stop whose arrows walk the chips (ringed, and told to a screen reader as focused),
// Return plays the chip and Delete removes it. The engine is the only source of the queue; every
// edit goes to it. Main thread.
#pragma once

#include "KavroApp/Queue/QueueStripDrag.h"
#include "KavroTheme/ThemeTokens.h"
#include "Playback/Engine/QueueStripScrollModel.h"

#include <optional>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QVariantAnimation;

namespace kavro {

class BrowseEnvironment;
class PlaybackEngine;
class QueueStripCarouselSide;
class Scheduler;
class TrackArtworkThumb;

class QueueTimelineStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr double stripHeight = 80;
    static constexpr double artSize = 36;

    QueueTimelineStrip(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent = nullptr);
    ~QueueTimelineStrip() override;

    // The header's lines as drawn ("Queue", then the counts).
    QStringList headerLines() const;
    // The carousel's width and whether the row overflows it.
    double viewportWidth() const;
    bool overflows() const;
    int scrollAnchorIndex() const;
    std::optional<QUuid> scrollAnchorInstanceId() const noexcept { return m_anchorInstanceId; }
    bool followsNowPlaying() const noexcept { return m_followsNowPlaying; }
    std::optional<int> dropTargetIndex() const noexcept { return m_dropTargetIndex; }
    std::optional<int> hoveredQueueIndex() const noexcept { return m_hoveredIndex; }
    bool fadesLeading() const;
    bool fadesTrailing() const;
    // The x of chip 0's leading edge in the carousel once the running scroll ends.
    double rowOffsetTarget() const noexcept { return m_rowTarget; }
    double rowOffset() const noexcept { return m_rowX; }
    // Seconds of the last scroll move (0 when it was applied at once).
    double lastScrollDurationSeconds() const noexcept { return m_lastScrollDuration; }
    // The hovered chip's remove control: 0 hidden (it takes no clicks), 1 shown.
    double removeControlOpacity() const noexcept { return m_removeOpacity; }
    // A chip's rectangle and its artwork's, in strip coordinates, at the current offset.
    QRectF chipRect(int index) const;
    QRectF artworkRect(int index) const;
    QueueStripCarouselSide* backwardSide() const noexcept { return m_backward; }
    QueueStripCarouselSide* forwardSide() const noexcept { return m_forward; }
    // Chips with artwork state alive (the visible ones and a few beside them).
    int liveChipStateCount() const { return int(m_thumbs.size()); }

    // Screen readers' view of the painted chips: the visible range (empty when first > last), a
    // chip's label and help text, and its actions (the current chip has none).
    std::pair<int, int> visibleChipRange() const;
    QString chipAccessibleLabel(int index) const;
    QString chipHelpText(int index) const;
    bool chipIsCurrent(int index) const;
    void activateChip(int index);
    void removeChip(int index);
    // The chip the keys stand on while the strip has the focus.
    std::optional<int> keyChip() const;
    const QList<QUuid>& engineInstanceIds() const;

    // The insert-before position for a drop at a strip point, none outside the row.
    std::optional<int> insertBeforeAt(const QPointF& point) const;
    // Applies a drop: moves the entry when it is still the dragged one and the move changes
    // something; clears the drop line in every case. True exactly when the engine moved it.
    bool handleQueueDrop(const QueueStripDragPayload& payload, int insertBefore);
    void scrollCarousel(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PlaybackEngine& engine() const;
    int entryCount() const;
    std::optional<int> currentIndex() const;
    std::optional<QUuid> instanceId(int index) const;
    double carouselLeft() const;
    int followIndex(int nowIndex) const;
    std::optional<int> chipAt(const QPointF& point) const;
    QRectF removeButtonRect(int index) const;
    void paintChip(QPainter& painter, int index, const QRectF& rect);
    void paintInsertionLine(QPainter& painter);
    TrackArtworkThumb* thumbFor(int index);
    void pruneThumbs(int first, int last);

    void queueIdsChanged();
    void currentIndexChanged();
    void scheduleScrollSync(bool queueDidReset);
    void reconcileStaleScrollAnchor();
    void syncScrollToNowPlaying(bool animated);
    void scrollToQueueIndex(int index, bool animated);
    void followTrackChange(int from, int to);
    void setAnchor(std::optional<QUuid> anchor, double durationSeconds);
    void refreshSides();
    void refreshFades();
    void setDropTarget(std::optional<int> target);
    void setHovered(std::optional<int> index);
    void startChipDrag(int index);
    void setKeyChip(int index);
    void dragMoved(QDropEvent* event);

    BrowseEnvironment& m_environment;
    Scheduler& m_scheduler;
    ThemeTokens m_tokens;

    std::optional<int> m_hoveredIndex;
    std::optional<QUuid> m_anchorInstanceId;
    bool m_followsNowPlaying = true;
    std::optional<int> m_dropTargetIndex;
    quint64 m_scrollSyncGeneration = 0;
    QList<QUuid> m_lastInstanceIds;
    std::optional<int> m_lastCurrentIndex;

    double m_rowX = 0;      // presented x of chip 0's leading edge in the carousel
    double m_rowTarget = 0; // where the running move ends
    double m_lastScrollDuration = 0;
    QVariantAnimation* m_scroll = nullptr;
    double m_fadeLeading = 0;
    double m_fadeTrailing = 0;
    QVariantAnimation* m_fadeLeadingAnimation = nullptr;
    QVariantAnimation* m_fadeTrailingAnimation = nullptr;
    double m_removeOpacity = 0;
    QVariantAnimation* m_removeFade = nullptr;
    // The drop line glides between positions on a damped spring and grows in when it appears.
    double m_lineX = 0;
    double m_linePresented = 0;
    QVariantAnimation* m_lineGlide = nullptr;
    QVariantAnimation* m_lineEntrance = nullptr;
    // Its glow breathes (1.55 s each way) from 0.1 s after it shows.
    double m_lineGlow = 0;
    QVariantAnimation* m_lineBreath = nullptr;
    quint64 m_lineGeneration = 0;

    std::optional<QUuid> m_keyInstanceId; // the keys' chip, kept on its entry as the queue changes
    bool m_focusShown = false;
    std::optional<int> m_pressIndex;
    QPointF m_pressPoint;
    bool m_pressOnArtwork = false;

    QueueStripCarouselSide* m_backward = nullptr;
    QueueStripCarouselSide* m_forward = nullptr;
    QHash<QUuid, TrackArtworkThumb*> m_thumbs;
};

} // namespace kavro
