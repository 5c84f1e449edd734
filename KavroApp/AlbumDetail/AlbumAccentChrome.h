// The album page's accent chrome: the page's theme tokens carry a colour taken from the album's
// artwork. The colour comes from the seed the model computed when the drill opened, from the
// extractor's memo, or from an extraction over the artwork bytes on a worker. Until the decision
// settles the accent roles go muted; a settled decision without colour leaves the base theme.
//
// A result is applied only when its task is still current: same album key, artwork revision and
// colour scheme, and the page still shown. A page switched to another album while an extraction
// runs therefore never takes the previous album's colour.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include "KavroTheme/ArtworkAccentExtractor.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

class QThreadPool;
class QWidget;

namespace kavro {

class ArtworkCache;
class LibraryRepository;

struct AlbumAccentRequest {
    QString artist;
    QString album;
    QString albumKey;
    ColorScheme scheme = ColorScheme::Light;
    // False when the page already holds a colour: the task then only makes sure the artwork is cached.
    bool extract = true;
    QString release; // which release of the artist's title; "" for the only or the earliest one
};

struct AlbumAccentResult {
    std::optional<QColor> colour;
    qsizetype bytes = 0; // artwork bytes handed to the extractor
    bool cacheHit = false; // the cache held the artwork; else it was ensured from the album's files
    double ensureMs = 0;
    double extractMs = 0;
};

// Runs off the main thread: finds the artwork bytes (filling the artwork cache from the album's
// files when they are missing) and extracts. Must not throw; no artwork gives no colour.
using AlbumAccentSource = std::function<QFuture<AlbumAccentResult>(const AlbumAccentRequest&)>;

namespace AlbumAccentChrome {

// An album page's cover work (the accent's read and extraction, the hero's load and blur) runs on
// these threads: on Qt's global pool it held the threads the window's painting hands its fills to
// and waits for.
QThreadPool& artworkPool();

// albumKey + "|" + revision + "|" + "light" or "dark".
QString taskKey(const QString& albumKey, qint64 artworkRevision, ColorScheme scheme);

// The extracted colour; else the seed when the seed key is this album's (the seed may be none and
// nothing else is tried then); else the extractor's memo.
std::optional<QColor> resolvedAccent(const std::optional<QColor>& extracted, const std::optional<QString>& seedKey,
                                     const std::optional<QColor>& seed, const QString& albumKey, ColorScheme scheme,
                                     const ArtworkAccentExtractor& extractor);

// Accent: the base with the derived artwork accent. Settled without colour: the base unchanged.
// Pending: the base with the muted pending chrome.
ThemeTokens chromeTheme(const ThemeTokens& base, const std::optional<QColor>& resolved, bool settled,
                        ColorScheme scheme);

// The app's source: the library's artwork cache and repository on the global thread pool. Without a
// cache every request gives no colour and 0 bytes.
AlbumAccentSource artworkSource(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryRepository> repository,
                                ArtworkAccentExtractor& extractor = ArtworkAccentExtractor::shared());

} // namespace AlbumAccentChrome

// The accent decision of one album page and its palette. Main thread. The page calls appear() and
// disappear() as it is shown and hidden, feeds the inputs through the setters, and either hands
// its widget to setTarget() (palette applied at once on every change, no animation) or reads
// chromeTheme() on chromeChanged().
class AlbumDetailAccentChrome final : public QObject {
    Q_OBJECT
public:
    explicit AlbumDetailAccentChrome(AlbumAccentSource source,
                                     ArtworkAccentExtractor& extractor = ArtworkAccentExtractor::shared(),
                                     QObject* parent = nullptr);

    // Another album resets the decision, like a new appearance.
    void setAlbum(const QString& artist, const QString& album, const QString& albumKey, const QString& release = {});
    // The model's seed for the album being opened (LibraryModel's albumDetailAccentSeed and its key).
    void setSeed(const std::optional<QString>& seedKey, const std::optional<QColor>& seed);
    void setArtworkRevision(qint64 revision);
    // Another scheme decides again (memo, then extraction) and drops the seed taken for the old one.
    void setColorScheme(ColorScheme scheme);
    void setBaseTheme(const ThemeTokens& base);
    // The widget whose palette carries the chrome (the page); may be null.
    void setTarget(QWidget* target);

    // Takes a known colour at once, then starts the task. Hiding drops the decision and any result
    // still on its way.
    void appear();
    void disappear();

    std::optional<QColor> resolvedAccent() const;
    ThemeTokens chromeTheme() const;
    bool isSettled() const { return m_settled; }
    bool isShown() const { return m_shown; }
    QString taskKey() const;

Q_SIGNALS:
    // The chrome theme changed (emitted only on a change).
    void chromeChanged();

private:
    void applyCachedAccentIfAvailable();
    void restartTask();
    void finishTask(const QString& key, quint64 generation, const AlbumAccentResult& result, double elapsedMs);
    void settle(const std::optional<QColor>& colour);
    void publish();

    AlbumAccentSource m_source;
    ArtworkAccentExtractor& m_extractor;
    QPointer<QWidget> m_target;
    QString m_artist;
    QString m_album;
    QString m_release;
    QString m_albumKey;
    std::optional<QString> m_seedKey;
    std::optional<QColor> m_seed;
    qint64 m_revision = 0;
    ColorScheme m_scheme = ColorScheme::Light;
    ThemeTokens m_base;
    std::optional<QColor> m_extracted;
    bool m_settled = false;
    bool m_shown = false;
    std::optional<ThemeTokens> m_published; // what the target and observers last got
    ColorScheme m_publishedScheme = ColorScheme::Light;
    QPointer<QWidget> m_publishedTarget;
    quint64 m_generation = 0; // bumped by every start and stop of the task; older results are stale
};

} // namespace kavro
