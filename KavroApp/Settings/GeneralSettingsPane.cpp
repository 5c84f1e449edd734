/*
 * Builds the General tab and ties its controls to the settings store and the library model. User
 * changes go out through handlers, and refresh brings the stored state back whenever the store,
 * the status line setting or the folder list changes. In the support app a further group of
 * sections is built, whose controls stay null elsewhere, so refresh tests them before use. The
 * stress and seed commands go through a table of hooks that may be absent or incomplete; it is
 * checked when the buttons are built and again when they are clicked. Resetting and seeding each
 * go through a confirmation box that does not block.
 */
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Support/Alert.h"

#include "KavroApp/Model/BrowseStatusPreferences.h"
#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Model/GenreArtTheme.h"
#include "KavroApp/Model/LibraryIOStressPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroApp/Settings/AppSettingsDefaults.h"
#include "KavroApp/Settings/LibraryHealthCheckSection.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Both names also appear in the reset list of AppSettingsDefaults and must stay identical to the
// entries there.
const QString kAbbreviateKey = QStringLiteral("browseVariousArtistsAbbreviateArtistLabel");
const QString kForceSkeletonsKey = QStringLiteral("browseForceSkeletonsVisible");
constexpr int kLogPathCharacters = 150; // about three lines of the pane's width, before eliding

// Plain text keeps QLabel from reading markup in what it shows; the stress summaries, which come
// from outside this class, pass through such a label too.
QLabel* generalText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* generalButton(const QString& title, const QString& hoverHelp = {})
{
    auto* b = new QPushButton(title);
    if (!hoverHelp.isEmpty())
        b->setToolTip(hoverHelp);
    return b;
}

// The support build's instructions (its log and report paths included); empty elsewhere.
QString supportInstructionsSummary()
{
    // The table may be missing and its entry may be unset; either way the section simply gets an
    // empty help text.
    const SupportHooks* hooks = SupportHooksTable::get();
    return hooks && hooks->instructionsSummary ? hooks->instructionsSummary() : QString();
}

// The path in at most about three lines, the middle left out.
QString elidedMiddle(const QString& text)
{
    if (text.size() <= kLogPathCharacters)
        return text;
    // One character is set aside for the ellipsis: (150 - 1) / 2 gives 74 on each side, so a path
    // of 151 characters becomes 74 + 1 + 74 = 149. Both the start of the path and the file name at
    // its end stay readable, unless the name itself is longer than that.
    const int side = (kLogPathCharacters - 1) / 2;
    return text.left(side) + QChar(0x2026) + text.right(side);
}

} // namespace

QString GeneralSettingsPane::resetConfirmationTitle() { return tr("Reset all settings to their defaults?"); }

QString GeneralSettingsPane::resetConfirmationMessage()
{
    return tr("appearance, General, Playback, Kavro widget, and Library settings in this window will return to their built-in "
              "defaults. Library folders, playlists, and equalizer presets are not changed.");
}

// Builds the sections from top to bottom, connects the outside signals last and then fills in the
// values with one refresh. The library, playback engine and store are kept by reference and must
// outlive the pane. The reset callback is kept as well and handed on when a reset is confirmed.
GeneralSettingsPane::GeneralSettingsPane(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                                         std::function<void()> onResetAllSettings, QWidget* parent)
    : QWidget(parent), m_library(library), m_playback(playback), m_settings(settings),
      m_onResetAllSettings(std::move(onResetAllSettings))
{
    setObjectName(QStringLiteral("generalSettingsPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);
    const bool support = KavroAppStorage::isSupportApp();

    // 1. Genres browse.
    QVBoxLayout* section = form->addSection(tr("Genres browse"), tr("Grid tile art only. List browse stays text-only."));
    // Each segment carries its index in GenreArtThemeSetting::allCases as its id. The click
    // handler and refresh both use the id to find the theme.
    m_genreArt = new QButtonGroup(this);
    QList<std::pair<QString, int>> arts;
    for (int i = 0; i < int(GenreArtThemeSetting::allCases.size()); ++i)
        arts.append({GenreArtThemeSetting::title(GenreArtThemeSetting::allCases[i]), i});
    QWidget* strip = settingsSegmentedControl(m_genreArt, arts);
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Tile art"), tr("Pattern is the generated motif. Icons uses a bundled symbol pack from the genre "
                                                 "family. Unknown names keep the pattern. Custom images still override. List is "
                                                 "unchanged.")),
        strip));
    // idClicked reports clicks and not setChecked, so refresh can mark a segment without storing
    // anything.
    connect(m_genreArt, &QButtonGroup::idClicked, this,
            [this](int id) { GenreArtThemeSetting::setCurrent(m_settings, GenreArtThemeSetting::allCases[id]); });

    // 2. Browse status.
    section = form->addSection(tr("Browse status"), tr("Subtitle under navigation title; View → Show Status."));
    m_showStatus = new QCheckBox;
    section->addWidget(SettingsForm::row(generalText(tr("Show browse status")), m_showStatus));
    // This one goes through the model instead of the store, because the model holds the value,
    // announces its changes and is where refresh reads it back.
    connect(m_showStatus, &QCheckBox::toggled, this, [this](bool on) { m_library.setShowSidebarStatusBar(on); });
    m_trackCounts = new QCheckBox;
    section->addWidget(SettingsForm::row(generalText(tr("Track counts")), m_trackCounts));
    connect(m_trackCounts, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(BrowseStatusPreferences::showTrackCountsKey, on); });
    m_durations = new QCheckBox;
    section->addWidget(SettingsForm::row(generalText(tr("Durations")), m_durations));
    connect(m_durations, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(BrowseStatusPreferences::showDurationsKey, on); });
    m_durationFormat = new QComboBox;
    // The raw value travels as item data and is what gets stored, so neither a translated label
    // nor the order of the entries affects the saved setting.
    for (const BrowseStatusDurationFormat format : BrowseStatusPreferences::durationFormats)
        m_durationFormat->addItem(BrowseStatusPreferences::label(format), BrowseStatusPreferences::rawValue(format));
    section->addWidget(SettingsForm::row(generalText(tr("Duration format")), m_durationFormat));
    // activated is sent for a choice made by the user, even if it is the entry already shown, and
    // not for setCurrentIndex.
    connect(m_durationFormat, &QComboBox::activated, this, [this](int index) {
        m_settings.setString(BrowseStatusPreferences::durationFormatKey, m_durationFormat->itemData(index).toString());
    });
    m_nowPlayingFormat = new QCheckBox;
    section->addWidget(SettingsForm::row(generalText(tr("Now playing file format")), m_nowPlayingFormat));
    connect(m_nowPlayingFormat, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(BrowseStatusPreferences::showNowPlayingFormatKey, on); });

    // 3. Album browse.
    section = form->addSection(tr("Album browse"));
    m_abbreviate = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Various Artists albums: abbreviate artist as “V.A”"),
                              tr("Display-only: album artist lines show full “Various Artists & …” or “Various Artists - …” by "
                                 "default. When on, uses “V.A & …” or “V.A - …” instead. Album titles are unchanged.")),
        m_abbreviate));
    connect(m_abbreviate, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(kAbbreviateKey, on); });

    // Has to come before the first refresh, which fills the support controls too, and at this
    // point in the layout so that the sections keep their order.
    if (support)
        buildSupportSections(form);

    // 9. Help & diagnostics.
    section = form->addSection(tr("Help & diagnostics"),
                               tr("Use this when playback or the library misbehaves and you want to send details to support. "
                                  "Same as Help → Export Crash Report… (Shift+Ctrl+Alt+E)."));
    m_export = generalButton(tr("Export Diagnostic Report…"),
                      tr("Includes recent app activity, library state, playback state, support stress summaries, and crash "
                         "reports. Kavro never uploads automatically."));
    // Availability is asked when the pane is built; if export is not possible, the button stays
    // visible but disabled and a caption says why.
    m_export->setEnabled(CrashReportExportFlow::isAvailable());
    section->addWidget(m_export, 0, Qt::AlignLeft);
    connect(m_export, &QPushButton::clicked, this,
            [this] { CrashReportExportFlow::exportCrashReport(m_library, m_playback, this); });
    if (!CrashReportExportFlow::isAvailable())
        section->addWidget(SettingsForm::caption(tr("Diagnostic report export is not available in this version.")));

    // 10. Reset.
    section = form->addSection(QString());
    m_reset = generalButton(tr("Reset All Settings to Defaults…"));
    section->addWidget(m_reset, 0, Qt::AlignLeft);
    connect(m_reset, &QPushButton::clicked, this, [this] { confirmReset(); });

    // Any key triggers a full refresh, so a change made elsewhere, or several in a row, ends in
    // the same display.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this] { refresh(); });
    connect(&m_library, &LibraryModel::showSidebarStatusBarChanged, this, [this] { refresh(); });
    // The folder list matters for the re-scan button, which is off while there are no folders.
    connect(&m_library, &LibraryModel::libraryFoldersChanged, this, [this] { refresh(); });
    refresh();
}

// Creates the controls of the support app. They are built together, so refresh can take a non-null
// m_slowDrive as proof that its note and both re-scan buttons exist.
void GeneralSettingsPane::buildSupportSections(SettingsForm* form)
{
    // 4. Browse skeletons.
    QVBoxLayout* section = form->addSection(
        tr("Browse skeletons"), tr("Developer review mode for loading placeholders across Home, Albums, Artists, Songs, Genres, "
                                   "Favourites, Playlists, Search, and library sources."));
    m_skeletons = new QCheckBox;
    section->addWidget(SettingsForm::row(generalText(tr("Force browse skeletons")), m_skeletons));
    connect(m_skeletons, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(kForceSkeletonsKey, on); });
    section->addWidget(SettingsForm::caption(
        tr("Keeps every browse section on its loading skeleton so you can review shimmer and layout. Turn off when finished.")));

    // 5. Support build.
    section = form->addSection(tr("Support build"), supportInstructionsSummary());
    QLabel* intro = generalText(tr("This build records album-grid, playback, and EQ timing to a live log. Run the full browse stress "
                             "check for a scored PASS/WARN/FAIL summary across tiles and browse surfaces."));
    intro->setWordWrap(true);
    intro->setFont(ThemeStyles::font(TextStyle::Callout));
    intro->setForegroundRole(QPalette::PlaceholderText);
    section->addWidget(intro);
    // A dash stands in when there is no log file path.
    QLabel* path = SettingsForm::caption(elidedMiddle(KavroSupportLog::logFileURL().value_or(QStringLiteral("—"))));
    path->setObjectName(QStringLiteral("supportLogPath"));
    // The caption's size in the fixed-pitch face: the caption's font is sized in pixels or in points.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFont reports -1 for the unit it was not sized in, so the size must be copied in the unit
    // that was really used.
    if (path->font().pixelSize() > 0)
        mono.setPixelSize(path->font().pixelSize());
    else
        mono.setPointSizeF(path->font().pointSizeF());
    path->setFont(mono);
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->addWidget(path);
    m_fullStress = generalButton(tr("Run full browse stress check…"),
                          tr("Model-driven suite: section switches, album expand hops + burst, scroll-gate pulses, prefetch, "
                             "genres, artists, songs, favourites, playlists, then playback burst. Shows a scored summary and "
                             "writes last-browse-stress-report.txt."));
    m_playbackStress = generalButton(tr("Run playback stress check…"),
                              tr("30× Next guard test plus 30× track switches on the expanded album (when open). Results append "
                                 "to the live log."));
    const SupportHooks* hooks = SupportHooksTable::get();
    // Both hooks must be present before either button is enabled; a table with just one of them
    // leaves both off.
    const bool stressAvailable = hooks && hooks->runBrowseStress && hooks->runPlaybackStress;
    for (QPushButton* b : {m_fullStress, m_playbackStress}) {
        b->setEnabled(stressAvailable);
        section->addWidget(b, 0, Qt::AlignLeft);
    }
    m_stressResult = generalText({});
    m_stressResult->setObjectName(QStringLiteral("supportStressResult"));
    m_stressResult->setFont(mono);
    m_stressResult->setWordWrap(true);
    m_stressResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until a check has something to report, so the empty label takes no room.
    m_stressResult->hide();
    section->addWidget(m_stressResult);
    // The hook is fetched again at the click rather than captured when the pane was built, and the
    // function returns before any button is disabled if it is not there.
    connect(m_fullStress, &QPushButton::clicked, this, [this] {
        const SupportHooks* h = SupportHooksTable::get();
        if (!h || !h->runBrowseStress)
            return;
        // One run at a time: both checks stay off until this one has reported.
        m_fullStress->setEnabled(false);
        m_playbackStress->setEnabled(false);
        m_stressResult->setText(tr("Running the browse stress check… The window stays usable; the summary appears here."));
        m_stressResult->show();
        // The check reports later through a callback, by which time the pane may have been closed.
        // The QPointer turns null when the pane is destroyed, so a late report is dropped. Because
        // the callback touches widgets, it must arrive on the main thread.
        h->runBrowseStress(m_library, m_playback, [self = QPointer(this)](const QString& summary) {
            if (!self)
                return;
            self->m_stressResult->setText(summary);
            self->m_fullStress->setEnabled(true);
            self->m_playbackStress->setEnabled(true);
        });
    });
    // Unlike the browse check, this one hands back its summary as the return value. It is finished
    // when the label is set, and no buttons need to be disabled in between.
    connect(m_playbackStress, &QPushButton::clicked, this, [this] {
        if (const SupportHooks* h = SupportHooksTable::get(); h && h->runPlaybackStress) {
            m_stressResult->setText(h->runPlaybackStress(m_library, m_playback));
            m_stressResult->show();
        }
    });
    if (!stressAvailable)
        section->addWidget(SettingsForm::caption(tr("The stress checks are not available in this version.")));

    // 6. Slow-drive stress.
    section = form->addSection(tr("Slow-drive stress"),
                               tr("Artificial library-volume latency for index + artwork + playback open. Support builds only."));
    m_slowDrive = new QComboBox;
    for (const auto preset : LibraryIOStressPreferences::allCases)
        m_slowDrive->addItem(LibraryIOStressPreferences::label(preset), LibraryIOStressPreferences::rawValue(preset));
    section->addWidget(SettingsForm::row(generalText(tr("Simulate slow drive")), m_slowDrive));
    connect(m_slowDrive, &QComboBox::activated, this, [this](int index) {
        const QString raw = m_slowDrive->itemData(index).toString();
        // The old preset must be read before the new one is stored, or the two would always be
        // equal. A missing key counts as "off": picking "off" on a fresh store writes the key but
        // applies nothing, while going from "off" to another preset does both.
        const bool changed = m_settings.stringValue(LibraryIOStressPreferences::presetKey).value_or(QStringLiteral("off")) != raw;
        m_settings.setString(LibraryIOStressPreferences::presetKey, raw);
        // Only a change applies; choosing the shown preset again leaves the hooks as they are.
        if (changed)
            LibraryIOStressPreferences::apply(raw);
    });
    // Left empty here; refresh writes the note that belongs to the stored preset.
    m_slowDriveNote = SettingsForm::caption({});
    section->addWidget(m_slowDriveNote);
    section->addWidget(SettingsForm::caption(
        tr("Simulates indexing + browsing + playing from a slow library volume (scan, metadata, artwork, and play-open). Watch "
           "UI hitch on play/skip, Index perf files/s, and cover lag.")));
    m_rescanNow = generalButton(tr("Re-scan all library folders now…"),
                         tr("Re-indexes every registered folder while the slow-drive delays are active. Use the app (browse, "
                            "expand, play, skip) during the scan."));
    m_rescanNextLaunch = generalButton(tr("Re-scan on next launch"),
                                tr("Next Support launch will automatically re-scan all folders once under the current preset."));
    section->addWidget(m_rescanNow, 0, Qt::AlignLeft);
    section->addWidget(m_rescanNextLaunch, 0, Qt::AlignLeft);
    connect(m_rescanNow, &QPushButton::clicked, this, [this] {
        // Logged before the scan is requested, with the preset in force, so that the begin and end
        // lines in the log enclose the work.
        KavroSupportLog::log(u"IOStress", QStringLiteral("manualRescan begin preset=")
                                              + m_settings.stringValue(LibraryIOStressPreferences::presetKey).value_or(QStringLiteral("off")));
        // The completion callback captures nothing from the pane, so it can still run after the
        // settings window has closed.
        m_library.refreshAllLibraryFolderSecurityAccess(true, [] { KavroSupportLog::log(u"IOStress", u"manualRescan end"); });
    });
    // Only sets a flag in the store and logs it; no scan starts from here.
    connect(m_rescanNextLaunch, &QPushButton::clicked, this, [this] {
        m_settings.setBool(LibraryIOStressPreferences::rescanOnceKey, true);
        KavroSupportLog::log(u"IOStress", u"rescanOnce armed");
    });

    // 7. The library database check, as the support build built it.
    section = form->addSection(
        tr("Library database check"),
        tr("Support-only. Confirms migrations v10, v11, and v14 ran and browse foreign keys cover visible tracks."));
    m_healthCheck = new LibraryHealthCheckSection(m_library);
    section->addWidget(m_healthCheck);

    // 8. Browse stress seed.
    section = form->addSection(tr("Browse stress seed"), tr("Additive UI stress data for All Playlists / Favourites scroll and "
                                                            "the Support browse stress runner."));
    // The order of these rows is a contract: row 0 is the normal seed, 1 the heavy seed and 2 the
    // purge. The confirmations below and runBrowseStressSeedAction use the same numbers, so a
    // reordered row would run the wrong action. In a button title "&&" shows as one "&", while a
    // single one would mark a shortcut letter.
    const std::pair<QString, QString> seeds[] = {
        {tr("Seed ~1K playlists, favourites && ratings…"),
         tr("Adds ~1000 Stress playlists (5 tracks each), favourites up to 1000 tracks/albums, and star ratings (1–5 rotating) "
            "on up to 1000 tracks.")},
        {tr("Seed heavy (~2K playlists)…"), tr("Larger additive seed: ~2000 Stress playlists, favourites/ratings up to 2000. Use "
                                              "before full browse stress when the library is small on playlists.")},
        {tr("Purge Stress playlists…"), tr("Deletes playlists whose names start with “Stress ·”. Favourites are left alone.")},
    };
    // Seeding and purging are offered together or not at all, and runBrowseStressSeedAction
    // repeats the same test.
    const bool seedAvailable = hooks && hooks->seedBrowseStressData && hooks->purgeBrowseStressPlaylists;
    for (const auto& [title, help] : seeds) {
        QPushButton* b = generalButton(title, help);
        b->setEnabled(seedAvailable);
        section->addWidget(b, 0, Qt::AlignLeft);
        m_seedButtons.append(b);
    }
    // Seeding overwrites ratings and the purge deletes: each asks first.
    const struct {
        QString title, message, action;
        QMessageBox::ButtonRole role;
    } confirmations[] = {
        {tr("Seed ~1K playlists, favourites, and ratings?"),
         tr("Adds about 1000 playlists named “Stress · …” (5 tracks each), up to 1000 favourite tracks/albums, and star ratings "
            "1–5 on up to 1000 tracks. This is additive (ratings overwrite)."),
         tr("Seed stress data"), QMessageBox::AcceptRole},
        {tr("Seed heavy stress data (~2K playlists)?"),
         tr("Adds about 2000 playlists named “Stress · …”, up to 2000 favourite tracks/albums, and ratings on up to 2000 tracks. "
            "Additive; ratings overwrite."),
         tr("Seed heavy stress data"), QMessageBox::AcceptRole},
        {tr("Purge Stress playlists?"), tr("Deletes every playlist whose name starts with “Stress ·”. Favourite hearts are not cleared."),
         tr("Purge Stress playlists"), QMessageBox::DestructiveRole},
    };
    // The handler takes copies of the row number and of the texts, because the local arrays are
    // gone by the time a button is clicked. The bound of 3 must match the rows in both tables.
    for (int i = 0; i < 3; ++i)
        connect(m_seedButtons[i], &QPushButton::clicked, this, [this, i, c = confirmations[i]] {
            m_seedConfirmation = confirm(c.title, c.message, c.action, c.role, [this, i] { runBrowseStressSeedAction(i); });
        });
    if (!seedAvailable)
        section->addWidget(SettingsForm::caption(tr("Stress data seeding is not available in this version.")));
}

// Copies the stored state into the controls without writing anything back. A missing key shows its
// default and stays missing, which is what keeps a reset in effect.
void GeneralSettingsPane::refresh()
{
    // The controls that exist in every build are blocked together. The genre group is not among
    // them, as its handler reacts to clicks alone, and the support controls are blocked further
    // down because they may be null.
    const QList<QObject*> controls{m_showStatus, m_trackCounts, m_durations, m_durationFormat, m_nowPlayingFormat, m_abbreviate};
    // QSignalBlocker cannot be copied, so the list holds shared pointers. The blockers last until
    // the function returns and therefore cover all the setters below.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QObject* control : controls)
        blockers.append(std::make_shared<QSignalBlocker>(control));

    const QString art = m_settings.stringValue(GenreArtThemeSetting::key.toString()).value_or(QStringLiteral("pattern"));
    // The checked button of an exclusive group cannot be unchecked directly. Lifting exclusivity
    // lets each segment follow the comparison, and a stored name that matches no theme leaves them
    // all unmarked.
    m_genreArt->setExclusive(false);
    for (QAbstractButton* segment : m_genreArt->buttons())
        segment->setChecked(GenreArtThemeSetting::rawValue(GenreArtThemeSetting::allCases[m_genreArt->id(segment)]) == art);
    m_genreArt->setExclusive(true);

    m_showStatus->setChecked(m_library.showSidebarStatusBar());
    m_trackCounts->setChecked(
        m_settings.boolValue(BrowseStatusPreferences::showTrackCountsKey).value_or(BrowseStatusPreferences::defaultShowTrackCounts));
    const bool durations =
        m_settings.boolValue(BrowseStatusPreferences::showDurationsKey).value_or(BrowseStatusPreferences::defaultShowDurations);
    m_durations->setChecked(durations);
    // findData gives -1 for a stored text that names no format, which leaves the box without a
    // selection; the stored text is not touched.
    m_durationFormat->setCurrentIndex(m_durationFormat->findData(
        m_settings.stringValue(BrowseStatusPreferences::durationFormatKey).value_or(QStringLiteral("human"))));
    m_nowPlayingFormat->setChecked(m_settings.boolValue(BrowseStatusPreferences::showNowPlayingFormatKey)
                                       .value_or(BrowseStatusPreferences::defaultShowNowPlayingFormat));
    // The format means nothing while durations are off.
    m_durationFormat->setEnabled(durations);
    m_abbreviate->setChecked(m_settings.boolValue(kAbbreviateKey).value_or(false));

    // Null outside the support app, where the section is not built.
    if (m_skeletons) {
        const QSignalBlocker blocker(m_skeletons);
        m_skeletons->setChecked(m_settings.boolValue(kForceSkeletonsKey).value_or(false));
    }
    if (m_slowDrive) {
        const QSignalBlocker blocker(m_slowDrive);
        const QString raw = m_settings.stringValue(LibraryIOStressPreferences::presetKey).value_or(QStringLiteral("off"));
        // A preset text that names no entry selects nothing here, while the test below treats it
        // as off, so both re-scan buttons are disabled.
        m_slowDrive->setCurrentIndex(m_slowDrive->findData(raw));
        m_slowDriveNote->setText(LibraryIOStressPreferences::note(raw));
        const bool presetOn = LibraryIOStressPreferences::fromRawValue(raw).value_or(LibraryIOStressPreferences::Preset::off)
            != LibraryIOStressPreferences::Preset::off;
        // Scanning now needs a preset other than off and at least one folder. Arming the next
        // launch depends on the preset alone: with a preset on and no folders, only the second
        // button is enabled.
        m_rescanNow->setEnabled(presetOn && !m_library.libraryFolders().isEmpty());
        m_rescanNextLaunch->setEnabled(presetOn);
    }
}

// Opens a question attached to the window and returns at once, so code after the call runs before
// the user has answered; whatever depends on a yes belongs in onConfirm. The box deletes itself
// when closed, so the returned pointer and the one in actionButton are good only until then. Pass
// actionButton to get the confirming button, or leave it null.
QMessageBox* GeneralSettingsPane::confirm(const QString& title, const QString& message, const QString& action,
                                          QMessageBox::ButtonRole role, std::function<void()> onConfirm,
                                          QPushButton** actionButton)
{
    auto* box = new Alert(QMessageBox::Warning, title, title, this);
    box->setInformativeText(message);
    QPushButton* confirmButton = box->addButton(action, role);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Nothing that writes over the user's data is the default.
    box->setDefault(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the pane as context, the connection ends if the pane is destroyed first, so onConfirm
    // cannot run on a pane that is gone. Comparing the clicked button means that Cancel, Escape
    // and close() from code all leave the data alone.
    connect(box, &QMessageBox::finished, this, [box, confirmButton, onConfirm = std::move(onConfirm)] {
        if (box->clickedButton() == confirmButton)
            onConfirm();
    });
    if (actionButton)
        *actionButton = confirmButton;
    box->open();
    return box;
}

// Closes a question that is still open before asking again, so at most one reset question is up.
// Closing it counts as a no and does not reset anything.
void GeneralSettingsPane::confirmReset()
{
    if (m_confirmation)
        m_confirmation->close();
    // Filled in before confirm returns, so a local variable is enough; the confirmation handler
    // does not refer to it.
    QPushButton* reset = nullptr;
    // The reset gets the pane's own store, model and callback. The callback is the last step, and
    // this handler does nothing after it.
    m_confirmation = confirm(resetConfirmationTitle(), resetConfirmationMessage(), tr("Reset Settings"), QMessageBox::DestructiveRole,
                             [this] { AppSettingsDefaults::resetAllSettings(m_settings, m_library, m_onResetAllSettings); }, &reset);
    m_confirmReset = reset;
}

// 0: the 1K seed, 1: the heavy seed, 2: the purge. The outcome, or the model's error, in one alert.
void GeneralSettingsPane::runBrowseStressSeedAction(int which)
{
    const SupportHooks* h = SupportHooksTable::get();
    if (!h || !h->seedBrowseStressData || !h->purgeBrowseStressPlaylists)
        return;
    // Both hooks return their outcome directly, and an empty optional means failure. For seeding,
    // the last argument is true for the heavy variant: row 0 passes false and row 1 passes true.
    const std::optional<QString> done =
        which == 2 ? h->purgeBrowseStressPlaylists(m_library) : h->seedBrowseStressData(m_library, m_settings, which == 1);
    // On success the hook's own text is shown. On failure the model's last error takes its place,
    // and if there is none either, the general sentence below is used, so a failed purge without
    // an error reads "Purge failed."
    QString message = done.value_or(m_library.lastError().value_or(QString()));
    if (message.isEmpty())
        message = which == 2 ? tr("Purge failed.") : tr("Seed failed.");
    auto* box = new Alert(done ? QMessageBox::Information : QMessageBox::Warning, tr("Browse stress seed"), tr("Browse stress seed"), this);
    box->setInformativeText(message);
    // With the reject role, Escape closes the box in the same way as OK; there is no choice to
    // make here, so no result is read.
    box->setDefault(box->addButton(tr("OK"), QMessageBox::RejectRole));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_seedResult = box;
    box->open();
}

} // namespace kavro
