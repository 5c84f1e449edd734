// Stand-in until the artwork views land: the artwork of one track, drawn here as the placeholder
// (border wash and a note). Main thread.
#pragma once

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

#include <optional>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace kavro {

enum class AlbumArtworkDisplayTier { gridAdaptive, fullOnly };

class TrackArtworkThumb final : public QWidget {
public:
    TrackArtworkThumb(BrowseEnvironment& environment, const Track& track, std::optional<AlbumSummary> artworkAlbumForCache,
                      double cornerRadius, bool showsResolvedPresenceBorder, bool tiePresenceGreenToMetadataApplySuccess,
                      AlbumArtworkDisplayTier displayTier, double displaySize, QWidget* parent = nullptr)
        : QWidget(parent), m_environment(environment), m_track(track), m_cornerRadius(cornerRadius)
    {
        Q_UNUSED(artworkAlbumForCache);
        Q_UNUSED(showsResolvedPresenceBorder);
        Q_UNUSED(tiePresenceGreenToMetadataApplySuccess);
        Q_UNUSED(displayTier);
        Q_UNUSED(displaySize);
    }

    const Track& track() const noexcept { return m_track; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.fillPath(shape, withOpacity(tokens.border, 0.5));
        const int side = std::max(8, height() / 3);
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           ThemeAssets::symbolPixmap(QStringLiteral("music.note"), side, tokens.muted, devicePixelRatioF()));
    }

private:
    BrowseEnvironment& m_environment;
    Track m_track;
    double m_cornerRadius;
};

} // namespace kavro
