// The metadata review's page about one finding: what kind of problem it is and how risky its fix
// is, the album and tracks it concerns, the fix as before/after cards (or its explanation), the
// copies of a duplicate side by side, a retry for missing artwork, and the buttons that apply the
// finding to the library (and the files) or keep the user's genre spelling. The panel keeps only
// the finding's tracks, read from the repository on the main thread once per finding and set of
// ids; every change goes through the model. Widgets on the main thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class DuplicateComparisonStrip;
class LibraryModel;
class MetadataPatchActionBanner;
class MetadataReviewDetailSection;
class MetadataReviewPatchPreviewCard;
class ThemeController;

class MetadataReviewFindingDetailPanel final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr qsizetype previewPatchCap = 12;

    explicit MetadataReviewFindingDetailPanel(BrowseEnvironment& environment, QWidget* parent = nullptr);
    ~MetadataReviewFindingDetailPanel() override;

    // The finding shown (none: an empty page). Its tracks are read again only when its id or its
    // set of track ids changed.
    void setFinding(const std::optional<MetadataFinding>& finding);
    const std::optional<MetadataFinding>& finding() const noexcept { return m_finding; }
    // Whether tag writes into audio files are allowed: the window passes the setting's value.
    void setAllowFileWrite(bool allow);
    bool allowFileWrite() const noexcept { return m_allowFileWrite; }

    // ---- Derived from the finding ----
    static bool isDuplicateKind(MetadataFindingKind kind) noexcept;
    // The suggested patches that change something, in order; the first 12 of them.
    static QList<MetadataPatchItem> materialPatches(const MetadataFinding& finding);
    static QList<MetadataPatchItem> previewPatches(const MetadataFinding& finding);
    // The affected ids and every patch's track id, each once, ascending.
    static QList<qint64> distinctTrackIds(const MetadataFinding& finding);
    // The id, "|" and distinctTrackIds joined by ",": "abc|3,7".
    static QString loadFingerprint(const MetadataFinding& finding);
    // The detail cut at every kind of line break, each piece trimmed, blank ones dropped.
    static QStringList detailLines(const QString& detail);
    // "1 track", "7 tracks"; "1 patch", "3 patches".
    static QString trackCountText(qsizetype tracks);
    static QString patchCountText(qsizetype patches);

    // The track heading the page: the first material patch's, else the first affected one's,
    // when loaded.
    std::optional<Track> heroTrack() const;
    const QHash<qint64, Track>& tracksById() const noexcept { return m_tracksById; }
    // How many repository reads the panel made (one per new fingerprint with ids).
    int trackLoadCount() const noexcept { return m_trackLoadCount; }

    // ---- The page as shown ----
    QList<MetadataReviewDetailSection*> sections() const;
    MetadataReviewDetailSection* section(const QString& title) const;
    QList<MetadataReviewPatchPreviewCard*> previewCards() const;
    DuplicateComparisonStrip* duplicateStrip() const noexcept { return m_strip; }
    MetadataPatchActionBanner* banner() const noexcept { return m_banner; }
    QWidget* page() const noexcept { return m_page; }

private:
    void loadTracks();
    void rebuildPage();
    void requestRebuild();
    void refreshEnabledStates();
    void placeStripOffPage();
    QWidget* buildHero(QWidget* parent);
    QWidget* buildDuplicateSection(QWidget* parent);
    QWidget* buildSuggestedFixesSection(QWidget* parent);
    QWidget* buildExplanationSection(QWidget* parent);
    QWidget* buildArtworkRetrySection(const QString& artist, const QString& album, const QList<qint64>& trackIds, QWidget* parent);
    QWidget* buildActionsSection(QWidget* parent);
    // A click's handler runs while its button lives: a rebuild it causes waits for the next turn.
    template <typename Action> void runAction(Action action);

    BrowseEnvironment& m_environment;
    LibraryModel& m_model;
    ThemeController& m_theme;
    std::optional<MetadataFinding> m_finding;
    bool m_allowFileWrite = false;
    QString m_fingerprint;
    QHash<qint64, Track> m_tracksById;
    int m_trackLoadCount = 0;
    int m_actionDepth = 0;
    bool m_rebuildPending = false;

    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QWidget* m_page = nullptr;
    MetadataPatchActionBanner* m_banner = nullptr;
    DuplicateComparisonStrip* m_strip;
    QList<QPointer<QPushButton>> m_scanGatedButtons;
    QPointer<QPushButton> m_applyButton;
    QPointer<QPushButton> m_applyWithFilesButton;
};

} // namespace kavro
