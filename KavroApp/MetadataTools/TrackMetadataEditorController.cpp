/*
 * Holds the unsaved edits of a metadata editing session and saves them as patches. Each track id
 * has a baseline, the track as last read from the repository, and a draft, the edited form; their
 * difference decides whether the id is in the changed set. Drafts therefore go in through
 * storeDraft, which refreshes that set. A save snapshots the changed tracks, hands the patches to
 * the model, then updates the browse covers, and at last reads the tracks again as new baselines.
 * open() must follow construction, since the constructor loads no baseline.
 */
#include "KavroApp/MetadataTools/TrackMetadataEditorController.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/TagFacetFields.h"

#include <QPointer>

namespace kavro {

QString toText(MetadataEditorFieldSection section)
{
    switch (section) {
    case MetadataEditorFieldSection::tags: return QStringLiteral("tags");
    case MetadataEditorFieldSection::credits: return QStringLiteral("credits");
    case MetadataEditorFieldSection::details: return QStringLiteral("details");
    case MetadataEditorFieldSection::analysis: return QStringLiteral("analysis");
    case MetadataEditorFieldSection::file: return QStringLiteral("file");
    case MetadataEditorFieldSection::options: return QStringLiteral("options");
    }
    return {};
}

// The name from toText with its first letter raised: "tags" gives "Tags".
QString title(MetadataEditorFieldSection section)
{
    QString text = toText(section);
    text[0] = text[0].toUpper();
    return text;
}

// One track of a running save, copied when the save starts, so the later cover step works with the
// values that were sent and not with whatever the maps hold by then.
struct TrackMetadataEditorController::SaveEntry {
    qint64 trackId = 0;
    Track baseline;
    TrackMetadataEditorDraft draft;
};

TrackMetadataEditorController::TrackMetadataEditorController(LibraryModel& model, MetadataEditorSession session,
                                                             SettingsStore& settings, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_session(std::move(session))
    , m_settings(settings)
    , m_scheduler(scheduler)
{
    const int count = int(m_session.tracks.size());
    // Keeps the index inside the list: with 3 tracks a start of 5 becomes 2 and -1 becomes 0. An
    // empty session uses 0, and currentStub then finds no track.
    m_carouselIndex = count == 0 ? 0 : std::clamp(m_session.initialIndex, 0, count - 1);
    // Repeated ids share one draft, made from the last copy. By position, not a copy of each
    // track: a session of a whole Songs list holds every row of the library.
    m_sessionTracks.reserve(count);
    // A later insert replaces an earlier one: the ids 7, 9, 7 leave 7 at position 2 and 9 at
    // position 1.
    for (qsizetype i = 0; i < count; ++i)
        m_sessionTracks.insert(m_session.tracks.at(i).id, i);
    m_writeTagsToAudioFiles = allowFileWritePrefs();
    // An album session starts with cover spreading on, so a cover chosen for one track goes to the
    // rest until this is switched off.
    m_applyArtworkToAllAlbumTracks = m_session.scope == MetadataEditorScope::album;
    connect(&m_settings, &SettingsStore::valueChanged, this, &TrackMetadataEditorController::settingChanged);
}

void TrackMetadataEditorController::open()
{
    // Read again because the setting may have changed since construction.
    m_writeTagsToAudioFiles = allowFileWritePrefs();
    clampFieldSectionIfNeeded();
    const std::shared_ptr<LibraryRepository> repository = m_model.repository();
    // A track without a baseline never counts as changed, so a cover spread over the album would
    // be left out of the save for tracks the carousel had not reached. Loading them all up front
    // prevents that.
    if (repository && m_session.scope == MetadataEditorScope::album) {
        const std::optional<Track> current = currentStub();
        for (const Track& track : m_session.tracks) {
            // The current track is left to reloadCurrentTrack below, which reads it with its
            // lineage and analysis.
            if ((current && track.id == current->id) || m_baselines.contains(track.id))
                continue;
            try {
                loadBaseline(repository->fetchTrack(track.id));
            } catch (const std::exception&) {
                // That track loads (and reports) when the carousel reaches it.
            }
        }
    }
    reloadCurrentTrack();
}

// ---- Carousel and loading ----

std::optional<Track> TrackMetadataEditorController::currentStub() const
{
    // Also covers the empty session, where index 0 is already past the end.
    if (m_carouselIndex < 0 || m_carouselIndex >= m_session.tracks.size())
        return std::nullopt;
    return m_session.tracks.at(m_carouselIndex);
}

void TrackMetadataEditorController::setCarouselIndex(int index)
{
    const int count = int(m_session.tracks.size());
    index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    // Landing on the same track reloads nothing and leaves the save button's state alone.
    if (index == m_carouselIndex)
        return;
    m_carouselIndex = index;
    setSaveButtonFeedback(SaveButtonFeedback::idle);
    // The draft of the track just left stays in the map, so its edits are there on return and
    // count in a save.
    reloadCurrentTrack();
}

// Swaps the session's tracks for a longer list without disturbing the editing: the current track
// keeps its place by id, and drafts and baselines, being keyed by id, stay valid. With track 9
// open, the list 4, 9, 12 moves the carousel to index 1.
void TrackMetadataEditorController::takeWholeList(const QList<Track>& tracks)
{
    // Qt lists share their buffer until written to, so the same data pointer and size mean the
    // same list, without comparing rows.
    if (tracks.constData() == m_session.tracks.constData() && tracks.size() == m_session.tracks.size())
        return; // the session written again as it was
    const std::optional<Track> current = currentStub();
    if (!current)
        return;
    const auto found = std::find_if(tracks.cbegin(), tracks.cend(), [&](const Track& t) { return t.id == current->id; });
    // A list that lacks the current track is refused, as the carousel would otherwise jump to
    // another track under the open form.
    if (found == tracks.cend())
        return;
    m_session.tracks = tracks;
    m_carouselIndex = int(found - tracks.cbegin());
    m_sessionTracks.clear();
    m_sessionTracks.reserve(tracks.size());
    // Positions into the old list are worthless now, so the map is built anew; for repeated ids
    // the last position wins, as in the constructor.
    for (qsizetype i = 0; i < tracks.size(); ++i)
        m_sessionTracks.insert(tracks.at(i).id, i);
    Q_EMIT trackListExtended();
}

// Takes a freshly read track as the baseline. A draft that already had a baseline is kept, so
// unsaved edits survive going back and forth in the carousel.
void TrackMetadataEditorController::loadBaseline(const Track& fresh)
{
    const bool hadBaseline = m_baselines.contains(fresh.id);
    m_baselines.insert(fresh.id, fresh);
    // A draft stored before any baseline was made from the session's copy of the track, which may
    // hold little more than an id. It is rebuilt from the full row.
    if (!hadBaseline || !m_drafts.contains(fresh.id)) {
        // A cover already spread over the album stays in the fresh draft.
        const MetadataEditorArtworkEdit kept = draft(fresh.id).artworkEdit;
        TrackMetadataEditorDraft rebuilt = TrackMetadataEditorDraft::from(fresh);
        rebuilt.artworkEdit = kept;
        m_drafts.insert(fresh.id, rebuilt);
    }
    // Needed even when the draft was kept: the baseline beneath it may have changed, and with it
    // the difference.
    refreshChanged(fresh.id);
}

// Reads the current track anew with its lineage and analysis, and emits trackChanged on each way
// out, so views also learn of an empty or failed load.
void TrackMetadataEditorController::reloadCurrentTrack()
{
    const std::optional<Track> stub = currentStub();
    // Cleared first, so an early return cannot leave the previous track's details beside the new
    // one.
    m_loadedAnalysis.reset();
    m_lineageLinkedCopy.reset();
    m_lineageOrigin.reset();
    if (!stub) {
        m_loadedTrack.reset();
        Q_EMIT trackChanged();
        return;
    }
    const std::shared_ptr<LibraryRepository> repository = m_model.repository();
    // Without a repository the session's own copy is shown, and no baseline is made from it.
    if (!repository) {
        m_loadedTrack = stub;
        Q_EMIT trackChanged();
        return;
    }
    m_isLoadingTrack = true;
    setSaveError(std::nullopt);
    Track fresh;
    try {
        fresh = repository->fetchTrack(stub->id);
    } catch (const std::exception& error) {
        // A row of a whole list holds only its id: no form of blank fields for it.
        m_loadedTrack = stub->path.isEmpty() ? std::nullopt : stub;
        m_isLoadingTrack = false;
        setSaveError(LibraryErrorDescription::userMessage(error));
        Q_EMIT trackChanged();
        return;
    }
    m_loadedTrack = fresh;
    const auto readLineage = [&](qint64 id) -> std::optional<Track> {
        try {
            return repository->fetchTrack(id);
        } catch (const std::exception&) {
            return std::nullopt; // the lineage block stays empty
        }
    };
    // The linked copy goes first: when a track has both ids, the origin is not read.
    if (fresh.linkedKavroCopyTrackId)
        m_lineageLinkedCopy = readLineage(*fresh.linkedKavroCopyTrackId);
    else if (fresh.originTrackId)
        m_lineageOrigin = readLineage(*fresh.originTrackId);
    // The baseline once the track read: a failing analysis read keeps the tags savable.
    loadBaseline(fresh);
    try {
        const std::optional<TrackAnalysisRecord> record = repository->database().dbWriter->read(
            [id = fresh.id](Connection& db) { return TrackAnalysisRecord::fetchOne(db, id); });
        // A track with no record gets an empty snapshot, while a failed read leaves the analysis
        // unset; the two cases stay distinguishable.
        m_loadedAnalysis = record ? TrackAnalysisSnapshot::fromRecord(*record) : TrackAnalysisSnapshot{};
    } catch (const std::exception& error) {
        setSaveError(LibraryErrorDescription::userMessage(error));
    }
    // Reset before the signals, so a slot that asks saveButtonDisabled sees the finished load.
    m_isLoadingTrack = false;
    Q_EMIT trackChanged();
    Q_EMIT draftsChanged();
}

// ---- Drafts ----

TrackMetadataEditorDraft TrackMetadataEditorController::draft(qint64 trackId) const
{
    // An edited or loaded track has a stored draft. Otherwise one is made on the fly and not
    // stored, so merely asking changes nothing.
    if (const auto found = m_drafts.constFind(trackId); found != m_drafts.cend())
        return *found;
    // An id outside the session yields the draft of a default track.
    const auto copy = m_sessionTracks.constFind(trackId);
    return TrackMetadataEditorDraft::from(copy != m_sessionTracks.cend() ? m_session.tracks.at(*copy) : Track());
}

std::optional<TrackMetadataEditorDraft> TrackMetadataEditorController::currentDraft() const
{
    const std::optional<Track> stub = currentStub();
    if (!stub)
        return std::nullopt;
    return draft(stub->id);
}

void TrackMetadataEditorController::storeDraft(qint64 trackId, const TrackMetadataEditorDraft& value)
{
    m_drafts.insert(trackId, value);
    refreshChanged(trackId);
}

void TrackMetadataEditorController::setCurrentDraft(const TrackMetadataEditorDraft& value)
{
    const std::optional<Track> stub = currentStub();
    // A form may still deliver an edit for the track it showed before; the id check keeps it from
    // landing on the current one. Edits during a save are dropped.
    if (!stub || isSaving() || value.trackId != stub->id)
        return;
    // The contains test matters because value() returns a default draft for a missing id, which
    // could equal the new one and be taken as already stored.
    if (m_drafts.value(stub->id) == value && m_drafts.contains(stub->id))
        return;
    storeDraft(stub->id, value);
    Q_EMIT draftsChanged();
}

void TrackMetadataEditorController::setCurrentArtworkEdit(const MetadataEditorArtworkEdit& edit)
{
    std::optional<TrackMetadataEditorDraft> current = currentDraft();
    if (!current || isSaving())
        return;
    current->artworkEdit = edit;
    storeDraft(current->trackId, *current);
    // Runs after the current draft is stored; draftsChanged then follows once for the whole album
    // rather than once per track.
    propagateArtworkEdit(edit);
    Q_EMIT draftsChanged();
}

void TrackMetadataEditorController::propagateArtworkEdit(const MetadataEditorArtworkEdit& edit)
{
    if (m_session.scope != MetadataEditorScope::album || !m_applyArtworkToAllAlbumTracks)
        return;
    for (const Track& track : m_session.tracks) {
        // Works on the track's own draft and replaces just the cover, so other edited fields stay.
        // A cover picked earlier for a single track is overwritten.
        TrackMetadataEditorDraft copy = draft(track.id);
        copy.artworkEdit = edit;
        storeDraft(track.id, copy);
    }
}

std::optional<MetadataPatchItem> TrackMetadataEditorController::pendingItem(qint64 trackId) const
{
    const auto baseline = m_baselines.constFind(trackId);
    // With no baseline there is nothing to compare the draft with, so such a track yields no
    // patch.
    if (baseline == m_baselines.cend())
        return std::nullopt;
    const TrackMetadataEditorDraft value = draft(trackId);
    std::optional<MetadataPatchItem> item = value.metadataPatchItemDiff(*baseline);
    // A replacement cover travels in the patch, so an item is created for it even when no tag
    // differs. A removed cover adds nothing here; refreshChanged and saveAllChanges look for it
    // separately.
    if (value.artworkEdit.kind == MetadataEditorArtworkEdit::Kind::replace) {
        if (!item)
            item = MetadataPatchItem{trackId, {}, std::nullopt};
        item->patch.embeddedCoverArtReplacementJPEG = value.artworkEdit.jpeg;
        if (item->materiallyEmpty())
            return std::nullopt;
    }
    return item;
}

void TrackMetadataEditorController::refreshChanged(qint64 trackId)
{
    // The artwork is tested on its own because a cover removal gives no pending item, yet has to
    // count as a change.
    const bool changed = m_baselines.contains(trackId) && (!draft(trackId).artworkEdit.isUnchanged() || pendingItem(trackId));
    if (changed)
        m_changedTrackIds.insert(trackId);
    else
        m_changedTrackIds.remove(trackId);
    // A new edit after a save clears the success mark at once.
    if (changed && m_saveButtonFeedback == SaveButtonFeedback::succeeded)
        setSaveButtonFeedback(SaveButtonFeedback::idle);
}

std::optional<QString> TrackMetadataEditorController::anyChangedDraftSaveBlockedMessage() const
{
    // The set has no fixed order, so with several blocked tracks either one's message may come
    // first. Within a track, invalid input is reported before cleared fields.
    for (const qint64 id : m_changedTrackIds) {
        const TrackMetadataEditorDraft value = draft(id);
        const QStringList messages = TrackMetadataEditorInputPolicy::validationErrors(value.validationTexts());
        if (!messages.isEmpty())
            return messages.constFirst();
        const QStringList cleared = value.clearedFieldMessages(m_baselines.value(id));
        if (!cleared.isEmpty())
            return cleared.constFirst();
    }
    return std::nullopt;
}

void TrackMetadataEditorController::discardAllUnsavedChanges()
{
    // storeDraft writes to the drafts and the changed set but not to the baselines, so the
    // iterator stays valid.
    for (auto baseline = m_baselines.cbegin(); baseline != m_baselines.cend(); ++baseline)
        storeDraft(baseline.key(), TrackMetadataEditorDraft::from(*baseline));
    setSaveError(std::nullopt);
    Q_EMIT draftsChanged();
}

void TrackMetadataEditorController::closeEditor()
{
    // The drafts go back to their baselines before the session is released, so no changed track
    // remains in this controller.
    if (hasUnsavedChanges())
        discardAllUnsavedChanges();
    // Only this editor's own session: a newer one opened meanwhile stays.
    if (const auto& held = m_model.metadataEditorSession(); held && held->id == m_session.id)
        m_model.setMetadataEditorSession(std::nullopt);
}

// ---- Cover over an album ----

void TrackMetadataEditorController::setApplyArtworkToAllAlbumTracks(bool on)
{
    if (on == m_applyArtworkToAllAlbumTracks)
        return;
    m_applyArtworkToAllAlbumTracks = on;
    // Switching on spreads the cover edit made beforehand. An unchanged cover is not spread, as
    // that would undo edits on the other tracks. Switching off leaves covers already spread in
    // place.
    if (on && m_session.scope == MetadataEditorScope::album)
        if (const std::optional<TrackMetadataEditorDraft> current = currentDraft(); current && !current->artworkEdit.isUnchanged())
            propagateArtworkEdit(current->artworkEdit);
    Q_EMIT draftsChanged();
}

bool TrackMetadataEditorController::showsApplyToAlbumToggle() const
{
    return m_session.scope == MetadataEditorScope::album && m_session.tracks.size() > 1;
}

// ---- Sections and file writes ----

bool TrackMetadataEditorController::allowFileWritePrefs() const
{
    return m_settings.boolValue(kAllowFileWritesKey).value_or(false);
}

QList<MetadataEditorFieldSection> TrackMetadataEditorController::visibleFieldSections() const
{
    using S = MetadataEditorFieldSection;
    QList<S> sections{S::tags, S::credits, S::details, S::analysis, S::file};
    // The options section exists just while the setting allows file writes; this is why the chosen
    // section has to be clamped when the setting changes.
    if (allowFileWritePrefs())
        sections.append(S::options);
    return sections;
}

void TrackMetadataEditorController::setFieldSection(MetadataEditorFieldSection section)
{
    if (section == m_fieldSection || !visibleFieldSections().contains(section))
        return;
    m_fieldSection = section;
    Q_EMIT chromeChanged();
}

void TrackMetadataEditorController::clampFieldSectionIfNeeded()
{
    if (!visibleFieldSections().contains(m_fieldSection)) {
        // Tags is in the list whatever the setting says, so it can always stand in for a section
        // that went away.
        m_fieldSection = MetadataEditorFieldSection::tags;
        Q_EMIT chromeChanged();
    }
}

// Changes this editor's switch and not the stored setting; saveAllChanges writes to files only if
// both allow it.
void TrackMetadataEditorController::setWriteTagsToAudioFiles(bool on)
{
    if (on == m_writeTagsToAudioFiles)
        return;
    m_writeTagsToAudioFiles = on;
    Q_EMIT chromeChanged();
}

int TrackMetadataEditorController::indexOnlyChangedTrackCount() const
{
    int count = 0;
    for (const qint64 id : std::as_const(m_changedTrackIds)) {
        const auto baseline = m_baselines.constFind(id);
        if (baseline != m_baselines.cend() && !AudioMetadataWriter::acceptsTagWrites(baseline->path))
            ++count;
    }
    return count;
}

// Says before saving which changes will reach the library but not the audio files. If every
// changed file accepts tag writes, it looks for single fields or years that will not fit;
// otherwise it tells how many files cannot be written. Empty when there is nothing to tell.
QString TrackMetadataEditorController::indexOnlyFilesText() const
{
    const int count = indexOnlyChangedTrackCount();
    if (count == 0) {
        // A file that takes writes but has no field for a changed one, or a year no reading of a
        // file takes (the editor allows years from 1000): said before Save, not after.
        QStringList fields;
        std::optional<qint64> unheldYear;
        for (const qint64 id : std::as_const(m_changedTrackIds)) {
            const auto baseline = m_baselines.constFind(id);
            const std::optional<MetadataPatchItem> item = pendingItem(id);
            if (baseline == m_baselines.cend() || !item)
                continue;
            for (const QString& name :
                 TagFacetFields::unwritableFieldNames(baseline->path, MetadataRepairAggregation::touchedFacadeKeys(*item).values())) {
                if (!fields.contains(name))
                    fields.append(name);
            }
            // The patch's plain year goes first. Failing that, the canonical patch gives it, from
            // the start of its release date if it has one, else from its own year.
            std::optional<qint64> year = item->patch.year;
            if (!year && item->canonicalPatch)
                year = item->canonicalPatch->releaseDate ? CanonicalTrackTags::leadingCalendarYear(*item->canonicalPatch->releaseDate)
                                                         : item->canonicalPatch->year;
            if (year && (*year < AudioMetadataReader::kYearMin || *year > AudioMetadataReader::kYearMax))
                unheldYear = year;
        }
        QStringList sentences;
        if (!fields.isEmpty()) {
            // Names were gathered in the set's arbitrary order; sorting keeps the sentence the
            // same from one call to the next.
            std::sort(fields.begin(), fields.end());
            sentences << (changedTrackCount() == 1 ? QStringLiteral("This file has no field for %1: it changes in the library only.")
                                                   : QStringLiteral("These files have no field for %1: it changes in the library only."))
                             .arg(fields.join(QStringLiteral(", ")));
        }
        if (unheldYear)
            sentences << QStringLiteral("Audio files hold years from %1 to %2: the year %3 changes in the library only.")
                             .arg(AudioMetadataReader::kYearMin)
                             .arg(AudioMetadataReader::kYearMax)
                             .arg(*unheldYear);
        return sentences.join(u' ');
    }
    if (changedTrackCount() == 1)
        return QStringLiteral("This file (FLAC, Ogg \u2026) cannot take tag writes: only the library index changes for it.");
    // With a count of 1 the text holds just %2, which arg fills as the lowest marker left, so both
    // forms can share the final call. Two unwritable files among five changed give "2 of the 5
    // files".
    return (count == 1 ? QStringLiteral("1 of the %2 files (FLAC, Ogg \u2026) cannot take tag writes: only the library index "
                                        "changes for it.")
                       : QStringLiteral("%1 of the %2 files (FLAC, Ogg \u2026) cannot take tag writes: only the library index "
                                        "changes for them.")
                             .arg(count))
        .arg(changedTrackCount());
}

void TrackMetadataEditorController::settingChanged(const QString& key)
{
    // The settings store reports every key; the others do not concern the editor.
    if (key != kAllowFileWritesKey)
        return;
    // The stored setting overrides whatever the editor's own switch was set to.
    m_writeTagsToAudioFiles = allowFileWritePrefs();
    clampFieldSectionIfNeeded();
    Q_EMIT chromeChanged();
}

// ---- Save ----

void TrackMetadataEditorController::setSaveButtonFeedback(SaveButtonFeedback feedback)
{
    // Signals just on a real change, so callers may set the same state again freely.
    if (feedback == m_saveButtonFeedback)
        return;
    m_saveButtonFeedback = feedback;
    Q_EMIT chromeChanged();
}

void TrackMetadataEditorController::setSaveError(const std::optional<QString>& error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT chromeChanged();
}

bool TrackMetadataEditorController::saveButtonDisabled() const
{
    // Having no changes does not disable the button; saveAllChanges answers that case with a
    // message.
    return m_saveButtonFeedback != SaveButtonFeedback::idle || !m_loadedTrack || m_isLoadingTrack
        || anyChangedDraftSaveBlockedMessage().has_value();
}

QString TrackMetadataEditorController::saveButtonHelp() const
{
    switch (m_saveButtonFeedback) {
    case SaveButtonFeedback::saving: return QStringLiteral("Saving to library\u2026");
    case SaveButtonFeedback::succeeded: return QStringLiteral("Saved to library");
    case SaveButtonFeedback::idle: break;
    }
    return anyChangedDraftSaveBlockedMessage().value_or(QString());
}

void TrackMetadataEditorController::saveAllChanges()
{
    // A second press while saving, or while the success mark shows, does nothing.
    if (m_saveButtonFeedback != SaveButtonFeedback::idle)
        return;
    QList<SaveEntry> entries;
    // Each entry copies the baseline and draft as they are now, before the work leaves this call.
    for (const qint64 id : std::as_const(m_changedTrackIds))
        entries.append(SaveEntry{id, m_baselines.value(id), draft(id)});
    if (entries.isEmpty()) {
        setSaveError(kNoChangesMessage);
        return;
    }
    if (const std::optional<QString> blocked = anyChangedDraftSaveBlockedMessage()) {
        setSaveError(*blocked);
        return;
    }
    QList<MetadataPatchItem> items;
    bool removesCover = false;
    for (const SaveEntry& entry : std::as_const(entries)) {
        if (std::optional<MetadataPatchItem> item = pendingItem(entry.trackId))
            items.append(*item);
        // Removals produce no patch item, so they are noted here; else a save that just removes
        // covers would be turned away as having no changes.
        removesCover = removesCover || entry.draft.artworkEdit.kind == MetadataEditorArtworkEdit::Kind::remove;
    }
    if (items.isEmpty() && !removesCover) {
        setSaveError(kNoChangesMessage);
        return;
    }
    setSaveButtonFeedback(SaveButtonFeedback::saving);
    setSaveError(std::nullopt);
    const double startedAt = m_scheduler.clock().monotonicSeconds();
    // Each save takes a new number, and a result arriving with an older one is ignored.
    const quint64 generation = ++m_saveGeneration;
    QPointer<TrackMetadataEditorController> self(this);
    // Only covers are removed: there is no patch to apply, so the save goes straight to the cover
    // step as a success.
    if (items.isEmpty()) {
        finishSave(true, entries, startedAt);
        return;
    }
    const QString message = entries.size() == 1
        ? QStringLiteral("Saved metadata for \u201C") + entries.constFirst().baseline.title + QStringLiteral("\u201D.")
        : QStringLiteral("Saved metadata for %1 tracks.").arg(entries.size());
    // No file of the save takes tag writes: none is asked for (nor recorded in the history).
    const bool writeToFiles = m_writeTagsToAudioFiles && allowFileWritePrefs() && !changedTracksAreIndexOnly();
    using Presentation = LibraryModel::MetadataFindingsScanPresentation;
    // The findings are scanned again, quietly, if there are some that the save could make stale;
    // with none the scan is skipped.
    const Presentation refresh = m_model.metadataFindings().isEmpty() ? Presentation::skip : Presentation::quietPostApply;
    landWhenFinished(m_model.applyMetadataPatchesAwaitable(items, writeToFiles, message, kAuditSource, refresh), this,
        [self, generation, entries, startedAt](bool success) {
            if (self && generation == self->m_saveGeneration)
                self->finishSave(success, entries, startedAt);
        });
}

void TrackMetadataEditorController::finishSave(bool success, const QList<SaveEntry>& entries, double startedAt)
{
    QPointer<TrackMetadataEditorController> self(this);
    // Runs a step once the spinner has been up for its minimum time. A save that took longer gives
    // a negative rest, raised to 0, and the step is still posted, not called directly. The guard
    // drops it if the controller is gone.
    const auto afterSpinner = [self, this, startedAt](std::function<void()> then) {
        const double remaining = kMinimumSpinnerSeconds - (m_scheduler.clock().monotonicSeconds() - startedAt);
        m_scheduler.post([self, then] {
            if (self)
                then();
        }, std::max(0.0, remaining), this);
    };
    if (!success) {
        // Drafts and the changed set stay as they were, so the user can try again. The message
        // comes from the patch error, else the model's last error, else the general text.
        afterSpinner([this] {
            setSaveButtonFeedback(SaveButtonFeedback::idle);
            setSaveError(m_model.metadataPatchApplyLastErrorMessage().value_or(m_model.lastError().value_or(kSaveFailedMessage)));
        });
        return;
    }
    // The browse covers change only once the tags were stored.
    QList<Track> baselines;
    // Keyed by track id, so each baseline in the list can be matched with its cover edit.
    QHash<qint64, MetadataEditorArtworkEdit> edits;
    for (const SaveEntry& entry : entries) {
        baselines.append(entry.baseline);
        edits.insert(entry.trackId, entry.draft.artworkEdit);
    }
    landWhenFinished(m_model.applyMetadataEditorArtworkCacheEffects(baselines, edits), this, [self, this, entries, afterSpinner] {
        if (!self)
            return;
        afterSpinner([self, this, entries] {
            // The stored rows are read back instead of trusting the drafts, so the new baselines
            // show what the library really holds.
            if (const std::shared_ptr<LibraryRepository> repository = m_model.repository()) {
                for (const SaveEntry& entry : entries) {
                    try {
                        const Track fresh = repository->fetchTrack(entry.trackId);
                        // The baseline must go in before the draft: storeDraft compares the two,
                        // and against the old baseline the saved track would still count as
                        // changed.
                        m_baselines.insert(fresh.id, fresh);
                        storeDraft(fresh.id, TrackMetadataEditorDraft::from(fresh));
                    } catch (const std::exception&) {
                        // That track keeps its baseline and draft, and so still counts as changed.
                    }
                }
                // The shown track is read again as well; if that fails, the one already loaded
                // stays.
                if (const std::optional<Track> stub = currentStub()) {
                    try {
                        m_loadedTrack = repository->fetchTrack(stub->id);
                    } catch (const std::exception&) {
                    }
                }
            }
            // Set after the drafts are stored, because refreshChanged turns a success mark back to
            // idle when it meets a draft that still differs.
            setSaveButtonFeedback(SaveButtonFeedback::succeeded);
            Q_EMIT draftsChanged();
            Q_EMIT trackChanged();
            // A session of one track closes itself after showing the success. A longer one stays
            // open and just resets the button.
            if (m_session.tracks.size() == 1) {
                m_scheduler.post([self] {
                    if (self)
                        self->closeEditor();
                }, kCloseAfterSuccessSeconds, this);
            } else {
                m_scheduler.post([self] {
                    // An edit or a carousel move may have cleared the mark already, and a new save
                    // may be running; its saving state must not be reset by this timer.
                    if (self && self->m_saveButtonFeedback == SaveButtonFeedback::succeeded)
                        self->setSaveButtonFeedback(SaveButtonFeedback::idle);
                }, kResetAfterSuccessSeconds, this);
            }
        });
    });
}

} // namespace kavro
