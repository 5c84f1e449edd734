// The artwork of one track: the album thumbnail of the album that stands for it (the given album,
// else the album its artwork is stored under as the loader knows it, a compilation's headliner
// rather than the track's performer; the track's own artist and album until that is known, and the
// thumbnail follows once it is), always drawn as a centred square. The track's
// own file is offered first for extraction, and the presence border can follow the success of the
// track's metadata patch. Used by track rows and the now-playing bar. Main thread only.
#pragma once

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "LibraryCore/Model/Track.h"

#include <optional>
#include <QObject>

class QWidget;

namespace kavro {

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

    TrackArtworkThumb(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, Inputs inputs,
                      QObject* parent = nullptr);

    // A new track gets a fresh thumbnail rather than an updated one: the old thumb (if any) fades and
    // goes, and one for track (none without a track) appears, repainting `repaint` as artwork arrives.
    static TrackArtworkThumb* replace(TrackArtworkThumb* old, ArtworkBrowseLoader& loader,
                                      BrowseArtworkEnvironment& environment, const Track* track, double cornerRadius,
                                      double displaySize, QWidget* repaint, QObject* parent);

    // The album whose artwork is shown, and the album thumbnail's inputs (without a given album:
    // the one keyed by the track's own artist and album).
    static AlbumSummary artworkAlbum(const Inputs& inputs);
    static AlbumArtworkThumb::Inputs albumThumbInputs(const Inputs& inputs);
    // The centred square of rect the artwork fills.
    static QRectF squareRect(const QRectF& rect);

    const Inputs& inputs() const noexcept { return m_inputs; }
    void setInputs(Inputs inputs);
    void appear() { m_albumThumb.appear(); }
    void disappear() { m_albumThumb.disappear(); }
    AlbumArtworkThumb& albumThumb() noexcept { return m_albumThumb; }
    const AlbumArtworkThumb& albumThumb() const noexcept { return m_albumThumb; }

    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;

Q_SIGNALS:
    void changed();

private:
    // The inputs with the loader's stored album of the track where none was given.
    static Inputs withStoredAlbum(const ArtworkBrowseLoader& loader, Inputs inputs);
    void followStoredAlbum();

    Inputs m_inputs;
    ArtworkBrowseLoader& m_loader;
    AlbumArtworkThumb m_albumThumb;
};

} // namespace kavro
