// The "Compared tracks" strip of a duplicate finding in the metadata review: one card per copy, side
// by side, with its artwork, names, length and path, and a way to show the file. The strip reads
// the tracks itself, the first 24 of the finding. Widgets on the main thread.
#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"

class QHBoxLayout;
class QLabel;

namespace kavro {

class BrowseEnvironment;

class DuplicateTrackComparisonCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 272;

    DuplicateTrackComparisonCard(BrowseEnvironment& environment, const Track& track, QWidget* parent = nullptr);
    const Track& track() const noexcept { return m_track; }
    // "Artist · Album" and the length as the card shows them.
    static QString artistAndAlbum(const Track& track);
    // The path cut in its middle to what three lines of `lineWidth` hold.
    static QString clampedPath(const QString& path, const QFontMetrics& metrics, int lineWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Track m_track;
    QLabel* m_revealFailure;
};

class DuplicateComparisonStrip final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr qsizetype trackCap = 24;

    explicit DuplicateComparisonStrip(BrowseEnvironment& environment, QWidget* parent = nullptr);

    // Reloads only when the finding's id or its first 24 track ids differ from the last load's.
    void setFinding(const MetadataFinding& finding);
    const QList<Track>& resolved() const noexcept { return m_resolved; }
    QList<DuplicateTrackComparisonCard*> cards() const;

    static QList<qint64> cappedIds(const QList<qint64>& ids);
    // The finding's id, "|" and the capped ids joined by ",".
    static QString loadFingerprint(const MetadataFinding& finding);

private:
    void load(const QList<qint64>& ids);
    void showCards();

    BrowseEnvironment& m_environment;
    QString m_fingerprint;
    QList<Track> m_resolved;
    QHBoxLayout* m_row;
};

} // namespace kavro
