// The track list inside the album grid's inline panel: the album's songs in one column, or two side
// by side when the panel is wide, each an inline track row. The panel prepares and splits the rows;
// the list marks the song that plays (any copy of it, through the album's song slots), offers a song's
// other copies in the row menus, and hands every action to the panel's callbacks. It keeps no state
// and reads the engine once per rebuild; on a change of the playing song or the transport only the rows
// whose values changed are repainted. One painted widget; main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/AlbumGridInlineTrackRow.h"
#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"

namespace kavro {

class AlbumGridInlineTrackListView final : public TrackRowListSurface {
    Q_OBJECT
public:
    static constexpr double kColumnSpacing = 20;

    struct Inputs {
        // Already split (the first column holds the album's first rows).
        QList<TrackListPreparedRows::Column> preparedColumns;
        int columnCount = 1; // 2 or more: two columns
        TrackRowDensity rowDensity = TrackRowDensity::regular; // the blank after the last row only
        bool showRatingControls = true;
        std::optional<AlbumTrackFormatPresentation> albumFormatPresentation;
        std::function<void(const AlbumTrackSlot&, qint64)> onSelectFormatVariant;
        std::function<void(const AlbumTrackSlot&)> onClearFormatVariantOverride;
        std::function<void(const Track&)> onPlayTrack;
        std::function<void()> onTogglePlayPause;
        // The rows change favourites through their heart cells and never call this.
        std::function<void(qint64)> onToggleFavourite;
    };

    AlbumGridInlineTrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const noexcept { return m_inputs; }

    // The rows as built now, in drawing order (lines left then right in two columns).
    QList<AlbumGridInlineTrackRow> inlineRows() const;
    // The song slot holding a track; none without a presentation or when no slot holds it.
    std::optional<AlbumTrackSlot> formatSlot(const Track& track) const;
    // The song's copies, the playing one selected and the policy's marked; none without a slot.
    std::optional<QList<TrackFormatVariantOption>> formatVariantOptions(const std::optional<AlbumTrackSlot>& slot) const;
    // Every row's track, column after column: the album's order.
    QList<Track> queueTracks() const;

protected:
    QList<Row> buildRows() const override;
    bool drawsSame(int index, const Row& before, const Row& after) const override;
    int contentHeight() const override;

private:
    struct Placed {
        TrackListPreparedRow row;
        int line = 0;
        int side = 0; // 0 left (or the single column), 1 right
    };

    QList<Placed> placedRows() const;
    AlbumGridInlineTrackRow makeRow(const TrackListPreparedRow& prepared, std::optional<qint64> nowId, bool transportPlaying,
                                     const QList<Track>& queue) const;

    Inputs m_inputs;
    mutable QList<AlbumGridInlineTrackRow> m_built;
    mutable QList<AlbumGridInlineTrackRow> m_previous;
};

} // namespace kavro
