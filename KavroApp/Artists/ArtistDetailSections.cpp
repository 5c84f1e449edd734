/*
 * Shows one titled group of albums as a single row of flat buttons. The constructor builds the
 * labels and an empty row once; setContent then updates the subtitle and, when the albums or the
 * width differ from the stored ones, the count and the buttons. The whole list stays in m_albums
 * while the row holds only the first albums that fit.
 */
#include "KavroApp/Artists/ArtistDetailSections.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "KavroTheme/ThemeStyles.h"

namespace kavro {

ArtistDetailAlbumSection::ArtistDetailAlbumSection(BrowseEnvironment* environment, QString title, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    m_count = new QLabel(this);
    m_count->setFont(ThemeStyles::font(TextStyle::Subheadline));
    header->addWidget(m_title);
    header->addWidget(m_count, 0, Qt::AlignBottom);
    header->addStretch(1);
    layout->addLayout(header);
    m_subtitle = new QLabel(this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(ThemeStyles::font(TextStyle::Subheadline));
    layout->addWidget(m_subtitle);
    m_row = new QWidget(this);
    new QHBoxLayout(m_row);
    m_row->layout()->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_row);
}

void ArtistDetailAlbumSection::setContent(const QList<AlbumSummary>& albums, std::optional<QString> subtitle,
                                          double availableWidth)
{
    // Set ahead of the early return, so a new subtitle shows even when albums and width are
    // unchanged.
    m_subtitle->setVisible(subtitle.has_value());
    m_subtitle->setText(subtitle.value_or(QString()));
    if (albums == m_albums && availableWidth == m_availableWidth)
        return;
    m_albums = albums;
    m_availableWidth = availableWidth;
    m_count->setText(QString::number(albums.size()));
    rebuildTiles();
}

QList<QWidget*> ArtistDetailAlbumSection::tiles() const
{
    return m_row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void ArtistDetailAlbumSection::rebuildTiles()
{
    for (QWidget* tile : tiles())
        delete tile;
    auto* row = static_cast<QHBoxLayout*>(m_row->layout());
    // Deleting a tile also drops its layout item, so what is left to take out here is the trailing
    // stretch of the previous run.
    while (row->count() > 0)
        delete row->takeAt(0);
    row->setSpacing(int(kSpacing));
    // n tiles take n * 128 + (n - 1) * 14, so one extra gap evens out the division: 852 gives 866
    // / 142, or 6 columns. A width too small for one tile still gets 1.
    const int columns = std::max(1, int((m_availableWidth + kSpacing) / (kMinimumTileSize + kSpacing)));
    for (const AlbumSummary& album : m_albums.mid(0, columns)) {
        auto* tile = new QPushButton(album.album, m_row);
        tile->setFlat(true);
        tile->setFixedWidth(int(kMinimumTileSize));
        tile->setCursor(Qt::PointingHandCursor);
        // The album is captured by value, so a click does not depend on m_albums; onOpenAlbum is
        // looked up at the click and may be set after the tiles exist.
        connect(tile, &QPushButton::clicked, this, [this, album] {
            if (onOpenAlbum)
                onOpenAlbum(album);
        });
        row->addWidget(tile);
    }
    row->addStretch(1);
}

} // namespace kavro
