// INTERIM stand-in: a placeholder square.
#include "KavroApp/Artwork/TrackArtworkThumb.h"

#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

TrackArtworkThumb::TrackArtworkThumb(ArtworkBrowseLoader&, BrowseArtworkEnvironment&, Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

QRectF TrackArtworkThumb::squareRect(const QRectF& rect)
{
    const double side = qMin(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

void TrackArtworkThumb::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    Q_EMIT changed();
}

void TrackArtworkThumb::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    QPainterPath path;
    path.addRoundedRect(squareRect(rect), m_inputs.cornerRadius, m_inputs.cornerRadius);
    QColor fill = tokens.muted;
    fill.setAlphaF(0.25);
    painter.fillPath(path, fill);
}

} // namespace kavro
