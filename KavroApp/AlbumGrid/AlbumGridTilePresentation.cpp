#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"

#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "LibraryCore/Support/Text.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace kavro {

AlbumGridTilePresentation AlbumGridTilePresentation::build(const AlbumSummary& summary, bool abbreviateVariousArtists)
{
    namespace VA = VariousArtistsAlbumFormatting;
    const QList<Track> none;
    QString artistLine = VA::enrichedBrowseArtistLine(
        summary.artist, summary.representativeCompiledBy ? summary.representativeCompiledBy : VA::representativeCompiledBy(none),
        summary.representativeAlbumArtist ? summary.representativeAlbumArtist : VA::representativeAlbumArtist(none));
    if (abbreviateVariousArtists)
        artistLine = VA::abbreviateVariousArtistsLabel(artistLine);

    AlbumGridTilePresentation presentation;
    presentation.albumKey = summary.albumKey;
    presentation.titleLine = summary.album;
    presentation.genreLine = Text::trimmedNonEmpty(summary.representativeGenre);
    presentation.accessibilityLabel = summary.album + QStringLiteral(", ") + artistLine;
    if (presentation.genreLine)
        presentation.accessibilityLabel += QStringLiteral(", ") + *presentation.genreLine;
    presentation.artistLine = std::move(artistLine);
    return presentation;
}

QHash<QString, AlbumGridTilePresentation> AlbumGridTilePresentation::buildMap(const QList<AlbumSummary>& albums,
                                                                              bool abbreviateVariousArtists)
{
    QHash<QString, AlbumGridTilePresentation> map;
    map.reserve(albums.size());
    for (const AlbumSummary& album : albums)
        map.insert(album.albumKey, build(album, abbreviateVariousArtists));
    return map;
}

namespace AlbumGridCaptionText {

QFont font(Style style)
{
    QFont font;
    switch (style) {
    case Style::albumTitle:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case Style::artist:
        font.setPixelSize(11);
        break;
    case Style::genreCaption:
        font.setPixelSize(10);
        break;
    }
    return font;
}

int lineHeight(Style style)
{
    switch (style) {
    case Style::albumTitle:
        return 16;
    case Style::artist:
        return 14;
    case Style::genreCaption:
        return 13;
    }
    return 0;
}

QString elided(const QString& text, int width, Style style)
{
    return QFontMetrics(font(style)).elidedText(text, Qt::ElideRight, width);
}

void paint(QPainter& painter, int x, int y, int width, const QString& text, Style style, const QColor& color)
{
    painter.save();
    painter.setFont(font(style));
    painter.setPen(color);
    const QRect frame(x, y, width, lineHeight(style));
    painter.drawText(frame, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, width));
    painter.restore();
}

} // namespace AlbumGridCaptionText

} // namespace kavro
