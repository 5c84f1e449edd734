/*
 * Makes the artwork loader, the chrome artwork environment and the toolbar host on first request
 * and keeps them for later calls, and feeds surfaces the theme's tokens and the skeleton flag.
 */
#include "KavroApp/Browse/BrowseEnvironment.h"

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"

namespace kavro {

ArtworkBrowseLoader& BrowseEnvironment::artworkLoader()
{
    if (!m_artworkLoader) {
        // The connection below is made in this first-use branch too; made on every call, it would
        // post one change per earlier call for a single new revision.
        m_artworkLoader = new ArtworkBrowseLoader(ArtworkCacheBrowseSource::libraryOf(m_model), nullptr, nullptr, this);
        // A warm-up that cached new covers: tiles drop what they show and load again.
        connect(&m_model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, this,
                [] { ArtworkBrowseLoader::postArtworkRevisionDidChange(); });
    }
    return *m_artworkLoader;
}

BrowseArtworkEnvironment& BrowseEnvironment::chromeArtwork()
{
    if (!m_chromeArtwork)
        m_chromeArtwork = new BrowseArtworkEnvironment(this);
    return *m_chromeArtwork;
}

BrowseToolbarHost& BrowseEnvironment::toolbar()
{
    if (!m_toolbar)
        m_toolbar = new BrowseToolbarHost(m_model, m_theme, this);
    return *m_toolbar;
}

void BrowseEnvironment::followThemeAndSkeletons(QObject* surface, std::function<void(const ThemeTokens&)> setTokens,
                                                std::function<void(bool)> setForceSkeleton)
{
    // The setters run once before connecting, because the signals report later changes and would
    // leave a new surface without a starting value. Qt drops both connections when surface, their
    // context object, is destroyed, so the setters may refer to it.
    setTokens(m_theme.tokens());
    connect(&m_theme, &ThemeController::tokensChanged, surface,
            [setTokens](const ThemeTokens& tokens) { setTokens(tokens); });
    setForceSkeleton(forceBrowseSkeletons());
    connect(this, &BrowseEnvironment::forceBrowseSkeletonsChanged, surface,
            [this, setForceSkeleton] { setForceSkeleton(forceBrowseSkeletons()); });
}

} // namespace kavro
