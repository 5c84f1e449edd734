// The tag editor's state and flow without its widgets: one draft and one baseline per track of the
// session, the track under the carousel loaded from the library, what counts as unsaved, which
// message blocks a save, discarding and closing, the cover spread over an album, the field sections
// offered, and the save with its button feedback. One per open editor, owned by its sheet; main
// thread. Waits (the spinner's second, the close and reset delays) run on the injected scheduler.
#pragma once

#include <optional>
#include <QHash>
#include <QObject>
#include <QSet>

#include "KavroApp/MetadataTools/TrackMetadataEditorDraft.h"
#include "KavroApp/Model/MetadataModelState.h"
#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"

namespace kavro {

class LibraryModel;
class Scheduler;
class SettingsStore;

enum class SaveButtonFeedback { idle, saving, succeeded };

enum class MetadataEditorFieldSection { tags, credits, details, analysis, file, options };
QString toText(MetadataEditorFieldSection section);
// The picker's title: "Tags", "Credits", …
QString title(MetadataEditorFieldSection section);

class TrackMetadataEditorController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kAllowFileWritesKey = QStringLiteral("libraryMetadataAllowWritingTagsToFiles");
    static inline const QString kAuditSource = MetadataTypedValues::editorAuditSource.toString();
    static inline const QString kNoChangesMessage = QStringLiteral("No changes to save.");
    // A failed apply that left no message of its own (its tracks were being updated already).
    static inline const QString kSaveFailedMessage = QStringLiteral("Couldn\u2019t save the changes. Try again in a moment.");
    static constexpr double kMinimumSpinnerSeconds = 1.0;
    static constexpr double kCloseAfterSuccessSeconds = 0.55;
    static constexpr double kResetAfterSuccessSeconds = 1.4;

    // Builds the drafts lazily (a track's draft is made from the session's copy when first read) and
    // loads nothing yet: open() does.
    TrackMetadataEditorController(LibraryModel& model, MetadataEditorSession session, SettingsStore& settings,
                                  Scheduler& scheduler, QObject* parent = nullptr);

    const MetadataEditorSession& session() const noexcept { return m_session; }
    LibraryModel& model() const noexcept { return m_model; }
    // Loads the current track and, in an album session, every other track's baseline too, so a
    // cover spread over the album reaches tracks never shown.
    void open();

    // ---- Carousel and the current track ----
    int carouselIndex() const noexcept { return m_carouselIndex; }
    // Clamped into the session; a new index reloads the track there.
    void setCarouselIndex(int index);
    // The session's list read whole (it opened on the rows loaded): it replaces the session's,
    // keeping the drafts and the current track, which stands where the whole list puts it. A list
    // without the current track is ignored.
    void takeWholeList(const QList<Track>& tracks);
    std::optional<Track> currentStub() const;
    const std::optional<Track>& loadedTrack() const noexcept { return m_loadedTrack; }
    bool isLoadingTrack() const noexcept { return m_isLoadingTrack; }
    const std::optional<TrackAnalysisSnapshot>& loadedAnalysis() const noexcept { return m_loadedAnalysis; }
    const std::optional<Track>& lineageLinkedCopy() const noexcept { return m_lineageLinkedCopy; }
    const std::optional<Track>& lineageOrigin() const noexcept { return m_lineageOrigin; }

    // ---- Drafts ----
    // The draft of a session track (made from the session's copy until it was loaded).
    TrackMetadataEditorDraft draft(qint64 trackId) const;
    std::optional<TrackMetadataEditorDraft> currentDraft() const;
    // Stores the current track's draft; ignored while a save runs (the form is read-only then).
    void setCurrentDraft(const TrackMetadataEditorDraft& draft);
    // The current draft's cover edit, then spread over the album when that is asked for.
    void setCurrentArtworkEdit(const MetadataEditorArtworkEdit& edit);
    bool hasBaseline(qint64 trackId) const { return m_baselines.contains(trackId); }
    bool isChanged(qint64 trackId) const { return m_changedTrackIds.contains(trackId); }
    bool hasUnsavedChanges() const { return !m_changedTrackIds.isEmpty(); }
    int changedTrackCount() const { return int(m_changedTrackIds.size()); }
    // The first message of a changed draft that may not be saved: the input policy's, or a field
    // the library keeps a value for that was emptied.
    std::optional<QString> anyChangedDraftSaveBlockedMessage() const;
    // The draft's pending item: its diff against the baseline plus a new cover; none without baseline.
    std::optional<MetadataPatchItem> pendingItem(qint64 trackId) const;
    void discardAllUnsavedChanges();
    // Drops every unsaved edit and ends the session (the sheet closes on the model's change).
    void closeEditor();

    // ---- Cover over an album ----
    bool applyArtworkToAllAlbumTracks() const noexcept { return m_applyArtworkToAllAlbumTracks; }
    void setApplyArtworkToAllAlbumTracks(bool on);
    bool showsApplyToAlbumToggle() const;

    // ---- Sections and file writes ----
    bool allowFileWritePrefs() const;
    QList<MetadataEditorFieldSection> visibleFieldSections() const;
    MetadataEditorFieldSection fieldSection() const noexcept { return m_fieldSection; }
    void setFieldSection(MetadataEditorFieldSection section);
    bool writeTagsToAudioFiles() const noexcept { return m_writeTagsToAudioFiles; }
    void setWriteTagsToAudioFiles(bool on);
    // Of the tracks Save would store, those whose files take no tag writes (FLAC, Ogg): their
    // edits reach the library index only. When every one of them is such a file, Save writes no
    // file and asks for none.
    int indexOnlyChangedTrackCount() const;
    bool changedTracksAreIndexOnly() const { return hasUnsavedChanges() && indexOnlyChangedTrackCount() == changedTrackCount(); }
    // What the footer says of them before Save; empty when every changed file takes tag writes.
    QString indexOnlyFilesText() const;

    // ---- Save ----
    SaveButtonFeedback saveButtonFeedback() const noexcept { return m_saveButtonFeedback; }
    const std::optional<QString>& saveError() const noexcept { return m_saveError; }
    bool saveButtonDisabled() const;
    QString saveButtonHelp() const;
    // Saves every changed draft in one apply; a call while a save runs is ignored.
    void saveAllChanges();
    bool isSaving() const noexcept { return m_saveButtonFeedback == SaveButtonFeedback::saving; }

Q_SIGNALS:
    // The current track, its loading state, the analysis or the lineage changed.
    void trackChanged();
    // More of the list was read: the position and the pager change, the form stays as it is.
    void trackListExtended();
    // A draft's content changed (typing, a cover, a discard, a reload).
    void draftsChanged();
    // The feedback, the error line, the sections or the file-write choice changed.
    void chromeChanged();

private:
    void reloadCurrentTrack();
    void loadBaseline(const Track& fresh);
    void storeDraft(qint64 trackId, const TrackMetadataEditorDraft& draft);
    void refreshChanged(qint64 trackId);
    void propagateArtworkEdit(const MetadataEditorArtworkEdit& edit);
    void clampFieldSectionIfNeeded();
    void setSaveButtonFeedback(SaveButtonFeedback feedback);
    void setSaveError(const std::optional<QString>& error);
    void settingChanged(const QString& key);
    struct SaveEntry;
    void finishSave(bool success, const QList<SaveEntry>& entries, double startedAt);

    LibraryModel& m_model;
    MetadataEditorSession m_session; // its tracks change only through takeWholeList
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    int m_carouselIndex = 0;
    QHash<qint64, qsizetype> m_sessionTracks; // where in the session the last copy of each id is
    QHash<qint64, TrackMetadataEditorDraft> m_drafts; // only drafts read or written; others are from(session copy)
    QHash<qint64, Track> m_baselines;
    QSet<qint64> m_changedTrackIds; // kept up per draft write, so a keystroke looks at one draft
    std::optional<Track> m_loadedTrack;
    bool m_isLoadingTrack = false;
    std::optional<TrackAnalysisSnapshot> m_loadedAnalysis;
    std::optional<Track> m_lineageLinkedCopy;
    std::optional<Track> m_lineageOrigin;
    bool m_writeTagsToAudioFiles = false;
    SaveButtonFeedback m_saveButtonFeedback = SaveButtonFeedback::idle;
    std::optional<QString> m_saveError;
    MetadataEditorFieldSection m_fieldSection = MetadataEditorFieldSection::tags;
    bool m_applyArtworkToAllAlbumTracks = false;
    quint64 m_saveGeneration = 0;
};

} // namespace kavro
