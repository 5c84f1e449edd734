// One album of the genre list's albums column and the owner of its track loading: it shows what the
// model's caches hold at once, starts the model's prewarm when it comes on screen, fetches the
// tracks when nothing is cached, and hands the album, the tracks and the loading and resolved flags
// to its panel. The column tells it when it comes near the viewport and when it leaves; a block
// that leaves drops its fetch's result by generation (the model's cache still keeps it), and one
// that comes back finds the tracks there without fetching again. Once resolved it never fetches
// again. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Tags/GenreListAlbumPanel.h"

namespace kavro {

class GenreListAlbumBlock final : public QWidget {
    Q_OBJECT
public:
    GenreListAlbumBlock(GenreListAlbumPanelServices services, AlbumSummary album, QWidget* parent = nullptr);
    ~GenreListAlbumBlock() override;

    const AlbumSummary& album() const noexcept { return m_album; }
    // A new album key restarts the loading for that album.
    void setAlbum(const AlbumSummary& album);
    void setTokens(const ThemeTokens& tokens) { m_panel->setTokens(tokens); }

    // Coming on screen: cached tracks adopted, the prewarm scheduled, the load started.
    void appear();
    // Leaving it: a running fetch's result is dropped and the block is unresolved again unless it
    // had resolved.
    void disappear();
    bool isOnScreen() const noexcept { return m_onScreen; }

    // What the panel is handed now.
    QList<Track> displayTracks() const;
    bool panelTracksLoading() const;
    bool panelTracksResolved() const;
    bool isLoadingTracks() const noexcept { return m_isLoadingTracks; }
    GenreListAlbumPanel& panel() const noexcept { return *m_panel; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_panel->heightForWidth(width); }
    QSize sizeHint() const override { return m_panel->sizeHint(); }

Q_SIGNALS:
    // The panel's height for its width may have changed (tracks arrived, the area changed).
    void contentHeightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void adoptCachedTracksIfNeeded();
    void loadTracksForAlbumIfNeeded();
    void refreshPanel();

    GenreListAlbumPanelServices m_services;
    AlbumSummary m_album;
    QList<Track> m_tracks;
    bool m_isLoadingTracks = false;
    bool m_tracksResolved = false;
    bool m_onScreen = false;
    quint64 m_taskGeneration = 0; // bumped when the block leaves the screen or changes album
    GenreListAlbumPanel* m_panel;
};

} // namespace kavro
