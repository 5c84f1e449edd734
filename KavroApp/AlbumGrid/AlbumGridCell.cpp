#include "KavroApp/AlbumGrid/AlbumGridCell.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroTheme/ThemeTokens.h"

#include <QPainter>

namespace kavro {

AlbumGridCell::AlbumGridCell(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, QObject* parent)
    : QObject(parent), m_thumb(new AlbumArtworkThumb(loader, environment, {}, this))
{
    connect(m_thumb, &AlbumArtworkThumb::changed, this, &AlbumGridCell::changed);
}

AlbumGridCell::~AlbumGridCell() = default;

void AlbumGridCell::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    AlbumArtworkThumb::Inputs thumb = m_thumb->inputs();
    thumb.album = inputs.album;
    thumb.cornerRadius = 6;
    thumb.displaySize = inputs.tileSize;
    m_thumb->setInputs(thumb);
}

void AlbumGridCell::appear() { m_thumb->appear(); }
void AlbumGridCell::disappear() { m_thumb->disappear(); }

void AlbumGridCell::paint(QPainter& painter, const QPointF& topLeft, const ThemeTokens& tokens) const
{
    const double size = m_inputs.tileSize;
    m_thumb->paint(painter, QRectF(topLeft, QSizeF(size, size)), tokens);
    if (m_inputs.isSelected || m_inputs.isBulkSelected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(topLeft, QSizeF(size, size)).adjusted(1, 1, -1, -1), 6, 6);
        painter.restore();
    }
    const int x = qRound(topLeft.x());
    const int y = qRound(topLeft.y() + size + 6);
    const int width = qRound(size);
    AlbumGridCaptionText::paint(painter, x, y, width, m_inputs.presentation.titleLine,
                                AlbumGridCaptionText::Style::albumTitle, tokens.foreground);
    AlbumGridCaptionText::paint(painter, x, y + 17, width, m_inputs.presentation.artistLine,
                                AlbumGridCaptionText::Style::artist, tokens.muted);
}

AlbumGridCell::Hit AlbumGridCell::hitTest(const QPointF& local) const
{
    const double size = m_inputs.tileSize;
    if (local.x() < 0 || local.x() >= size || local.y() < 0)
        return Hit::none;
    if (local.y() < size)
        return Hit::artwork;
    if (local.y() >= size + 6 && local.y() < size + 22)
        return Hit::title;
    return Hit::none;
}

void AlbumGridCell::hoverMoved(const QPointF& local)
{
    const bool over = hitTest(local) == Hit::artwork;
    if (over && !m_hovered && m_actions.onPrefetchAlbum)
        m_actions.onPrefetchAlbum();
    m_hovered = over;
}

void AlbumGridCell::hoverLeft() { m_hovered = false; }

void AlbumGridCell::click(const QPointF& local, int clickCount)
{
    switch (hitTest(local)) {
    case Hit::artwork:
        if (clickCount >= 2) {
            if (m_actions.onArtworkDoubleTapUndoExpand)
                m_actions.onArtworkDoubleTapUndoExpand();
            if (m_actions.onArtworkDoubleTap)
                m_actions.onArtworkDoubleTap();
        } else if (m_actions.onArtworkTap) {
            m_actions.onArtworkTap();
        }
        break;
    case Hit::title:
        if (m_actions.onTitleTap)
            m_actions.onTitleTap();
        break;
    case Hit::none:
        break;
    }
}

} // namespace kavro
