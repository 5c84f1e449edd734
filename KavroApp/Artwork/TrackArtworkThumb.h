// INTERIM stand-in for the track artwork thumbnail: the declarations track rows call, drawing a
// plain placeholder square. Replaced by the real thumbnail at merge.
#pragma once

#include <optional>
#include <QObject>
#include <QRectF>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

class QPainter;

namespace kavro {

class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
struct ThemeTokens;

enum class AlbumArtworkDisplayTier { fullOnly, browsePreviewFirst };

class TrackArtworkThumb final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        Track track;
        std::optional<AlbumSummary> artworkAlbumForCache;
        double cornerRadius = 0;
        bool showsResolvedPresenceBorder = false;
        bool tiePresenceGreenToMetadataApplySuccess = false;
        AlbumArtworkDisplayTier displayTier = AlbumArtworkDisplayTier::fullOnly;
        double displaySize = 0;
    };

    TrackArtworkThumb(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, Inputs inputs, QObject* parent = nullptr);

    static QRectF squareRect(const QRectF& rect);
    const Inputs& inputs() const noexcept { return m_inputs; }
    void setInputs(Inputs inputs);
    void appear() {}
    void disappear() {}
    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;

Q_SIGNALS:
    void changed();

private:
    Inputs m_inputs;
};

} // namespace kavro
