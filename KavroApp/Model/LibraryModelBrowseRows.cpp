// The optional sidebar rows: Songs, Artists, Genres, Composers and Favourites.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {
using BrowseRowAssign = bool (LibraryModel::*)(const bool&);
} // namespace

// Stores the flag (always, also when unchanged) and, when the row goes while its section is on the
// main surface, leaves for Home so the surface never shows a section the sidebar no longer has.
static void setBrowseRow(LibraryModel& model, SettingsStore& settings, BrowseRowAssign assign, const char16_t* key,
                         LibraryNavigation::Section section, bool show)
{
    (model.*assign)(show);
    settings.setBool(QString::fromUtf16(key), show);
    if (!show && model.navigation.section() == section)
        model.selectSection(LibraryNavigation::Section::home, false);
}

void LibraryModel::setShowSongsBrowseRow(bool show)
{
    setBrowseRow(*this, m_settings, &LibraryModel::assignShowSongsBrowseRow, u"showSongsBrowseRow", Section::songs, show);
}

void LibraryModel::setShowArtistsBrowseRow(bool show)
{
    setBrowseRow(*this, m_settings, &LibraryModel::assignShowArtistsBrowseRow, u"showArtistsBrowseRow", Section::artists, show);
}

void LibraryModel::setShowGenresBrowseRow(bool show)
{
    setBrowseRow(*this, m_settings, &LibraryModel::assignShowGenresBrowseRow, u"showGenresBrowseRow", Section::genres, show);
}

void LibraryModel::setShowComposersBrowseRow(bool show)
{
    setBrowseRow(*this, m_settings, &LibraryModel::assignShowComposersBrowseRow, u"showComposersBrowseRow", Section::composers,
                 show);
}

void LibraryModel::setShowFavouritesBrowseRow(bool show)
{
    setBrowseRow(*this, m_settings, &LibraryModel::assignShowFavouritesBrowseRow, u"showFavouritesBrowseRow",
                 Section::favourites, show);
}

} // namespace kavro
