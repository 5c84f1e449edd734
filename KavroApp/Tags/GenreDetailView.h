// The page of one genre, the drill the router opens for a genre route: a back button to Genres over
// the album grid of the genre's albums, titled with the genre's name and its album count, whose Play
// and Shuffle act on the whole genre. The albums are read on a model worker each time the page comes
// on screen; a read started before the latest one never lands. The page owns only that list; the
// grid's sorting, search, selection and expansion are the grid's. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"

class QAbstractButton;
class QToolButton;

namespace kavro {

class AlbumGridView;
class BrowseDockPlaybackSync;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class LibraryModel;
class PlaybackEngine;
class Scheduler;
class SettingsStore;

class GenreDetailView final : public QWidget {
    Q_OBJECT
public:
    // Reads the genre's albums off the main thread; done runs on the main thread, only while
    // stillWanted() holds.
    using AlbumsRead = std::function<void(const QString& genre, std::function<bool()> stillWanted,
                                          std::function<void(const QList<AlbumSummary>&)> done)>;

    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        BrowseEnvironment* environment = nullptr; // theme, artwork, toolbar strip
        SettingsStore* settings = nullptr;        // the standard one when null
        Scheduler* scheduler = nullptr;           // the main one when null
        AlbumsRead readAlbums;                    // the model's worker read when empty
    };

    GenreDetailView(QString tagName, Services services, QWidget* parent = nullptr);
    ~GenreDetailView() override;

    // Puts the page into the factories for the genre drill.
    static void registerDrill(BrowseSurfaceFactories& factories);
    // "1 album", else the count and " albums" (also "0 albums").
    static QString albumCountSubtitle(qsizetype count);

    const QString& tagName() const noexcept { return m_tagName; }
    const QList<AlbumSummary>& drillAlbums() const noexcept { return m_drillAlbums; }
    // True from a read's start until its albums land.
    bool isLoading() const noexcept { return m_loading; }
    // Reads the genre's albums again; the list shown stays until the new one lands.
    void reloadDrillAlbums();

    // The genre's tracks as a queue; its endless shuffle.
    void play();
    void shuffle();

    AlbumGridView* grid() const noexcept { return m_grid; }
    QAbstractButton* backButton() const;
    bool ownsDockOffer() const;

Q_SIGNALS:
    void drillAlbumsLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyAlbums(const QList<AlbumSummary>& albums, double queryMs);
    void publishDockOffer();
    void applyTokens(const ThemeTokens& tokens);

    QString m_tagName;
    Services m_services;
    LibraryModel& m_model;
    QList<AlbumSummary> m_drillAlbums;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    ThemeTokens m_tokens;
    QToolButton* m_back = nullptr;
    AlbumGridView* m_grid = nullptr;
    std::unique_ptr<BrowseDockPlaybackSync> m_dock;
};

} // namespace kavro
