// The inline expansion panel under the expanded album's row. AlbumExpandedPanel is the card itself:
// cover, title block and tracks, arranged by the width of one band of tiles (cover beside the
// title and a two-column list from 1000 pt of content, cover beside the title over one column
// from 640, everything stacked below that). It keeps no state beyond what it shows and answers
// every click inside it, margins included, so nothing reaches the grid behind it. The host,
// AlbumGridInlineExpansionPanel, feeds it from the model's panel state and the grid's summary of
// the album and tells the grid when its height changes. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QPointer>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumExpandedPanelPresentation.h"
#include "KavroApp/AlbumGrid/AlbumExpandedPanelTrackCallbacks.h"
#include "KavroApp/TrackList/AlbumGridInlineTrackListView.h"
#include "KavroApp/TrackList/TrackRowValues.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumExpandedPanelMetadataSection;
class AlbumExpandedPanelTracksSection;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class BrowsePanelAlbumArtwork;
class LibraryModel;
class PlaybackEngine;
class PlaybackFormatPreferencesStore;
class Scheduler;
class SettingsStore;

struct AlbumExpandedPanelServices {
    LibraryModel* model = nullptr;
    PlaybackEngine* engine = nullptr;             // optional: play, shuffle and pause do nothing without it
    ArtworkBrowseLoader* loader = nullptr;        // optional: the cover is the placeholder without it
    BrowseArtworkEnvironment* artwork = nullptr;  // with the loader
    Scheduler* scheduler = nullptr;
    SettingsStore* settings = nullptr;            // the Various Artists abbreviation setting
    PlaybackFormatPreferencesStore* formats = nullptr; // the shared store when none
};

class AlbumExpandedPanel final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString artist;
        QString album;
        QList<Track> tracks;
        bool tracksLoading = false;
        std::optional<AlbumSummary> browseAlbumSummary;
        double availableWidth = 0;
        QString release; // which release of the artist's title; "" for the only or the earliest one
    };

    explicit AlbumExpandedPanel(AlbumExpandedPanelServices services, QWidget* parent = nullptr);
    ~AlbumExpandedPanel() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const noexcept { return m_inputs; }
    void setTokens(const ThemeTokens& tokens);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What the panel derived on its last update.
    const AlbumExpandedPanelPresentation::Layout& layout() const noexcept { return m_layout; }
    const AlbumSummary& albumSummary() const noexcept { return m_summary; }
    const std::optional<AlbumTrackFormatPresentation>& formatPresentation() const noexcept { return m_presentation; }
    // The rows handed to the list: at most 64, split into the layout's columns.
    const QList<TrackListPreparedRows::Column>& preparedColumns() const noexcept { return m_preparedColumns; }
    // The inline list when it draws the rows (not the native table).
    AlbumGridInlineTrackListView* inlineTrackList() const noexcept { return m_inlineList; }
    // One copy per song, as the format preferences choose; what rows, shuffle and the cover play.
    const QList<Track>& resolvedQueue() const noexcept { return m_queue; }
    QString albumKey() const;
    // The album shown, its release included.
    ArtworkKey albumIdentity() const;
    const AlbumExpandedPanelTrackCallbacks& trackCallbacks() const noexcept { return m_callbacks; }

    BrowsePanelAlbumArtwork* artworkSection() const noexcept { return m_artwork; }
    AlbumExpandedPanelMetadataSection& metadataSection() const noexcept { return *m_metadata; }
    AlbumExpandedPanelTracksSection& tracksSection() const noexcept { return *m_tracks; }

    // Plays the resolved queue from the track; a track no longer in it plays nothing.
    void playTrack(const Track& track);
    void shuffle();

Q_SIGNALS:
    void contentHeightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();
    void refreshArtwork();
    void refreshTracks();
    QWidget* makeTrackList(QWidget* parent);
    AlbumGridInlineTrackListView::Inputs inlineListInputs() const;
    // Places the sections for the width; returns the panel's whole height (margins included).
    int arrange(int width, bool apply) const;
    AlbumExpandedPanelTrackCallbacks makeCallbacks();

    AlbumExpandedPanelServices m_services;
    Inputs m_inputs;
    ThemeTokens m_tokens;
    AlbumExpandedPanelPresentation::Layout m_layout;
    AlbumSummary m_summary;
    std::optional<AlbumTrackFormatPresentation> m_presentation;
    QList<TrackListPreparedRows::Column> m_preparedColumns;
    QPointer<AlbumGridInlineTrackListView> m_inlineList;
    QList<Track> m_queue;
    AlbumExpandedPanelTrackCallbacks m_callbacks;
    BrowsePanelAlbumArtwork* m_artwork = nullptr;
    AlbumExpandedPanelMetadataSection* m_metadata;
    AlbumExpandedPanelTracksSection* m_tracks;
};

class AlbumGridInlineExpansionPanel final : public QWidget {
    Q_OBJECT
public:
    // The grid's own summary of an album, if it shows that album.
    using SummaryLookup = std::function<std::optional<AlbumSummary>(const ArtworkKey& album)>;

    AlbumGridInlineExpansionPanel(AlbumExpandedPanelServices services, SummaryLookup summaries, QWidget* parent = nullptr);

    AlbumExpandedPanel& content() const { return *m_content; }
    // The row the panel sits under; the first time it shows under any row it tells appeared(row).
    void setAnchoredRowIndex(qint64 row);
    qint64 anchoredRowIndex() const noexcept { return m_row; }
    // The panel's height at a band width, margins included.
    int panelHeight(int width);
    void setTokens(const ThemeTokens& tokens) { m_content->setTokens(tokens); }

Q_SIGNALS:
    void appeared(qint64 row);
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh(double width);
    void reportAppearIfShown();
    void reportAppearNow();

    LibraryModel& m_model;
    SummaryLookup m_summaries;
    AlbumExpandedPanel* m_content;
    qint64 m_row = -1;
    bool m_hasLoggedMount = false;
    QString m_appearReportedKey; // the album whose appearance the support log has
    bool m_appearReportPosted = false;
};

} // namespace kavro
