/*
 * Lets the user page through one finding's patches, edit the suggested values and hand the result
 * to the library model. The patches are held twice: a baseline that stays as suggested decides
 * which rows a page has, while a draft takes the edits and is what gets applied. The constructor
 * builds the fixed frame, loads the tracks and then builds the first page. A page change discards
 * the page and builds the next one from the draft, so edits survive paging. Typing, the write
 * checkbox, the setting and scan changes all lead to refreshFooter, which works out afresh whether
 * approval is possible.
 */
#include "KavroApp/MetadataTools/MetadataFixPreviewSheet.h"

#include <algorithm>
#include <memory>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/ReadableLink.h"
#include "LibraryCore/Metadata/MetadataFixOperatorPatchFragment.h"
#include "LibraryCore/Model/CanonicalTagsEmbeddedPassthroughCoverage.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {
namespace {

using namespace MetadataToolsText;

const QString kDash = QStringLiteral("\u2014");

QString orDash(const QString& text)
{
    return text.isEmpty() ? kDash : text;
}

// For the before side of a row, where an absent number shows as a dash.
QString numberText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : kDash;
}

// For the edit box: an absent number gives an empty text, so the placeholder shows and there is no
// dash to delete before typing.
QString numberText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QString MetadataFixPreviewSheet::riskText(MetadataAutoFixRisk risk)
{
    // There is no default case, so a compiler that checks enum switches can point out a risk level
    // added later. A value outside the listed ones falls through to the empty text below.
    switch (risk) {
    case MetadataAutoFixRisk::low:
        return QStringLiteral("Risk: low \u2014 still confirm each edited value matches what you expect before approving.");
    case MetadataAutoFixRisk::medium:
        return QStringLiteral("Risk: medium \u2014 trims, year alignment, and other heuristics can mis-tag if you skim; verify every slide.");
    case MetadataAutoFixRisk::high:
        return QStringLiteral("Risk: high \u2014 album-title catalogue or disc stripping can remove intentional wording; review every "
                              "suggested title and disc change.");
    }
    return {};
}

// The parser decides what counts as an integer, and the lower bound is applied here: "12" gives
// 12, while "0" parses and is still refused.
std::optional<qint64> MetadataFixPreviewSheet::positiveNumber(const QString& text)
{
    const auto value = MetadataFixOperatorPatchFragment::integerValue(text);
    return value && *value >= 1 ? value : std::nullopt;
}

// The finding is moved into its member first and both patch lists are copied from that member,
// which works because members are initialised in declaration order; keep m_finding declared ahead
// of them. The write choice starts on only if the caller asks for it and the setting allows it at
// that moment, so enabling the setting later shows an unticked box.
MetadataFixPreviewSheet::MetadataFixPreviewSheet(BrowseEnvironment& environment, SettingsStore& settings, MetadataFinding finding,
                                                 bool initialWriteToAudioFiles, QWidget* parent)
    : QDialog(parent), m_environment(environment), m_settings(settings), m_finding(std::move(finding)),
      m_baselinePatches(m_finding.suggestedPatches), m_draftPatches(m_finding.suggestedPatches),
      m_writePatchesToAudioFiles(initialWriteToAudioFiles && settings.boolValue(MetadataFixNavigatorState::allowWritingTagsToFilesKey).value_or(false))
{
    setObjectName(QStringLiteral("metadataFixPreviewSheet"));
    setWindowTitle(m_finding.summary);
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    setMinimumSize(480, 420);
    resize(520, 560);
    auto* outer = column(this, 0);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget(scroll);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(540);
    centring->addWidget(content);
    auto* layout = column(content, 16, QMargins(20, 20, 20, 20));
    auto* summary = label(m_finding.summary, content, Role::title3, Tone::primary, QFont::DemiBold);
    summary->setObjectName(QStringLiteral("metadataFixPreviewSummary"));
    layout->addWidget(summary);
    auto* detail = label(m_finding.detail, content, Role::footnote, Tone::secondary);
    // Caps the detail at eight lines of its own font, so a long explanation can't push the rows
    // far down the page.
    detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 8);
    makeSelectable(detail);
    layout->addWidget(detail);
    layout->addWidget(MetadataToolsText::divider(content));

    m_pageRow = new QWidget(content);
    auto* pageRow = new QHBoxLayout(m_pageRow);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(12);
    m_prior = new QPushButton(QStringLiteral("Prior"), m_pageRow);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // take over the Return key from "Approve changes".
    m_prior->setAutoDefault(false);
    m_counter = label(QString(), m_pageRow, Role::subheadline, Tone::secondary, QFont::Normal, false);
    m_counter->setObjectName(QStringLiteral("metadataFixPreviewCounter"));
    m_next = new QPushButton(QStringLiteral("Next"), m_pageRow);
    m_next->setAutoDefault(false);
    pageRow->addWidget(m_prior);
    pageRow->addWidget(m_counter);
    pageRow->addStretch();
    pageRow->addWidget(m_next);
    connect(m_prior, &QPushButton::clicked, this, [this] { setCarouselIndex(std::max(m_carouselIndex - 1, 0)); });
    // With three patches on index 2 this asks for min(3, 2) = 2, which setCarouselIndex ignores as
    // the current page.
    connect(m_next, &QPushButton::clicked, this,
            [this] { setCarouselIndex(std::min(m_carouselIndex + 1, int(m_draftPatches.size()) - 1)); });
    // Decided once, because edits change the drafts in place and the list keeps its length.
    m_pageRow->setVisible(m_draftPatches.size() >= 2);
    layout->addWidget(m_pageRow);
    m_pageHost = new QWidget(content);
    // Installs the host's layout once. rebuildPage adds each new page through
    // m_pageHost->layout(), so the host must have one before the first call.
    column(m_pageHost, 0);
    layout->addWidget(m_pageHost);
    layout->addStretch();
    // The canvas is handed over after its layout is in place; QScrollArea needs the layout to
    // exist by then for the widget to show.
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);
    outer->addWidget(MetadataToolsText::divider(this));

    auto* footer = new QWidget(this);
    auto* footerLayout = column(footer, 10, QMargins(16, 16, 16, 16));
    auto* risk = label(riskText(m_finding.autoFixRisk), footer, Role::footnote, Tone::secondary);
    risk->setObjectName(QStringLiteral("metadataFixPreviewRisk"));
    footerLayout->addWidget(risk);
    m_disclaimer = label(QString(), footer, Role::caption2, Tone::tertiary, QFont::Medium);
    m_disclaimer->setObjectName(QStringLiteral("metadataFixPreviewDisclaimer"));
    footerLayout->addWidget(m_disclaimer);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_approve = new QPushButton(QStringLiteral("Approve changes"), footer);
    m_approve->setObjectName(QStringLiteral("metadataFixPreviewApprove"));
    // As the dialog's default button, this is also what Return in a value box triggers, provided
    // it is enabled.
    m_approve->setDefault(true);
    connect(m_approve, &QPushButton::clicked, this, &MetadataFixPreviewSheet::approve);
    m_writeToFiles = new QCheckBox(QStringLiteral("Write to audio files"), footer);
    m_writeToFiles->setObjectName(QStringLiteral("metadataFixPreviewWriteToFiles"));
    m_writeToFiles->setToolTip(QStringLiteral("Writes the same fields into the files whose format supports it."));
    // Set before the signal is connected. Otherwise a ticked start would run the handler at once,
    // and refreshFooter would use m_writesDisabledNote while it is still null.
    m_writeToFiles->setChecked(m_writePatchesToAudioFiles);
    connect(m_writeToFiles, &QCheckBox::toggled, this, [this](bool on) {
        m_writePatchesToAudioFiles = on;
        refreshFooter();
    });
    m_writesDisabledNote = label(QStringLiteral("File tag writes disabled in Settings."), footer, Role::caption, Tone::secondary);
    m_writesDisabledNote->setObjectName(QStringLiteral("metadataFixPreviewWritesDisabled"));
    m_writesDisabledNote->setAlignment(Qt::AlignRight);
    m_writesDisabledNote->setMaximumWidth(220);
    buttons->addWidget(cancel);
    buttons->addWidget(m_approve);
    buttons->addStretch();
    buttons->addWidget(m_writeToFiles);
    buttons->addWidget(m_writesDisabledNote);
    footerLayout->addLayout(buttons);
    outer->addWidget(footer);

    // The setting can change while the sheet is open, and the checkbox, the note and the
    // disclaimer all depend on it.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == MetadataFixNavigatorState::allowWritingTagsToFilesKey)
            refreshFooter();
    });
    connect(&m_environment.model(), &LibraryModel::metadataScanningChanged, this, &MetadataFixPreviewSheet::refreshFooter);

    // Loading comes first because rebuildPage chooses between the track's rows and a placeholder
    // from what loadTracks has stored.
    loadTracks();
    rebuildPage();
}

void MetadataFixPreviewSheet::loadTracks()
{
    // The local shared pointer keeps the repository alive for the whole loop, even if the model
    // lets go of its own.
    const std::shared_ptr<LibraryRepository> repository = m_environment.model().repository();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires: with no patches the bounds are 0 and max(-1, 0) = 0.
    m_carouselIndex = std::clamp(m_carouselIndex, 0, std::max(int(m_draftPatches.size()) - 1, 0));
    if (!repository) {
        m_tracksById.clear();
        return;
    }
    // One read per track: a track gone since the scan marks only its own page.
    for (const MetadataPatchItem& item : std::as_const(m_draftPatches)) {
        // Several patches may name the same track. For ids 7, 7 and 9 there are two reads, and an
        // id that failed once isn't tried again.
        if (m_tracksById.contains(item.trackId) || m_missingTrackIds.contains(item.trackId))
            continue;
        try {
            m_tracksById.insert(item.trackId, repository->fetchTrack(item.trackId));
        } catch (const std::exception&) {
            m_missingTrackIds.insert(item.trackId);
        }
    }
}

void MetadataFixPreviewSheet::setCarouselIndex(int index)
{
    // Asking for the current page does nothing, which leaves its boxes, focus and cursor as they
    // are. An index out of range is ignored rather than clamped.
    if (index == m_carouselIndex || index < 0 || index >= m_draftPatches.size())
        return;
    m_carouselIndex = index;
    rebuildPage();
}

// The result can be shorter than the draft list, so its positions are not page indexes: with the
// second of three tracks missing, it holds the drafts of pages 0 and 2.
QList<MetadataPatchItem> MetadataFixPreviewSheet::itemsToApply() const
{
    QList<MetadataPatchItem> items;
    for (const MetadataPatchItem& item : m_draftPatches) {
        if (!item.materiallyEmpty() && !m_missingTrackIds.contains(item.trackId))
            items.append(item);
    }
    return items;
}

bool MetadataFixPreviewSheet::writesToAudioFiles() const
{
    // Reads the setting on each call, so turning it off stops file writes even though the hidden
    // checkbox stays ticked. Turning it on again brings the user's choice back. An unset value
    // counts as off.
    return m_writePatchesToAudioFiles && m_settings.boolValue(MetadataFixNavigatorState::allowWritingTagsToFilesKey).value_or(false);
}

std::optional<QString> MetadataFixPreviewSheet::canonicalEmbeddedDisclaimerText() const
{
    if (!writesToAudioFiles())
        return std::nullopt;
    QSet<QString> keys;
    // Goes through all drafts, not just the page on show, since approval covers them together. The
    // set drops keys that several tracks share.
    for (const MetadataPatchItem& item : m_draftPatches) {
        if (item.canonicalPatch) {
            const QStringList likely = CanonicalTagsEmbeddedPassthroughCoverage::keysLikelyIndexedOnly(*item.canonicalPatch);
            keys.unite(QSet<QString>(likely.begin(), likely.end()));
        }
    }
    if (keys.isEmpty())
        return std::nullopt;
    // A QSet has no dependable order, so without sorting the same keys could be listed differently
    // from one refresh to the next.
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    return QStringLiteral("These canonical deltas may remain SQLite-only in embedded passthrough (") + sorted.join(QStringLiteral(", "))
           + QStringLiteral(").");
}

// Derives the whole footer from current state and keeps nothing between calls, so it can be called
// after any change and in any order. It needs all footer widgets to exist already.
void MetadataFixPreviewSheet::refreshFooter()
{
    const bool allowed = m_settings.boolValue(MetadataFixNavigatorState::allowWritingTagsToFilesKey).value_or(false);
    const bool scanning = m_environment.model().metadataScanning();
    m_writeToFiles->setVisible(allowed);
    // Locked during a scan along with approval; the tick itself is kept.
    m_writeToFiles->setEnabled(!scanning);
    m_writesDisabledNote->setVisible(!allowed);
    const auto disclaimer = canonicalEmbeddedDisclaimerText();
    m_disclaimer->setText(disclaimer.value_or(QString()));
    m_disclaimer->setVisible(disclaimer.has_value());
    // A box holding no usable number would otherwise be applied as the value it showed before.
    m_approve->setEnabled(!hasNothingToApply() && !scanning && m_invalidBoxes.isEmpty());
}

void MetadataFixPreviewSheet::approve()
{
    // Repeats the button's own condition as a guard on the slot. It relies on refreshFooter having
    // run after the last change to the drafts, the scan state or the invalid boxes.
    if (!m_approve->isEnabled())
        return;
    // The items and the write choice are worked out here, at the moment of approval, and passed on
    // before the dialog is accepted. The audit source is the fixed prefix followed by the
    // finding's id, which ties the batch to this finding.
    m_environment.model().applyMetadataPatches(itemsToApply(), writesToAudioFiles(), std::nullopt, auditSourcePrefix + m_finding.id,
                                               LibraryModel::MetadataFindingsScanPresentation::quietPostApply);
    accept();
}

// Builds one before/after row. The callback receives the raw text on each user edit, stores what
// it can in the draft and returns whether the text was acceptable. That answer drives the colour,
// the tooltip and the box's place in m_invalidBoxes, so a callback that returns false blocks
// approval.
QWidget* MetadataFixPreviewSheet::buildRow(QWidget* parent, const QString& rowLabel, const QString& before, const QString& after,
                                           const QString& placeholder, std::function<bool(const QString&)> write)
{
    auto* row = new RoundedPanel(QColor(), parent);
    // The fill is computed from the parent's palette, so it has to be set again when that palette
    // changes.
    ParentPaletteWatch::follow(row, [row, parent] { row->setFill(quaternaryFill(parent, 0.35)); });
    row->setObjectName(QStringLiteral("metadataFixPreviewRow"));
    row->setAccessibleName(rowLabel);
    auto* layout = column(row, 4, QMargins(10, 10, 10, 10));
    layout->addWidget(label(rowLabel, row, Role::caption2, Tone::tertiary, QFont::DemiBold));
    QFont mono = roleFont(row, Role::footnote);
    mono.setFamily(QStringLiteral("Geist Mono"));
    auto* beforeLabel = label(orDash(before), row, Role::footnote);
    beforeLabel->setObjectName(QStringLiteral("metadataFixPreviewBefore"));
    beforeLabel->setFont(mono);
    setTextColor(beforeLabel, red);
    makeSelectable(beforeLabel);
    layout->addWidget(beforeLabel);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(label(QStringLiteral("\u203a"), row, Role::caption, Tone::tertiary, QFont::DemiBold, false));
    auto* box = new QLineEdit(after, row);
    box->setObjectName(QStringLiteral("metadataFixPreviewAfter"));
    box->setAccessibleName(rowLabel);
    box->setPlaceholderText(placeholder);
    box->setFont(mono);
    // The verdict colours moved until they read on the box, in the scheme it is drawn in: the row's
    // palette is the new one by the time it tells of a switch, the box's own not yet.
    auto accepted = std::make_shared<bool>(true);
    // The flag is shared rather than captured by value: the edit handler changes it and this
    // painter, which also runs on palette changes, must see the latest verdict.
    const auto paintVerdict = [box, row, accepted] {
        const QPalette& on = row->palette();
        setTextColor(box, ReadableLink::readableOn(*accepted ? green.darker(120) : red, on.color(QPalette::Base), on.color(QPalette::Text), 4.5));
    };
    ParentPaletteWatch::follow(box, paintVerdict);
    // textEdited reports user input and not setText, so filling a box from code would not reach
    // the draft.
    connect(box, &QLineEdit::textEdited, this, [this, box, accepted, paintVerdict, write = std::move(write)](const QString& text) {
        *accepted = write(text);
        if (*accepted)
            m_invalidBoxes.remove(box);
        else
            m_invalidBoxes.insert(box);
        paintVerdict();
        box->setToolTip(*accepted ? QString() : QStringLiteral("Enter a whole number of at least 1."));
        refreshFooter();
    });
    line->addWidget(box, 1);
    layout->addLayout(line);
    return row;
}

void MetadataFixPreviewSheet::addIndexedRows(QVBoxLayout* layout, QWidget* parent, const Track& track, int page)
{
    // Rows are chosen by the baseline. If the draft decided, a field the user had emptied would
    // lose its row on the next visit to the page and could not be filled in again.
    const TrackMetadataPatch& baseline = m_baselinePatches[page].patch;
    // Looks the patch up by index each time instead of keeping a reference. The list is implicitly
    // shared, so a write may detach it and leave an old reference pointing into another copy.
    const auto draft = [this, page]() -> TrackMetadataPatch& { return m_draftPatches[page].patch; };
    const auto text = [&](const QString& name, const std::optional<QString>& present, std::optional<QString> TrackMetadataPatch::*field,
                          const QString& before, bool emptyMeansNil) {
        if (!present)
            return;
        layout->addSpacing(4);
        layout->addWidget(buildRow(parent, name, before, (draft().*field).value_or(QString()), QStringLiteral("After value"),
                                   [draft, field, emptyMeansNil](const QString& typed) {
                                       const QString value = typed.trimmed();
                                       // An emptied box either removes the field from the patch or
                                       // keeps it as a set but empty text. Blanks alone count as
                                       // empty: "  " in Title resets the field, whereas in Genre
                                       // it stores "".
                                       if (value.isEmpty() && emptyMeansNil)
                                           (draft().*field).reset();
                                       else
                                           draft().*field = value;
                                       return true;
                                   }));
    };
    const auto number = [&](const QString& name, const std::optional<qint64>& present, std::optional<qint64> TrackMetadataPatch::*field,
                            const std::optional<int>& before) {
        if (!present)
            return;
        layout->addSpacing(4);
        layout->addWidget(buildRow(parent, name, numberText(before), numberText(draft().*field), QStringLiteral("After value"),
                                   [draft, field](const QString& typed) {
                                       const QString value = typed.trimmed();
                                       // Emptying a number box is valid and drops that field from
                                       // the patch.
                                       if (value.isEmpty()) {
                                           (draft().*field).reset();
                                           return true;
                                       }
                                       // A refused text leaves the draft at its last accepted
                                       // number. If 12 is edited to "12x", the draft stays at 12
                                       // while the box is marked invalid and approval is blocked.
                                       const auto number = positiveNumber(value);
                                       if (number)
                                           draft().*field = *number;
                                       return number.has_value();
                                   }));
    };
    text(QStringLiteral("Title"), baseline.title, &TrackMetadataPatch::title, track.title, true);
    text(QStringLiteral("Artist"), baseline.artist, &TrackMetadataPatch::artist, track.artist, true);
    text(QStringLiteral("Album"), baseline.album, &TrackMetadataPatch::album, track.album, true);
    number(QStringLiteral("Track #"), baseline.trackNumber, &TrackMetadataPatch::trackNumber, track.trackNumber);
    number(QStringLiteral("Disc #"), baseline.discNumber, &TrackMetadataPatch::discNumber, track.discNumber);
    number(QStringLiteral("Year"), baseline.year, &TrackMetadataPatch::year, track.year);
    // Genre and composer are optional on the track, hence the fallback for the before text, and
    // they keep an emptied box as an empty value.
    text(QStringLiteral("Genre"), baseline.genre, &TrackMetadataPatch::genre, track.genre.value_or(QString()), false);
    text(QStringLiteral("Composer"), baseline.composer, &TrackMetadataPatch::composer, track.composer.value_or(QString()), false);
}

// The baseline of this page must have a canonical patch, as it is dereferenced unchecked;
// rebuildPage tests that before calling.
void MetadataFixPreviewSheet::addCanonicalRows(QVBoxLayout* outer, QWidget* parent, const Track& track, int page)
{
    // A copy, because the edit handlers capture it by value and run long after this function has
    // returned.
    const TrackCanonicalTagPatch baseline = *m_baselinePatches[page].canonicalPatch;
    const CanonicalTrackTags before = track.resolvedCanonicalTags();
    auto* block = new QWidget(parent);
    auto* layout = column(block, 10);
    auto* header = label(QStringLiteral("Canonical facets (JSON envelope)"), block, Role::caption, Tone::secondary, QFont::DemiBold);
    header->setObjectName(QStringLiteral("metadataFixPreviewCanonicalHeader"));
    layout->addWidget(header);
    // The working patch, or a copy of the suggestion's while the draft has none.
    const auto working = [this, page, baseline]() -> TrackCanonicalTagPatch& {
        MetadataPatchItem& item = m_draftPatches[page];
        if (!item.canonicalPatch)
            item.canonicalPatch = baseline;
        return *item.canonicalPatch;
    };
    // The reading counterpart of the function above: it falls back to the suggestion without
    // storing it, so building a page changes no draft.
    const auto current = [this, page, baseline]() {
        return m_draftPatches[page].canonicalPatch.value_or(baseline);
    };
    using TextField = std::optional<QString> TrackCanonicalTagPatch::*;
    using TagText = std::optional<QString> CanonicalTrackTags::*;
    const auto text = [&](const QString& name, TextField field, TagText tag) {
        if (!(baseline.*field))
            return;
        layout->addWidget(buildRow(block, name, (before.*tag).value_or(QString()), (current().*field).value_or(QString()),
                                   QStringLiteral("After value"), [working, field](const QString& typed) {
                                       const QString value = typed.trimmed();
                                       if (value.isEmpty())
                                           (working().*field).reset();
                                       else
                                           working().*field = value;
                                       return true;
                                   }));
    };
    using ListField = std::optional<QStringList> TrackCanonicalTagPatch::*;
    using TagList = QStringList CanonicalTrackTags::*;
    const auto list = [&](const QString& name, ListField field, TagList tag) {
        if (!(baseline.*field))
            return;
        // The values are joined with "; " to match the separator the placeholder asks for, so two
        // entries A and B appear as "A; B" and are split again on edit.
        layout->addWidget(buildRow(block, name, CanonicalTrackTags::normalizedMultiValueFacet(before.*tag),
                                   (current().*field).value_or(QStringList()).join(QStringLiteral("; ")),
                                   QStringLiteral("Separate values with ;"), [working, field](const QString& typed) {
                                       const QStringList entries = MetadataFixOperatorPatchFragment::listValue(typed);
                                       // A text that yields no entries removes the field instead
                                       // of storing an empty list.
                                       if (entries.isEmpty())
                                           (working().*field).reset();
                                       else
                                           working().*field = entries;
                                       return true;
                                   }));
    };
    using P = TrackCanonicalTagPatch;
    using T = CanonicalTrackTags;
    text(QStringLiteral("Album artist"), &P::albumArtist, &T::albumArtist);
    text(QStringLiteral("Label"), &P::label, &T::label);
    text(QStringLiteral("Artwork path"), &P::artworkPath, &T::artworkPath);
    text(QStringLiteral("Title sort"), &P::titleSort, &T::titleSort);
    text(QStringLiteral("Artist sort"), &P::artistSort, &T::artistSort);
    text(QStringLiteral("Album sort"), &P::albumSort, &T::albumSort);
    text(QStringLiteral("Album artist sort"), &P::albumArtistSort, &T::albumArtistSort);
    text(QStringLiteral("Release date"), &P::releaseDate, &T::releaseDate);
    text(QStringLiteral("Original release date"), &P::originalReleaseDate, &T::originalReleaseDate);
    list(QStringLiteral("Artists multiset"), &P::artists, &T::artists);
    list(QStringLiteral("Genres multiset"), &P::genres, &T::genres);
    list(QStringLiteral("Performers multiset"), &P::performers, &T::performers);
    outer->addSpacing(4);
    outer->addWidget(MetadataToolsText::divider(parent));
    outer->addSpacing(4);
    outer->addWidget(block);
}

void MetadataFixPreviewSheet::rebuildPage()
{
    // The set holds pointers to boxes of the page about to be deleted, so it must be emptied
    // first; a leftover entry would block approval with no box left to correct. The deletion below
    // takes direct children alone, since deeper widgets go with their parents.
    m_invalidBoxes.clear();
    // The page buttons live outside the page, so the old page can go at once.
    qDeleteAll(m_pageHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const int count = int(m_draftPatches.size());
    m_counter->setText(QString::number(m_carouselIndex + 1) + QStringLiteral(" of ") + QString::number(count));
    m_prior->setEnabled(m_carouselIndex >= 1);
    m_next->setEnabled(m_carouselIndex < count - 1);
    // With no patches the index is 0 and the count is 0, so the page stays empty. The counter text
    // is not seen then, as its row is hidden below two patches.
    if (m_carouselIndex < 0 || m_carouselIndex >= count) {
        refreshFooter();
        return;
    }
    auto* page = new QWidget(m_pageHost);
    page->setObjectName(QStringLiteral("metadataFixPreviewPage"));
    auto* layout = column(page, 12);
    const qint64 trackId = m_draftPatches[m_carouselIndex].trackId;
    const auto track = m_tracksById.constFind(trackId);
    if (track != m_tracksById.cend()) {
        layout->addWidget(new MetadataTrackArtworkView(m_environment, *track, 200, 10, true, page));
        auto* caption = label(track->title + QStringLiteral(" \u00b7 ") + track->artist, page, Role::caption, Tone::secondary);
        caption->setObjectName(QStringLiteral("metadataFixPreviewCaption"));
        caption->setMaximumHeight(caption->fontMetrics().lineSpacing() * 2);
        layout->addWidget(caption);
        addIndexedRows(layout, page, *track, m_carouselIndex);
        // Tests the baseline for the same reason as the indexed rows: the block stays even if the
        // user empties its fields.
        const auto& canonical = m_baselinePatches[m_carouselIndex].canonicalPatch;
        if (canonical && !canonical->isEmpty())
            addCanonicalRows(layout, page, *track, m_carouselIndex);
    } else {
        auto* state = new QWidget(page);
        state->setFixedHeight(200);
        auto* stateLayout = column(state, 8);
        stateLayout->addStretch();
        // A failed read is final and gets a plain message. A track that is neither loaded nor
        // marked missing, as when there was no repository, gets the busy bar.
        const bool missing = m_missingTrackIds.contains(trackId);
        if (!missing)
            stateLayout->addWidget(busyBar(state, 120), 0, Qt::AlignHCenter);
        auto* text = label(missing ? QStringLiteral("Track no longer in library") : QStringLiteral("Loading track\u2026"), state,
                           Role::caption, Tone::secondary);
        text->setObjectName(QStringLiteral("metadataFixPreviewTrackState"));
        text->setAlignment(Qt::AlignHCenter);
        stateLayout->addWidget(text);
        stateLayout->addStretch();
        layout->addWidget(state);
    }
    m_pageHost->layout()->addWidget(page);
    // Comes last so that approval reflects the cleared set of invalid boxes.
    refreshFooter();
}

} // namespace kavro
