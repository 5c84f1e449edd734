// A track's album artwork in a square of its own size, as the metadata windows show it beside a
// track (the duplicate cards, the review and preview sheets): the album the browse surfaces file
// the track under, the presence border, the placeholder's spoken state. Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include "KavroApp/Artwork/TrackArtworkThumb.h"

namespace kavro {

class BrowseEnvironment;

class MetadataTrackArtworkView final : public QWidget {
    Q_OBJECT

public:
    // A side of `side` points; the border follows the track's apply success when asked.
    MetadataTrackArtworkView(BrowseEnvironment& environment, const Track& track, double side, double cornerRadius,
                             bool tiePresenceGreenToMetadataApplySuccess, QWidget* parent = nullptr);

    const TrackArtworkThumb& thumb() const { return *m_thumb; }
    // The ring that tells whether artwork was found; on unless switched off.
    void setShowsPresenceBorder(bool shows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    QPointer<TrackArtworkThumb> m_thumb;
};

} // namespace kavro
