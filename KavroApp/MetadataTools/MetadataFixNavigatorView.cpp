/*
 * Builds one scrolling page of controls and keeps it in step with a shared state object and the
 * library model behind it. User input goes one way, into the state's setters; change signals bring
 * it back to the refresh and rebuild methods, which reread the state and set the widgets anew.
 * Those that set check boxes, the spin box or the filter block signals meanwhile, so a refresh
 * never writes back. The widgets must exist before the signals are connected and the first refresh
 * runs. Scrolling and keyboard focus have a flow of their own: while a scan runs, the page follows
 * its progress and remembers where Analyze's focus went, so that it can return.
 */
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/Support/ReadingOrder.h"

#include <algorithm>

#include <array>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/MetadataTools/MetadataFixCards.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixScanSummaries.h"
#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"
#include "KavroApp/MetadataTools/MetadataScanProgressChrome.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroApp/Support/ThemedSymbol.h"
#include "LibraryCore/Metadata/MetadataAuditLimits.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"
#include "LibraryCore/Metadata/MetadataFixAnalyzeDurationEstimate.h"

namespace kavro {
namespace {

// Fixed values, not palette roles: the captions coloured with them keep the same hue in a light
// and in a dark scheme.
const QColor kOrange(0xff, 0x95, 0x00);
const QColor kRed(0xff, 0x3b, 0x30);

// Only reads the widget; the caller sets the font returned. The factor is applied to the font the
// widget has at that moment, so the widget is created with its parent first and then scaled.
QFont scaledFont(const QWidget* widget, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font = metadataFixScaledFont(font, factor, weight);
    return font;
}

// Wraps by default, which suits sentences. Callers with a short text that must stay on one line,
// such as the track count and the "Hidden from browse" mark, turn wrapping off afterwards.
QLabel* caption(const QString& text, QWidget* parent, double factor = 0.85)
{
    auto* label = new QLabel(text, parent);
    label->setFont(scaledFont(label, factor));
    label->setWordWrap(true);
    return label;
}

// Changes one role in a copy of the label's palette and sets the copy back, so the other roles
// keep their values. Setting the role without a colour group covers the active, inactive and
// disabled looks alike.
void colour(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Looks like a link but stays a push button, so it keeps the button's focus, key handling, clicked
// signal and disabled state, which the callers rely on.
QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(scaledFont(button, 0.85));
    // The accent made to read on the window and the cards (the bare link colour does not, in dark).
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    ReadableLink::follow(button);
    return button;
}

// One row of the table behind the MusicBrainz check boxes. A row ties the text on screen to the
// rule it switches, so building and refreshing need no code for each rule.
struct MusicBrainzToggle {
    // Serves both as the check box's object name and as its key in m_musicBrainzToggles, so it
    // must be unique in the table and plain Latin-1.
    const char* field;
    const char* label;
    // Pointer to the bool member the box stands for; it is applied to a MusicBrainzFixRules value
    // with .* when reading and when writing.
    bool MusicBrainzFixRules::*flag;
    // Null when the label says enough; the box then gets neither tooltip nor accessible
    // description.
    const char* help;
};

// Built on the first call and shared after that. buildRules and refreshRules both walk this table,
// so a row added here gets its box and its refresh together. The array size must grow with the
// rows: too small does not compile, while too large leaves rows with a null name and a null member
// pointer.
const std::array<MusicBrainzToggle, 13>& musicBrainzToggles()
{
    static const std::array<MusicBrainzToggle, 13> toggles{{
        {"fillEmpty", "Fill empty fields", &MusicBrainzFixRules::fillEmpty,
         "Fill Unknown Artist/Album, missing year, genre, track/disc, credits, and label when MusicBrainz has them."},
        {"fetchDetailedCredits", "Look up credits, genre and label", &MusicBrainzFixRules::fetchDetailedCredits,
         "MusicBrainz search results carry no producer, composer, performer, genre or label data \u2014 those need a second "
         "request per match. Turn off for a roughly twice-as-fast Analyze that only fills artist, album, year and track numbers."},
        {"correctTitle", "Correct title", &MusicBrainzFixRules::correctTitle, nullptr},
        {"correctArtist", "Correct artist", &MusicBrainzFixRules::correctArtist, nullptr},
        {"correctAlbum", "Correct album", &MusicBrainzFixRules::correctAlbum, nullptr},
        {"correctAlbumArtist", "Correct album artist", &MusicBrainzFixRules::correctAlbumArtist, nullptr},
        {"correctYear", "Correct year / release date", &MusicBrainzFixRules::correctYear, nullptr},
        {"correctGenre", "Correct genre", &MusicBrainzFixRules::correctGenre, nullptr},
        {"correctTrackNumber", "Correct track number", &MusicBrainzFixRules::correctTrackNumber, nullptr},
        {"correctDiscNumber", "Correct disc / CD", &MusicBrainzFixRules::correctDiscNumber, nullptr},
        {"correctCredits", "Correct credits", &MusicBrainzFixRules::correctCredits,
         "Composer, producer, engineer, mixer, remixer, performers."},
        {"correctLabel", "Correct label", &MusicBrainzFixRules::correctLabel, nullptr},
        {"correctISRC", "Correct ISRC", &MusicBrainzFixRules::correctISRC,
         "Shown in the Local \u2192 MusicBrainz diff; not stored in the index yet."},
    }};
    return toggles;
}

// Installs the layout on the widget, so it is called once for each widget. Margins start at zero;
// callers that want some set them on the layout returned.
QVBoxLayout* stack(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The state is held by reference and must outlive the view. The order below matters: the scope
// sections come first because they create m_analyze, which the later blocks use; then the page
// goes into the scroll area, the signals are connected, and each part is filled once.
MetadataFixNavigatorView::MetadataFixNavigatorView(MetadataFixNavigatorState& state, ThemeController& theme, QWidget* parent)
    : QScrollArea(parent), m_state(state), m_theme(theme)
{
    setObjectName(QStringLiteral("metadataFixNavigator"));
    // The page takes the viewport's width. Since the horizontal bar is off as well, anything wider
    // than the window could not be reached, so long texts on this page wrap or are cut.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page is no stop of its own: the window opens on its first control, and the page keys
    // (Page Down, Home, End) reach it from the control that has the focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The page and the blocks down to the suggested fixes draw nothing of their own but the
    // page's plain fill, and stand from the top: a block of fixes made again changes all their
    // heights, which repaints only the strip uncovered and what moves, not the window.
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StaticContents);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 20, 24, 24);
    auto* column = new QWidget(page);
    column->setAttribute(Qt::WA_StaticContents);
    // In a wider window the column stops growing here and the layout centres it in the space left
    // over.
    column->setMaximumWidth(kMaximumColumnWidth);
    centring->addWidget(column, 1);
    auto* hero = stack(column, 20);
    m_noFolders = placeholder(QStringLiteral("No library folders"), QStringLiteral("folder.badge.questionmark"),
                              QStringLiteral("Add indexed folders under Settings \u2192 Library."), column);
    m_noFolders->setObjectName(QStringLiteral("noLibraryFolders"));
    hero->addWidget(m_noFolders);
    // The scope section: four groups, each its own stack.
    m_scopeSection = new QWidget(column);
    auto* scope = stack(m_scopeSection, 20);
    // The order of these calls is the order on screen. buildRules also holds the embedded tags
    // sample, so that one ends up between the rules and Analyze.
    scope->addWidget(buildFolderSelection());
    scope->addWidget(buildLookupSource());
    scope->addWidget(buildRules());
    scope->addWidget(buildAnalyze());
    hero->addWidget(m_scopeSection);
    buildHeroBlocks(hero, column);
    // Takes up the spare height, so that the blocks stay at the top when the page is taller than
    // its contents.
    hero->addStretch(1);
    // Hands ownership of the page and all below it to the scroll area. It has to come before the
    // first refreshHero, which maps Analyze's position to the viewport and so needs the viewport
    // among its ancestors.
    setWidget(page);

    connect(&m_state, &MetadataFixNavigatorState::selectedFolderIdsChanged, this, [this] { refreshScope(); });
    connect(&m_state, &MetadataFixNavigatorState::includeOrphansChanged, this, [this] { refreshScope(); });
    // The count feeds two places: the line beside the folder heading and the time estimates on the
    // lookup cards.
    connect(&m_state, &MetadataFixNavigatorState::scopedTrackCountChanged, this, [this] {
        refreshScope();
        refreshLookupSource();
    });
    connect(&m_state, &MetadataFixNavigatorState::settingsChanged, this, [this] {
        refreshLookupSource();
        refreshRules();
        refreshAnalyze();
    });
    connect(&m_state, &MetadataFixNavigatorState::disabledSuggestionRulesChanged, this, [this] { refreshRules(); });
    // The rules carry the lookup cap, which limits the MusicBrainz estimate, so the lookup cards
    // are refreshed along with the boxes.
    connect(&m_state, &MetadataFixNavigatorState::musicBrainzRulesChanged, this, [this] {
        refreshRules();
        refreshLookupSource();
    });
    // This signal covers the whole application, so focus changes in other windows arrive too;
    // followAnalyzeFocus filters them out.
    connect(qApp, &QApplication::focusChanged, this, &MetadataFixNavigatorView::followAnalyzeFocus);
    // The sample's load button depends on the same gate as Analyze, so both are refreshed.
    connect(&m_state, &MetadataFixNavigatorState::analyzeGateChanged, this, [this] {
        refreshAnalyze();
        refreshSample();
    });
    for (auto signal : {&MetadataFixNavigatorState::embeddedCaptureResultChanged, &MetadataFixNavigatorState::embeddedCaptureErrorChanged,
                        &MetadataFixNavigatorState::isCapturingEmbeddedChanged, &MetadataFixNavigatorState::embeddedTagsExpandedChanged})
        connect(&m_state, signal, this, [this] { refreshSample(); });
    // A new result comes here as well as to refreshSample, connected just above. Slots run in the
    // order of connection, so the panel's title and count are set before its rows are made again.
    connect(&m_state, &MetadataFixNavigatorState::embeddedCaptureResultChanged, this, [this] { rebuildSampleRows(); });
    connect(&m_state, &MetadataFixNavigatorState::embeddedSearchChanged, this, [this] { rebuildSampleRows(); });
    LibraryModel& model = m_state.model();
    // Connected ahead of refreshHero, which listens to the same signal below, so the folder rows
    // are already new when the blocks are shown or hidden.
    connect(&model, &LibraryModel::libraryFoldersChanged, this, [this] { rebuildFolderRows(); });
    connect(&model, &LibraryModel::unassignedIndexedTrackCountChanged, this, [this] { refreshScope(); });

    for (auto signal : {&LibraryModel::libraryFoldersChanged, &LibraryModel::metadataScanningChanged, &LibraryModel::metadataFindingsChanged,
                        &LibraryModel::metadataLastUserAnalyzeTrackCountChanged,
                        &LibraryModel::metadataMusicBrainzRemainingEligibleChanged, &LibraryModel::metadataMusicBrainzPausedChanged,
                        &LibraryModel::metadataMusicBrainzFailedLookupsChanged})
        connect(&model, signal, this, [this] { refreshHero(); });
    // These can change many times during one run, so they reach only the progress widget and leave
    // the findings, the placeholders and the page height alone.
    for (auto signal : {&LibraryModel::metadataScanPhaseChanged, &LibraryModel::metadataScanIncludesMusicBrainzChanged,
                        &LibraryModel::metadataScanProgressChanged, &LibraryModel::metadataScanStepLabelChanged,
                        &LibraryModel::metadataScanDetailCaptionChanged, &LibraryModel::metadataScanCaptionWarningChanged})
        connect(&model, signal, this, [this] { refreshScanProgress(); });
    connect(&m_state, &MetadataFixNavigatorState::repairPrefetchInFlightChanged, this, [this] { refreshHero(); });

    // Signals report changes only, so the values already there are read once here. Nothing is
    // visible yet at this point: if a scan is already running, refreshHero shows its progress but
    // does not start following it, because it requires Analyze to be visible.
    rebuildFolderRows();
    refreshLookupSource();
    refreshRules();
    refreshSample();
    rebuildSampleRows();
    refreshAnalyze();
    refreshScanProgress();
    refreshHero();
}

// ---- Hero: what follows the scope ----

QWidget* MetadataFixNavigatorView::placeholder(const QString& title, const QString& systemImage, const QString& description,
                                                QWidget* parent)
{
    return MetadataToolsText::emptyState(title, systemImage, description, parent);
}

// Creates each block once and leaves the choice between them to refreshHero, which only shows,
// hides and fills them. The placeholders, the progress and the findings therefore keep their place
// in the column whichever of them is on show.
void MetadataFixNavigatorView::buildHeroBlocks(QVBoxLayout* hero, QWidget* column)
{
    m_scanningBlock = new QFrame(column);
    m_scanningBlock->setObjectName(QStringLiteral("scanningBlock"));
    // The selector names this one frame, so the grey fill and the round corners do not pass to the
    // widgets inside it. It depends on the object name set just above.
    m_scanningBlock->setStyleSheet(
        QStringLiteral("QFrame#scanningBlock { background: rgba(128,128,128,0.14); border-radius: 10px; }"));
    auto* scanning = stack(m_scanningBlock, 0);
    scanning->setContentsMargins(12, 12, 12, 12);
    m_scanProgress = new MetadataScanProgressChrome(false, m_scanningBlock);
    scanning->addWidget(m_scanProgress);
    hero->addWidget(m_scanningBlock);
    // Delivers the block's move and resize events to eventFilter, which keeps the block in view
    // while it is followed.
    m_scanningBlock->installEventFilter(this);
    // Only a following cut short by the page's range reacts to a range change: a relayout of its own
    // (a scheme switch, a resize) never scrolls the page.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // The flag is cleared before following, so one range change leads to one more try.
        // showScanningBlock sets it again if the block is still cut off.
        if (std::exchange(m_scanningBlockAwaitsRange, false))
            followScanningBlock();
    });
    // The scroll bar does not say who moved it. m_scrollingToScanningBlock marks the page's own
    // scrolling; a change of value without it counts as the user's and ends the following.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scrollingToScanningBlock)
            stopFollowingScanningBlock();
    });

    m_noIssues = placeholder(QStringLiteral("No issues found"), QStringLiteral("checkmark.circle"),
                             QStringLiteral("Indexed metadata passes the current checks."), column);
    m_noIssues->setObjectName(QStringLiteral("noIssuesFound"));
    hero->addWidget(m_noIssues);
    m_noMusic = placeholder(QStringLiteral("No indexed music"), QStringLiteral("music.note.list"),
                            QStringLiteral("This scope has no indexed tracks. If the folder contains audio, rescan it from Settings "
                                           "\u2192 Library first."),
                            column);
    m_noMusic->setObjectName(QStringLiteral("noIndexedMusic"));
    hero->addWidget(m_noMusic);
    m_cappedBatchNote = caption(QString(), column);
    m_cappedBatchNote->setObjectName(QStringLiteral("musicBrainzCappedBatch"));
    m_cappedBatchNote->setForegroundRole(QPalette::PlaceholderText);
    hero->addWidget(m_cappedBatchNote);

    m_findingsBlock = new QWidget(column);
    m_findingsBlock->setObjectName(QStringLiteral("findingsBlock"));
    m_findingsBlock->setAttribute(Qt::WA_StaticContents);
    auto* findings = stack(m_findingsBlock, 12);
    // The summaries do not keep the disabled keys themselves: they get one function to read them
    // from the state and one to write them there. The connection below refreshes the boxes when
    // the keys change elsewhere.
    m_summaries = new MetadataFixScanSummaries(
        m_state.model().metadataFindings(),
        {[this] { return m_state.disabledRepairFacetKeys(); }, [this](const QSet<QString>& keys) { m_state.setDisabledRepairFacetKeys(keys); }},
        false, true, m_findingsBlock);
    connect(&m_state, &MetadataFixNavigatorState::disabledRepairFacetKeysChanged, m_summaries, &MetadataFixScanSummaries::refreshFacetBoxes);
    findings->addWidget(m_summaries);
    m_preparing = new QWidget(m_findingsBlock);
    auto* preparing = new QHBoxLayout(m_preparing);
    preparing->setContentsMargins(0, 8, 0, 8);
    preparing->setSpacing(10);
    auto* spinner = new QProgressBar(m_preparing);
    spinner->setRange(0, 0); // busy
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    preparing->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* preparingText = caption(QStringLiteral("Preparing suggested fixes\u2026"), m_preparing, 0.92);
    preparingText->setForegroundRole(QPalette::PlaceholderText);
    preparing->addWidget(preparingText, 1, Qt::AlignVCenter);
    findings->addWidget(m_preparing);
    m_suggestedFixes = new MetadataFixSuggestedFixesView(m_state, m_theme, m_findingsBlock);
    // Where the findings the keys stood in are gone: the window's action, else its first control that acts.
    m_suggestedFixes->setKeysFallback([this]() -> QWidget* {
        if (m_analyze && m_analyze->isVisible() && m_analyze->isEnabled())
            return m_analyze;
        // The true asks for the first stop from the top. The result may be null when the scroll
        // area has no page.
        return widget() ? ReadingOrder::edgeStop(widget(), true) : nullptr;
    });
    findings->addWidget(m_suggestedFixes);
    hero->addWidget(m_findingsBlock);
}

// Passes all six values whichever signal fired, so the widget gets the model's state as a whole
// and not a mix of new and remembered parts.
void MetadataFixNavigatorView::refreshScanProgress()
{
    const LibraryModel& model = m_state.model();
    m_scanProgress->update(model.metadataScanPhase(), model.metadataScanIncludesMusicBrainz(), model.metadataScanProgress(),
                           model.metadataScanStepLabel(), model.metadataScanDetailCaption(), model.metadataScanCaptionWarning());
}

bool MetadataFixNavigatorView::eventFilter(QObject* watched, QEvent* event)
{
    // The run grows the followed progress (its captions) and what stands above it (Analyze's
    // reason): each move or growth shows it again.
    if (watched == m_scanningBlock && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        followScanningBlock();
    // The event is only observed and goes on to the base class, which filters events for the
    // scroll area itself. The scroll is left to a timer, since this runs in the middle of a layout
    // pass.
    return QScrollArea::eventFilter(watched, event);
}

void MetadataFixNavigatorView::resizeEvent(QResizeEvent* event)
{
    // The user's resize of the window, like their scroll, puts the page where they want it.
    stopFollowingScanningBlock();
    // The following is stopped before this call on purpose. The base class adjusts the scroll
    // range, and a range change that found m_scanningBlockAwaitsRange still set would scroll the
    // page back to the progress.
    QScrollArea::resizeEvent(event);
}

// Collapses a burst of requests into one scroll. If a layout pass moves and resizes the block
// three times, the first call sets the flag and starts the timer, and the other two return at
// once.
void MetadataFixNavigatorView::followScanningBlock()
{
    // The order of the two tests matters: the queued flag is set only when the page is following,
    // otherwise it would stay set with no timer to clear it and block later requests.
    if (!m_followScanningBlock || std::exchange(m_scanningBlockShowQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before showing, because the layout activated there can move the block again, and
        // that move must be able to queue another pass.
        m_scanningBlockShowQueued = false;
        showScanningBlock();
    });
}

// Does not cancel a scroll already queued; showScanningBlock finds the flag down and returns. If
// following starts again before that timer fires, the queued scroll serves the new run.
void MetadataFixNavigatorView::stopFollowingScanningBlock()
{
    m_followScanningBlock = false;
    m_scanningBlockAwaitsRange = false;
}

// Runs from the timer, some time after the request, so it checks again that the page still follows
// and that the block is still visible.
void MetadataFixNavigatorView::showScanningBlock()
{
    if (!m_followScanningBlock || !m_scanningBlock->isVisible())
        return;
    // Laid out now, page then column: a block placed by a layout still pending would be shown from
    // where it was before.
    for (QWidget* holder : {widget(), m_scanningBlock->parentWidget()})
        if (holder && holder->layout())
            holder->layout()->activate();
    // Must enclose just the scroll. Left down, the page's own movement would count as the user's
    // and end the following at the first step; left up, the user's scrolling would be missed.
    m_scrollingToScanningBlock = true;
    ensureWidgetVisible(m_scanningBlock, 0, 12);
    m_scrollingToScanningBlock = false;
    const QRect shown(m_scanningBlock->mapTo(viewport(), QPoint(0, 0)), m_scanningBlock->size());
    QScrollBar* bar = verticalScrollBar();
    // Still cut off with the bar at its end means that the range has not grown to the new page
    // height yet. Say the viewport is 600 high, the bar stands at its maximum of 200 and the block
    // spans 760 to 840 on the page: 40 stay hidden. Once the range reaches 252 or more, the next
    // try can scroll to 840 + 12 - 600 = 252.
    m_scanningBlockAwaitsRange = !viewport()->rect().contains(shown) && bar->value() == bar->maximum();
}

// Works out from the model what to show below the scope and can be called at any time, in any
// number. Without folders only the "No library folders" placeholder is left; during a scan the
// progress replaces the verdicts and the findings; after it, the findings or one of the two empty
// placeholders appear.
void MetadataFixNavigatorView::refreshHero()
{
    const LibraryModel& model = m_state.model();
    const bool noFolders = model.libraryFolders().isEmpty();
    const bool scanning = model.metadataScanning();
    const bool noFindings = model.metadataFindings().isEmpty();
    // Empty while no count of an analysis by the user is known. Then neither "No issues found" nor
    // "No indexed music" is shown, as nothing supports either verdict.
    const std::optional<int> analyzed = model.metadataLastUserAnalyzeTrackCount();
    m_noFolders->setVisible(noFolders);
    m_scopeSection->setVisible(!noFolders);
    // The progress opens under Analyze, which may sit at the window's foot: once laid out, the page
    // scrolls the least that shows it, Analyze above it staying in view (when Analyze was in view),
    // and keeps it shown as the run grows it.
    const QRect analyzeShown(m_analyze->mapTo(viewport(), QPoint(0, 0)), m_analyze->size());
    // isHidden() catches the moment the scan begins: this method runs again during the scan, but
    // by then the block is shown. Following therefore starts once for each scan, and a user who
    // has scrolled away is not pulled back by a later refresh.
    if (!noFolders && scanning && m_scanningBlock->isHidden() && m_analyze->isVisible() && viewport()->rect().intersects(analyzeShown)) {
        m_followScanningBlock = true;
        // Only queues the scroll. It runs after control returns to the event loop, when the block
        // has been made visible further down.
        followScanningBlock();
    }
    if (!scanning)
        stopFollowingScanningBlock();
    m_scanningBlock->setVisible(!noFolders && scanning);
    // With no findings, the number of tracks analyzed decides: 250 shows this placeholder, 0 shows
    // the next one, and no number shows neither.
    m_noIssues->setVisible(!noFolders && !scanning && noFindings && analyzed && *analyzed > 0);
    m_noMusic->setVisible(!noFolders && !scanning && noFindings && analyzed && *analyzed == 0);
    // Unreachable says why the lookups stopped, failed searches that they failed: only tracks the
    // cap kept out are the capped batch's.
    const QString note = MusicBrainzScanPhase::afterBatchNote(model.metadataMusicBrainzRemainingEligible(),
                                                              model.metadataMusicBrainzFailedLookups(), model.metadataMusicBrainzPaused());
    // An empty note hides the caption, so no blank gap is left between the blocks.
    m_cappedBatchNote->setVisible(!noFolders && !scanning && !note.isEmpty());
    m_cappedBatchNote->setText(note);
    const bool findings = !noFolders && !scanning && !noFindings;
    // Hidden with the focus in it (a control of the last run's findings, where the focus went when
    // Analyze was disabled), the block hands it on to the page's first control and the scroll area
    // scrolls up to it: the page goes back where it was, and that scroll is not the user's.
    QWidget* focus = window()->focusWidget();
    // Taken only when the findings are about to hide with the focus inside them; in other cases
    // plain setVisible is enough.
    if (!findings && focus && m_findingsBlock->isAncestorOf(focus)) {
        const int kept = verticalScrollBar()->value();
        // Covers both the scroll caused by the focus moving on and the setValue that undoes it, so
        // neither ends the following. On leaving the branch the flag goes back to the value it had
        // before.
        const QScopedValueRollback ours(m_scrollingToScanningBlock, true);
        m_findingsBlock->setVisible(false);
        verticalScrollBar()->setValue(kept);
    } else {
        m_findingsBlock->setVisible(findings);
    }
    // Filled only when the findings are shown. While hidden, the summaries keep the previous list,
    // which nobody sees and which is replaced before they appear again.
    if (findings)
        m_summaries->setFindings(model.metadataFindings());
    // These two take turns inside the findings block: the busy line while the repairs are being
    // prepared, the suggested fixes once they are ready.
    m_preparing->setVisible(m_state.repairPrefetchInFlight());
    m_suggestedFixes->setVisible(!m_state.repairPrefetchInFlight());
    // While a scan or the refresh after a fix hides the findings, the page keeps the height it had:
    // the column would shrink under the user otherwise, and the scroll position with it (the
    // progress and the section being fixed ran off screen). It settles once they are back. A page
    // not shown yet has no height of the user's to keep: held, it opened with a scroll into nothing.
    if (QWidget* page = widget())
        page->setMinimumHeight((scanning || m_state.repairPrefetchInFlight()) && page->isVisible()
                                   ? std::max(page->minimumHeight(), page->height())
                                   : 0);
}

// ---- Folder selection ----

QWidget* MetadataFixNavigatorView::buildFolderSelection()
{
    // Created without a parent; adding it to the scope's layout in the constructor gives it one.
    // The other sections are built the same way.
    auto* section = new QWidget;
    auto* layout = stack(section, 8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(metadataFixSectionHeader(QStringLiteral("Select a Folder"), std::nullopt, section), 1);
    m_scopeCount = caption(QString(), section);
    m_scopeCount->setObjectName(QStringLiteral("scopeTrackCount"));
    m_scopeCount->setWordWrap(false);
    // Qt has no tabular-figures switch: the mono face keeps the count's digits of equal width.
    m_scopeCount->setFont(metadataFixFontInFamily(m_scopeCount->font(), QStringLiteral("Geist Mono")));
    header->addWidget(m_scopeCount);
    m_selectAll = linkButton(QStringLiteral("Select all"), section);
    m_selectAll->setObjectName(QStringLiteral("selectAllFolders"));
    header->addWidget(m_selectAll);
    layout->addLayout(header);
    // The choice rests on the state, not on the button's text: with all folders selected the set
    // is emptied, and with none or only some of them it is filled. The boxes follow through
    // selectedFolderIdsChanged and refreshScope.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_state.setSelectedFolderIds(m_state.allFoldersSelected() ? QSet<qint64>{} : m_state.allLibraryFolderIds());
    });

    m_largeScopeWarning = caption(QStringLiteral("Very large selection \u2014 Analyze may take a while."), section);
    colour(m_largeScopeWarning, kOrange);
    layout->addWidget(m_largeScopeWarning);

    auto* card = new MetadataFixGroupedCard(section);
    // The folder rows get a widget and a layout of their own, so rebuildFolderRows can empty that
    // layout without touching the divider and the "Include unassigned tracks" box in the same
    // card.
    auto* rows = new QWidget(card);
    m_folderRows = stack(rows, 0);
    card->contentLayout()->addWidget(rows);
    card->contentLayout()->addSpacing(4);
    card->contentLayout()->addWidget(MetadataToolsText::divider(card));
    card->contentLayout()->addSpacing(4);
    m_includeUnassigned = new QCheckBox(QStringLiteral("Include unassigned tracks"), card);
    m_includeUnassigned->setObjectName(QStringLiteral("includeUnassignedTracks"));
    card->contentLayout()->addWidget(m_includeUnassigned);
    connect(m_includeUnassigned, &QCheckBox::toggled, this, [this](bool on) { m_state.setIncludeOrphans(on); });
    layout->addWidget(card);
    return section;
}

// Throws away the rows and makes new ones from the model's folders. The old check boxes are
// deleted at once, so a box's own toggled signal must not lead here; its path is
// setSelectedFolderIds and then refreshScope, which changes the boxes in place.
void MetadataFixNavigatorView::rebuildFolderRows()
{
    // takeAt passes ownership of the item to the caller, and deleting an item does not delete its
    // widget, so both are deleted.
    while (QLayoutItem* item = m_folderRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The map holds plain pointers to the boxes just deleted. It must be empty before anything,
    // refreshScope included, walks it again.
    m_folderToggles.clear();
    bool first = true;
    for (const LibraryFolderRoot& folder : m_state.model().libraryFolders()) {
        // Puts a divider before each row but the first: three folders give three rows with two
        // dividers between them, and none at either end.
        if (!first) {
            auto* inset = new QWidget;
            auto* insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(4, 0, 0, 0);
            insetLayout->addWidget(MetadataToolsText::divider(inset));
            m_folderRows->addWidget(inset);
        }
        first = false;
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 5, 0, 5);
        rowLayout->setSpacing(6);
        auto* toggle = new QCheckBox(row);
        // The box itself has no text, as the name stands in a separate label beside it, so a
        // screen reader gets the folder's name and path from here.
        toggle->setAccessibleName(folder.label);
        toggle->setAccessibleDescription(folder.pathPrefix);
        rowLayout->addWidget(toggle, 0, Qt::AlignTop);
        auto* texts = new QWidget(row);
        auto* textLayout = stack(texts, 1);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        // Whole when the row has room, else cut: a long name never widens the column past the window.
        auto* name = new ElidedLine(folder.label, Qt::ElideRight, texts);
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        name->setBuddy(toggle);
        titleRow->addWidget(name);
        if (!folder.isVisible) {
            auto* hidden = caption(QStringLiteral("Hidden from browse"), texts, 0.75);
            hidden->setWordWrap(false);
            colour(hidden, kOrange);
            titleRow->addWidget(hidden);
        }
        titleRow->addStretch(1);
        textLayout->addLayout(titleRow);
        // Cut in the middle to the row's width: the folder's start and its own name stay visible.
        auto* path = new ElidedLine(folder.pathPrefix, Qt::ElideMiddle, texts);
        path->setFont(scaledFont(path, 0.75));
        path->setForegroundRole(QPalette::PlaceholderText);
        textLayout->addWidget(path);
        rowLayout->addWidget(texts, 1);
        m_folderRows->addWidget(row);
        // The id is copied because the handler runs long after the loop, when the folder reference
        // is no longer valid.
        const qint64 id = folder.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            // Edits a copy of the selection and hands the whole set back, so the change goes
            // through the setter and its signal.
            QSet<qint64> ids = m_state.selectedFolderIds();
            if (on)
                ids.insert(id);
            else
                ids.remove(id);
            m_state.setSelectedFolderIds(ids);
        });
        m_folderToggles.insert(id, toggle);
    }
    // New boxes start unticked, and their handlers are already connected. refreshScope ticks them
    // with signals blocked, so restoring the selection is not taken for clicks.
    refreshScope();
}

// Shows the count, the button and the ticks as the state has them. The count has three cases:
// unknown hides the label, above zero shows the number in the user's locale, and zero says that
// there are no indexed tracks.
void MetadataFixNavigatorView::refreshScope()
{
    const std::optional<qint64> count = m_state.scopedTrackCount();
    if (!count) {
        m_scopeCount->clear();
        m_scopeCount->hide();
    } else if (*count > 0) {
        m_scopeCount->setText(QLocale().toString(*count) + QStringLiteral(" tracks"));
        m_scopeCount->setForegroundRole(QPalette::PlaceholderText);
        // An empty palette drops the orange that an earlier zero count set on the label, so its
        // colours come from its parent again.
        m_scopeCount->setPalette(QPalette());
        m_scopeCount->show();
    } else {
        m_scopeCount->setText(QStringLiteral("No indexed tracks"));
        colour(m_scopeCount, kOrange);
        m_scopeCount->show();
    }
    const bool all = m_state.allFoldersSelected();
    m_selectAll->setText(all ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    m_selectAll->setToolTip(all ? QStringLiteral("Clear every folder checkbox.")
                                : QStringLiteral("Select every library folder, including those hidden from Browse."));
    m_selectAll->setEnabled(!m_state.model().libraryFolders().isEmpty());
    // Strictly above the threshold: a selection exactly at it shows no warning, and neither does
    // an unknown count.
    m_largeScopeWarning->setVisible(count && *count > MetadataAuditLimits::largeScopeWarningThreshold);
    const QSet<qint64>& selected = m_state.selectedFolderIds();
    for (auto it = m_folderToggles.cbegin(); it != m_folderToggles.cend(); ++it) {
        // Without the blocker, each tick that changes here would run the row's handler and send a
        // selection back to the state while the loop is still at work.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(selected.contains(it.key()));
    }
    const QSignalBlocker blocker(m_includeUnassigned);
    m_includeUnassigned->setChecked(m_state.includeOrphans());
    // With no unassigned tracks the box is disabled but keeps its tick, so the choice is still
    // there when such tracks appear.
    m_includeUnassigned->setEnabled(m_state.model().unassignedIndexedTrackCount() != 0);
}

// ---- Lookup source ----

QWidget* MetadataFixNavigatorView::buildLookupSource()
{
    // The two cards work as a pair of options, though nothing groups them: a click only sets the
    // state, and refreshLookupSource then marks one card and unmarks the other.
    auto* section = new QWidget;
    auto* layout = stack(section, 8);
    layout->addWidget(metadataFixSectionHeader(QStringLiteral("Infer from"), std::nullopt, section));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_localCard = new MetadataFixLookupSourceCard(m_theme, QStringLiteral("Local first"),
                                                  QStringLiteral("Folder names, filenames, and tags on the files."),
                                                  QStringLiteral("folder"), section);
    m_localCard->setObjectName(QStringLiteral("lookupSourceLocal"));
    m_musicBrainzCard = new MetadataFixLookupSourceCard(
        m_theme, QStringLiteral("MusicBrainz"), QStringLiteral("Verify tags and fill empties (corrections follow Rules)."),
        QStringLiteral("globe"), section);
    m_musicBrainzCard->setObjectName(QStringLiteral("lookupSourceMusicBrainz"));
    m_musicBrainzCard->setFootnote(
        MusicBrainzScanProgressCopy::rateLimitCardLine());
    row->addWidget(m_localCard, 1);
    row->addWidget(m_musicBrainzCard, 1);
    layout->addLayout(row);
    connect(m_localCard, &QAbstractButton::clicked, this, [this] { m_state.setMusicBrainzLookupEnabled(false); });
    connect(m_musicBrainzCard, &QAbstractButton::clicked, this, [this] { m_state.setMusicBrainzLookupEnabled(true); });
    return section;
}

// Both cards get their estimate whichever is selected, so the times can be compared before
// choosing. The count may be unknown and is passed on as such; the cap matters only to the
// MusicBrainz card.
void MetadataFixNavigatorView::refreshLookupSource()
{
    namespace Estimate = MetadataFixAnalyzeDurationEstimate;
    const bool musicBrainz = m_state.musicBrainzLookupEnabled();
    const std::optional<qint64> count = m_state.scopedTrackCount();
    const qint64 cap = m_state.musicBrainzRules().lookupCap;
    m_localCard->setSelected(!musicBrainz);
    m_musicBrainzCard->setSelected(musicBrainz);
    m_localCard->setEstimate(Estimate::localPhrase(count), Estimate::localTimingStatus(count),
                             QStringLiteral("Approximate Analyze time for the selected folders. Disk speed varies."));
    m_musicBrainzCard->setEstimate(
        Estimate::musicBrainzPhrase(count, cap), Estimate::musicBrainzTimingStatus(count, cap),
        QStringLiteral("Approximate Analyze time. Includes the local pass, then up to the Rules lookup cap of MusicBrainz "
                       "requests. Kavro waits at least 1.1s between requests; real pace is often slower when MusicBrainz is "
                       "busy or retries."));
}

// ---- Rules ----

QWidget* MetadataFixNavigatorView::buildRules()
{
    // Puts together three parts: the suggestion families, the MusicBrainz rules and the embedded
    // tags sample. The boxes are kept in maps, by rule and by field name, for refreshRules to find
    // again.
    auto* section = new QWidget;
    auto* layout = stack(section, 8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(metadataFixSectionHeader(QStringLiteral("Rules"), std::nullopt, section), 1);
    m_restoreDefaults = linkButton(QStringLiteral("Restore defaults"), section);
    m_restoreDefaults->setObjectName(QStringLiteral("restoreRuleDefaults"));
    m_restoreDefaults->setToolTip(QStringLiteral("Turn every suggestion family back on and reset MusicBrainz Rules."));
    header->addWidget(m_restoreDefaults);
    layout->addLayout(header);
    connect(m_restoreDefaults, &QPushButton::clicked, this, [this] { m_state.restoreRuleDefaults(); });

    auto* families = new MetadataFixGroupedCard(section);
    families->contentLayout()->setSpacing(8);
    families->contentLayout()->setContentsMargins(12, 12, 12, 12);
    for (MetadataFixSuggestionRule rule : MetadataFixSuggestionRules::all()) {
        auto* toggle = new QCheckBox(MetadataFixSuggestionRules::title(rule), families);
        toggle->setObjectName(toText(rule));
        toggle->setToolTip(MetadataFixSuggestionRules::help(rule));
        toggle->setAccessibleDescription(MetadataFixSuggestionRules::help(rule));
        families->contentLayout()->addWidget(toggle);
        // The rule is captured by value, so each box keeps its own after the loop has moved on.
        connect(toggle, &QCheckBox::toggled, this, [this, rule](bool on) { m_state.setSuggestionRuleEnabled(rule, on); });
        m_ruleToggles.insert(rule, toggle);
    }
    layout->addWidget(families);

    // The heading and the card share this one widget, so refreshRules can hide them together when
    // MusicBrainz lookup is off.
    m_musicBrainzBlock = new QWidget(section);
    auto* block = stack(m_musicBrainzBlock, 8);
    block->addWidget(metadataFixSectionHeader(QStringLiteral("MusicBrainz"), std::nullopt, m_musicBrainzBlock));
    auto* rules = new MetadataFixGroupedCard(m_musicBrainzBlock);
    rules->contentLayout()->setSpacing(8);
    rules->contentLayout()->setContentsMargins(12, 12, 12, 12);
    for (const MusicBrainzToggle& entry : musicBrainzToggles()) {
        auto* toggle = new QCheckBox(QString::fromUtf8(entry.label), rules);
        toggle->setObjectName(QString::fromLatin1(entry.field));
        if (entry.help) {
            toggle->setToolTip(QString::fromUtf8(entry.help));
            toggle->setAccessibleDescription(QString::fromUtf8(entry.help));
        }
        rules->contentLayout()->addWidget(toggle);
        // Copied out of the table row so that the handler holds the member pointer itself and does
        // not depend on the loop variable.
        const auto flag = entry.flag;
        connect(toggle, &QCheckBox::toggled, this, [this, flag](bool on) {
            // Takes a copy of the rules, changes one flag and hands the whole value back; the
            // other rules, the lookup cap among them, go along unchanged.
            MusicBrainzFixRules changed = m_state.musicBrainzRules();
            changed.*flag = on;
            m_state.setMusicBrainzRules(changed);
        });
        m_musicBrainzToggles.insert(QString::fromLatin1(entry.field), toggle);
    }
    m_lookupCap = new QSpinBox(rules);
    m_lookupCap->setObjectName(QStringLiteral("lookupCap"));
    // Set before valueChanged is connected further down. setRange can move the current value into
    // the range, and that must not reach the state as if the user had chosen it.
    m_lookupCap->setRange(MusicBrainzFixRules::minimumLookupCap, MusicBrainzFixRules::maximumLookupCap);
    m_lookupCap->setSingleStep(100);
    m_lookupCap->setPrefix(QStringLiteral("Lookup cap \u00B7 "));
    m_lookupCap->setSuffix(QStringLiteral(" tracks"));
    m_lookupCap->setToolTip(QStringLiteral("Album-aware ceiling per Analyze. Re-run to continue through remaining eligible tracks."));
    m_lookupCap->setAccessibleName(QStringLiteral("Lookup cap"));
    rules->contentLayout()->addWidget(m_lookupCap, 0, Qt::AlignLeft);
    connect(m_lookupCap, &QSpinBox::valueChanged, this, [this](int cap) { m_state.setMusicBrainzLookupCap(cap); });
    m_retryLookups = linkButton(QStringLiteral("Retry MusicBrainz lookups"), rules);
    m_retryLookups->setObjectName(QStringLiteral("retryMusicBrainzLookups"));
    m_retryLookups->setToolTip(
        QStringLiteral("Clears resume progress so the next Analyze asks MusicBrainz again (use after network errors)."));
    rules->contentLayout()->addWidget(m_retryLookups, 0, Qt::AlignLeft);
    connect(m_retryLookups, &QPushButton::clicked, this, [this] { m_state.retryMusicBrainzLookups(); });
    block->addWidget(rules);
    layout->addWidget(m_musicBrainzBlock);

    // Added to the section and not to the MusicBrainz block, so the sample stays available when
    // that block is hidden.
    layout->addWidget(buildEmbeddedTags());
    return section;
}

// Sets the boxes and the cap from the state after any change of rules, including a restore of the
// defaults. It expects buildRules to have filled both maps.
void MetadataFixNavigatorView::refreshRules()
{
    for (auto it = m_ruleToggles.cbegin(); it != m_ruleToggles.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_state.suggestionRuleEnabled(it.key()));
    }
    const MusicBrainzFixRules& rules = m_state.musicBrainzRules();
    for (const MusicBrainzToggle& entry : musicBrainzToggles()) {
        // A missing key would give a null pointer here. The lookup finds a box for each row
        // because buildRules filled the map from the same table with the same conversion of the
        // name.
        QCheckBox* toggle = m_musicBrainzToggles.value(QString::fromLatin1(entry.field));
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(rules.*entry.flag);
    }
    {
        // The braces end the blocking right after setValue, so the spin box's signals are live
        // again when the method goes on.
        const QSignalBlocker blocker(m_lookupCap);
        m_lookupCap->setValue(rules.lookupCap);
    }
    m_restoreDefaults->setEnabled(!m_state.rulesAtDefaults());
    m_musicBrainzBlock->setVisible(m_state.musicBrainzLookupEnabled());
}

// ---- Embedded tags sample ----

QWidget* MetadataFixNavigatorView::buildEmbeddedTags()
{
    // Builds the foldable sample: a disclosure button over a content widget with the load button,
    // the progress and error lines and the result panel. Only the structure is made here;
    // refreshSample decides what is visible and rebuildSampleRows fills the list.
    auto* group = new QWidget;
    auto* layout = stack(group, 8);
    m_embeddedDisclosure = new QToolButton(group);
    m_embeddedDisclosure->setObjectName(QStringLiteral("embeddedTagsDisclosure"));
    m_embeddedDisclosure->setText(QStringLiteral("Embedded tags"));
    m_embeddedDisclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_embeddedDisclosure->setCheckable(true);
    m_embeddedDisclosure->setAutoRaise(true);
    m_embeddedDisclosure->setFont(scaledFont(m_embeddedDisclosure, 0.95, QFont::Medium));
    layout->addWidget(m_embeddedDisclosure, 0, Qt::AlignLeft);
    // The button does not unfold the content itself. It sets the state, whose signal leads to
    // refreshSample, so a click and a change from elsewhere take the same path.
    connect(m_embeddedDisclosure, &QToolButton::toggled, this, [this](bool on) { m_state.setEmbeddedTagsExpanded(on); });

    m_embeddedContent = new QWidget(group);
    auto* content = stack(m_embeddedContent, 10);
    auto* hint = caption(QStringLiteral("Compare disc and track numbers with tags in the file."), m_embeddedContent);
    hint->setForegroundRole(QPalette::PlaceholderText);
    content->addWidget(hint);
    m_loadSample = new QPushButton(QStringLiteral("Load sample"), m_embeddedContent);
    m_loadSample->setObjectName(QStringLiteral("loadEmbeddedSample"));
    ThemedSymbol::setIcon(m_loadSample, QStringLiteral("doc.text.magnifyingglass"), ThemedSymbol::role(QPalette::ButtonText));
    content->addWidget(m_loadSample, 0, Qt::AlignLeft);
    connect(m_loadSample, &QPushButton::clicked, this, [this] { m_state.loadEmbeddedTagsSample(); });
    m_sampleProgress = caption(QStringLiteral("Reading file metadata\u2026"), m_embeddedContent);
    content->addWidget(m_sampleProgress);
    m_sampleError = caption(QString(), m_embeddedContent);
    m_sampleError->setObjectName(QStringLiteral("embeddedSampleError"));
    colour(m_sampleError, kRed);
    content->addWidget(m_sampleError);

    m_samplePanel = new QWidget(m_embeddedContent);
    auto* panel = stack(m_samplePanel, 8);
    m_sampleTitle = new QLabel(m_samplePanel);
    m_sampleTitle->setFont(scaledFont(m_sampleTitle, 0.95, QFont::Medium));
    panel->addWidget(m_sampleTitle);
    m_samplePath = caption(QString(), m_samplePanel, 0.75);
    // Replaces the family but takes the point size from the caption's font, which is already
    // scaled down.
    m_samplePath->setFont(QFont(QStringLiteral("Geist Mono"), m_samplePath->font().pointSize()));
    m_samplePath->setForegroundRole(QPalette::PlaceholderText);
    m_samplePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel->addWidget(m_samplePath);
    m_sampleCount = caption(QString(), m_samplePanel, 0.75);
    m_sampleCount->setObjectName(QStringLiteral("embeddedSampleCount"));
    m_sampleCount->setForegroundRole(QPalette::PlaceholderText);
    panel->addWidget(m_sampleCount);
    m_sampleFilter = new QLineEdit(m_samplePanel);
    m_sampleFilter->setObjectName(QStringLiteral("embeddedSampleFilter"));
    m_sampleFilter->setPlaceholderText(QStringLiteral("Filter keys or values"));
    m_sampleFilter->setClearButtonEnabled(true);
    panel->addWidget(m_sampleFilter);
    // Filtering goes through the state: embeddedSearchChanged calls rebuildSampleRows, which makes
    // the list again with the new text.
    connect(m_sampleFilter, &QLineEdit::textChanged, this, [this](const QString& text) { m_state.setEmbeddedSearch(text); });
    // The tags scroll in an area of their own, between 120 and 240 high, so that a file with many
    // tags does not stretch the whole page.
    auto* scroll = new QScrollArea(m_samplePanel);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(120);
    scroll->setMaximumHeight(240);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    m_sampleRows = stack(rows, 6);
    m_sampleRows->setContentsMargins(8, 8, 8, 8);
    scroll->setWidget(rows);
    panel->addWidget(scroll);
    content->addWidget(m_samplePanel);
    layout->addWidget(m_embeddedContent);
    return group;
}

// Sets all of the sample except its rows. These are left to rebuildSampleRows, so folding the
// section or a change of the busy state does not make the list again.
void MetadataFixNavigatorView::refreshSample()
{
    const bool expanded = m_state.embeddedTagsExpanded();
    {
        const QSignalBlocker blocker(m_embeddedDisclosure);
        m_embeddedDisclosure->setChecked(expanded);
    }
    m_embeddedDisclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_embeddedContent->setVisible(expanded);
    const bool capturing = m_state.isCapturingEmbedded();
    // Needs all three: no reason that keeps Analyze disabled, no capture already running, and no
    // other work on the metadata.
    m_loadSample->setEnabled(!m_state.analyzeDisabledReason() && !capturing && !m_state.fixMetadataInteractionsBusy());
    m_sampleProgress->setVisible(capturing);
    const QString error = m_state.embeddedCaptureError().value_or(QString());
    m_sampleError->setText(error);
    m_sampleError->setVisible(!error.isEmpty());
    // The pair holds the sampled track first and what was captured from its file second. Without a
    // result the panel is hidden and its labels keep their old text unseen.
    const auto& result = m_state.embeddedCaptureResult();
    m_samplePanel->setVisible(result.has_value());
    if (result) {
        m_sampleTitle->setText(result->first.title);
        m_samplePath->setText(result->first.path);
        // Counts all items captured, so the number stays the same while the filter shortens the
        // list below it.
        m_sampleCount->setText(QLocale().toString(result->second.items.size()) + QStringLiteral(" items captured"));
    }
}

void MetadataFixNavigatorView::rebuildSampleRows()
{
    {
        const QSignalBlocker blocker(m_sampleFilter);
        // The comparison protects typing. Each key pressed goes to the state and comes back here,
        // and setText puts the cursor at the end even when the text is the same; without the test,
        // typing in the middle of a word would jump to its end.
        if (m_sampleFilter->text() != m_state.embeddedSearch())
            m_sampleFilter->setText(m_state.embeddedSearch());
    }
    // The last item is the stretch, which has no widget; deleting the null pointer it returns does
    // nothing.
    while (QLayoutItem* item = m_sampleRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownSampleIdentifiers.clear();
    const auto& result = m_state.embeddedCaptureResult();
    // The old rows and the list of identifiers are cleared by now, so without a result both are
    // left empty.
    if (!result)
        return;
    QWidget* parent = m_sampleRows->parentWidget();
    for (const EmbeddedTagItem& item : MetadataFixNavigatorState::filteredEmbeddedTagItems(result->second.items, m_state.embeddedSearch())) {
        auto* row = new QWidget(parent);
        auto* layout = stack(row, 2);
        layout->setContentsMargins(0, 4, 0, 4);
        const QString identifier = item.identifier.value_or(QStringLiteral("(no identifier)"));
        m_shownSampleIdentifiers.append(identifier);
        auto* id = new QLabel(identifier, row);
        id->setFont(metadataFixFontInFamily(row->font(), QStringLiteral("Geist Mono"), 0.85));
        layout->addWidget(id);
        if (item.keySpace || item.commonKey) {
            auto* keys = new QHBoxLayout;
            keys->setSpacing(6);
            if (item.keySpace) {
                auto* keySpace = caption(*item.keySpace, row, 0.75);
                keySpace->setFont(scaledFont(keySpace, 0.75, QFont::Medium));
                keySpace->setForegroundRole(QPalette::PlaceholderText);
                keys->addWidget(keySpace);
            }
            if (item.commonKey) {
                auto* commonKey = caption(*item.commonKey, row, 0.75);
                commonKey->setForegroundRole(QPalette::PlaceholderText);
                keys->addWidget(commonKey);
            }
            keys->addStretch(1);
            layout->addLayout(keys);
        }
        // The kinds of value are tested one by one and not as alternatives, so an item that
        // carries several shows a line for each, and an item with none shows only its identifier
        // and keys.
        if (item.stringValue) {
            auto* value = new QLabel(*item.stringValue, row);
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(value);
        }
        if (item.numberValue) {
            // 120 reads "120.0", as a plain decimal.
            QString number = QString::number(*item.numberValue, 'g', 15);
            // 120 is formatted as "120" and becomes "120.0", while 3.25 already has its point. The
            // letters leave other forms alone: "1e+20" contains an e, "nan" an n and "inf" both i
            // and n.
            if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'n') && !number.contains(u'i'))
                number += QStringLiteral(".0");
            layout->addWidget(caption(number, row));
        }
        if (item.dateValue)
            layout->addWidget(caption(QLocale().toString(item.dateValue->date(), QLocale::ShortFormat), row));
        if (item.dataSummary) {
            auto* summary = caption(*item.dataSummary, row, 0.75);
            summary->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(summary);
        }
        m_sampleRows->addWidget(row);
    }
    // Keeps a short list at the top of its scroll area. It is removed with the rows at each
    // rebuild and so has to be added again.
    m_sampleRows->addStretch(1);
}

QStringList MetadataFixNavigatorView::shownSampleIdentifiers() const
{
    return m_shownSampleIdentifiers;
}

// ---- Analyze ----

bool MetadataFixNavigatorView::focusNextPrevChild(bool next)
{
    // Tab reads the page top to bottom: blocks made again after the page was built (the folders, the
    // findings) stood at the end of Qt's chain, and Tab jumped between the page's foot and top.
    const auto inReadingOrder = [this, next]() -> QWidget* {
        // Null means that there is nothing to decide here: no page, no focus, or the focus outside
        // the page. The callers then fall back on Qt's own order.
        QWidget* from = window()->focusWidget();
        QWidget* page = widget();
        if (!page || !from || !page->isAncestorOf(from))
            return nullptr;
        // A null result means that the focus is on the last stop in this direction, so the search
        // goes on outside the page.
        if (QWidget* to = ReadingOrder::stopBeside(page, from, next))
            return to;
        // Past the page's end: the window's controls outside it (its Close), else round the page.
        for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain())
            if (w->window() == window() && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
                && w->isEnabled() && w->isVisible())
                return w;
        // Nothing outside takes the focus, so it goes round: forward from the last stop to the
        // first, backward from the first to the last.
        return ReadingOrder::edgeStop(page, next);
    };
    // Set only while refreshAnalyze disables the button. Qt then looks for the next focus widget
    // at once, and the request climbs through the parents to this method, where it must be told
    // apart from a press of Tab.
    if (m_handingOnAnalyzeFocus) {
        // The keys stay where the user looks: on the run's progress just under Analyze, not on the
        // first control of the page.
        if (QProgressBar* bar = m_scanProgress->bar(); bar->isVisible()) {
            bar->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // The focus moves, the page does not scroll to it; ringed as the last input asks (no key
        // moved it: Analyze picked as the window opened goes disabled once the scope counts no track).
        if (QWidget* to = inReadingOrder()) {
            to->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Calls QWidget's version and skips QScrollArea's on purpose: the latter scrolls to the
        // widget that got the focus, and the page must stay where it is during this hand-off.
        return QWidget::focusNextPrevChild(next);
    }
    if (QWidget* to = inReadingOrder()) {
        // The reason tells the new control which way the keys came, as Qt's own Tab handling does;
        // styles may use it when drawing the focus ring.
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // The target may be a control of the window outside the page, and there is nothing to
        // scroll to for that one.
        if (isAncestorOf(to))
            ensureWidgetVisible(to);
        return true;
    }
    return QScrollArea::focusNextPrevChild(next);
}

// Tracks whether the focus is still where disabling Analyze put it. Say it went to the progress
// bar: if that is hidden, the next control becomes the holder; if the user moves to another
// control, the holder is cleared, and refreshAnalyze leaves the focus alone when the button comes
// back.
void MetadataFixNavigatorView::followAnalyzeFocus(QWidget* old, QWidget* now)
{
    if (!m_analyzeFocusHolder || !now || !window()->isAncestorOf(now))
        return; // the window lost the keys, or kept them
    // A holder hidden or disabled with the focus hands it on: still the run's, not the user's.
    if (old == m_analyzeFocusHolder && (!old->isVisible() || !old->isEnabled()))
        m_analyzeFocusHolder = now;
    else if (now != m_analyzeFocusHolder)
        m_analyzeFocusHolder = nullptr;
}

// Builds the reason line above the button, so that an explanation for a disabled Analyze is read
// first. Both are filled by refreshAnalyze.
QWidget* MetadataFixNavigatorView::buildAnalyze()
{
    auto* section = new QWidget;
    auto* layout = stack(section, 8);
    m_analyzeReason = caption(QString(), section);
    m_analyzeReason->setObjectName(QStringLiteral("analyzeDisabledReason"));
    colour(m_analyzeReason, kOrange);
    layout->addWidget(m_analyzeReason);
    m_analyze = new QPushButton(QStringLiteral("Analyze"), section);
    m_analyze->setObjectName(QStringLiteral("analyze"));
    // In a dialog, Enter then presses this button when no other button takes the key.
    m_analyze->setDefault(true);
    m_analyze->setMinimumHeight(34);
    m_analyze->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_analyze);
    connect(m_analyze, &QPushButton::clicked, this, [this] { m_state.runAnalyze(); });
    return section;
}

// Decides whether Analyze can run and moves the focus with it. On disabling, the focus goes to the
// progress or another control; on enabling, it returns if it still rests on the holder. A refresh
// while the button is already disabled changes neither, so the holder outlasts the run's many
// updates.
void MetadataFixNavigatorView::refreshAnalyze()
{
    const std::optional<QString> reason = m_state.analyzeDisabledReason();
    m_analyzeReason->setText(reason.value_or(QString()));
    m_analyzeReason->setVisible(reason.has_value());
    // Being busy disables the button too, but gives no reason: the line above then stays hidden.
    const bool enabled = !reason && !m_state.fixMetadataInteractionsBusy();
    // Disabled with the focus, the button hands it on to the next control of the chain (the first of
    // the page), and the page would scroll up to it: the hand-off leaves the page where it is.
    const bool handsOn = !enabled && m_analyze->isEnabled() && window()->focusWidget() == m_analyze;
    // This must come before setEnabled(false), since focusNextPrevChild picks the progress bar
    // only if it is already visible. The state's signal may arrive here before the model's has
    // shown the block.
    if (handsOn && m_state.model().metadataScanning())
        refreshHero(); // the progress shows first, to take the focus
    // Raised only around setEnabled, which moves the focus before it returns. Left up, it would
    // make a later press of Tab look like a hand-off.
    m_handingOnAnalyzeFocus = handsOn;
    m_analyze->setEnabled(enabled);
    m_handingOnAnalyzeFocus = false;
    if (handsOn) {
        // Read after the button is disabled, so this is the widget that received the focus.
        m_analyzeFocusHolder = window()->focusWidget();
    } else if (enabled && m_analyzeFocusHolder) {
        // The focus returns only if the user has left it where the run put it; otherwise it stays
        // with the control they chose. The holder is cleared in both cases, because the run's
        // claim on the focus ends here.
        if (window()->focusWidget() == m_analyzeFocusHolder)
            m_analyze->setFocus(Qt::OtherFocusReason);
        m_analyzeFocusHolder = nullptr;
    }
    if (reason)
        m_analyze->setToolTip(*reason);
    else if (m_state.musicBrainzLookupEnabled())
        m_analyze->setToolTip(QStringLiteral("Infer from folder layout and tags on the files, then ask MusicBrainz to verify tags and "
                                             "fill empties (corrections follow Rules)."));
    else
        m_analyze->setToolTip(QStringLiteral("Infer from folder names, filenames, and tags on the files in the selected folders."));
    // Repeats the tooltip, whether it is the reason or the description, so that assistive tools
    // give the same explanation as the pointer does.
    m_analyze->setAccessibleDescription(m_analyze->toolTip());
}

} // namespace kavro
