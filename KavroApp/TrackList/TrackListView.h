// The plain list of tracks the detail pages show under their headers: one or more columns of track
// rows, numbered, playable, with their menus, the row of the playing track marked. For an album whose
// songs exist in several formats it can show one row per song, let the row's menu pick the copy that
// plays, and queue the chosen copies. It owns no state beyond its inputs: the page hands it the tracks
// and the play action; the row texts are prepared when the inputs change, and the engine's current
// track is read once per rebuild. One painted widget; main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "KavroApp/TrackList/TrackRowView.h"
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"

namespace kavro {

class TrackListView final : public TrackRowListSurface {
    Q_OBJECT
public:
    static constexpr double kColumnSpacing = 20;

    struct Inputs {
        QList<Track> tracks;
        int columnCount = 1; // below 2: one column
        bool highlightsCurrentTrack = true;
        std::optional<qint64> playlistId;
        TrackRowDensity rowDensity = TrackRowDensity::regular;
        TrackRowTitleDisplayMode titleDisplayMode = TrackRowTitleDisplayMode::standard;
        std::optional<QString> compilationBrowseHeadliner;
        TrackRowChromeStyle chromeStyle = TrackRowChromeStyle::standard;
        bool showRatingControls = false;
        // Rows are painted only where the view is exposed whatever this says; kept for the pages
        // that ask for it.
        bool useLazyStack = false;
        // With one column: one row per song of the presentation.
        std::optional<AlbumTrackFormatPresentation> albumFormatPresentation;
        std::optional<int> visibleMergedSlotLimit; // negative counts as 0
        std::function<void(const AlbumTrackSlot&, qint64)> onSelectFormatVariant;
        std::function<void(const AlbumTrackSlot&)> onClearFormatVariantOverride;
        std::function<void(const Track&)> onPlayTrack;
    };

    TrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const noexcept { return m_inputs; }
    // Whether the rows are one per song of the presentation.
    bool showsMergedSlots() const noexcept { return m_merged; }
    // The rows as the list hands them over now (the playing id filled in), in column order.
    QList<TrackRowView> rowViews() const;
    int columnOfRow(int index) const { return m_entries.at(index).column; }

    // The columns, split as prepared rows are.
    static QList<QList<Track>> splitTracks(const QList<Track>& tracks, int columnCount);
    // The position in all tracks of a column's first track (its first occurrence); 0 when empty or not found.
    static int tracksStartIndex(const QList<Track>& tracks, const QList<Track>& column);

protected:
    QList<Row> buildRows() const override;
    int contentHeight() const override;

private:
    struct Entry {
        TrackRowView view;
        std::optional<AlbumTrackSlot> slot; // merged rows
        int column = 0;
        int line = 0;
    };

    void prepare();

    Inputs m_inputs;
    bool m_merged = false;
    int m_shownColumns = 1;
    QList<int> m_columnLengths;
    QList<Entry> m_entries;
};

} // namespace kavro
