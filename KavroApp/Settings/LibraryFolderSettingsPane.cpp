/*
 * Shows the indexed folders with their errors, notices and maintenance buttons, lets the user
 * place the imported music, and opens a sheet with one folder's disk state and skipped files. The
 * frame of the pane is built once; the folder area is thrown away and built again from the model
 * and its repository. Several model signals in a row share one queued rebuild, while progress
 * signals go straight to two lasting panels. Buttons call the model, and its signals bring the
 * result back. The selected folder is kept in a field, so it outlasts the widgets that show it,
 * and the keyboard focus is carried over each rebuild.
 */
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "KavroApp/Model/ModelFileDialogs.h"
#include "KavroApp/Support/Alert.h"
#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/RoundedPanel.h"
#include "KavroApp/Support/ThemedFileDialog.h"
#include "KavroApp/Support/ThemedSymbol.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Browse/LibraryFolderContextMenu.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/LibraryImportControls.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/IndexingStatusViews.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/RoundedPanel.h"
#include "KavroApp/Support/PaletteRedraw.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

// A fixed colour, not taken from the palette, so what is drawn in it needs no redraw when the
// scheme switches.
const QColor kFolderWarning(0xF0, 0x8C, 0x1A);

// For paths and messages that the user may want to copy. Plain text matters here: a folder name or
// an error may contain characters that would otherwise be read as markup.
QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(ThemeStyles::font(TextStyle::Callout));
    return label;
}

// Draws the symbol once, in the colour given, at the parent's pixel ratio (1.0 without a parent).
// It does not follow a scheme switch, so it suits fixed colours or widgets that get rebuilt
// anyway; ThemedSymbol is used for the others.
QLabel* symbolLabel(const QString& symbol, const QColor& colour, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ThemeAssets::symbolPixmap(symbol, side, colour, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(side, side);
    return label;
}

// A rounded box, painted rather than styled: a style sheet would hold the palette of everything in
// it at the scheme it was polished in.
RoundedPanel* box(const QColor& background, QVBoxLayout** column, QWidget* parent)
{
    // The frame owns the layout handed back through column: callers add to it and do not delete
    // it.
    auto* frame = new RoundedPanel(background, parent, 8);
    frame->setObjectName(QStringLiteral("SettingsNoticeBox"));
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(10, 10, 10, 10);
    (*column)->setSpacing(8);
    return frame;
}

// A box filled with its parent's text colour at that opacity, again after each scheme switch.
QWidget* inkBox(float opacity, QVBoxLayout** column, QWidget* parent)
{
    // Transparent is a mere start value until the watch's callback sets the fill. The callback
    // reads the parent's palette without a null check, so an ink box must have a parent.
    RoundedPanel* frame = box(Qt::transparent, column, parent);
    ParentPaletteWatch::follow(frame, [frame, opacity] {
        QColor fill = frame->parentWidget()->palette().color(QPalette::WindowText);
        fill.setAlphaF(opacity);
        frame->setFill(fill);
    });
    return frame;
}

void copyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

// A hairline in the text colour at a low opacity, as the form's own separators are.
QFrame* hairline(QWidget* parent)
{
    // The callback keeps the parent's pointer. That holds because the line is its child and goes
    // away with it, so a null parent is not allowed here either.
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    ParentPaletteWatch::follow(line, [line, parent] {
        QColor colour = parent->palette().color(QPalette::WindowText);
        colour.setAlphaF(0.12f);
        // Written as #AARRGGBB: the short form would drop the alpha and draw the line solid.
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour.name(QColor::HexArgb)));
    });
    return line;
}

// Returns the colour of this moment. A caller whose widget outlives a scheme switch has to ask
// again, as followSecondary() does.
QColor secondary(const QWidget* widget)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

// A label in the secondary ink of its parent's scheme, again after each switch.
void followSecondary(QLabel* label)
{
    // Takes the colour from the parent because the first run overrides the label's own WindowText,
    // which from then on would no longer change with the scheme.
    ParentPaletteWatch::follow(label, [label] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary(label->parentWidget()));
        label->setPalette(palette);
    });
}

// A state's label: in the warning colour when it warns, else in the secondary ink (which follows a switch).
void setStateInk(QLabel* label, bool warns)
{
    // Meant for one call per label. Once the secondary ink is being followed, the next scheme
    // switch would paint over a warning colour set later.
    if (!warns) {
        followSecondary(label);
        return;
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kFolderWarning);
    label->setPalette(palette);
}

// A symbol in the secondary ink of its parent's scheme, again after each switch.
ThemedSymbol::Ink secondaryInk()
{
    // Hands back a function instead of a colour, so the ink can be worked out anew from the
    // widget's parent at each drawing.
    return [](const QWidget& widget) { return secondary(widget.parentWidget()); };
}

} // namespace

// ---- Folder details ----

QString FolderDetailsIssuesSheet::skippedFilesText(qsizetype count)
{
    // 0 gives "0 skipped files", 1 gives "1 skipped file" and 3 gives "3 skipped files".
    return QStringLiteral("%1 skipped file%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// A snapshot: the folder's state on disk and the failures are read into widgets here and do not
// follow the model while the sheet is open. The model is kept by address in the button handlers,
// so it must outlive the sheet.
FolderDetailsIssuesSheet::FolderDetailsIssuesSheet(LibraryModel& model, const LibraryFolderRoot& folder,
                                                   const QList<IndexingFailure>& failures, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FolderDetailsIssuesSheet"));
    setWindowTitle(folder.label);
    setMinimumSize(560, 380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = new ElidedLine(folder.label, Qt::ElideRight, this);
    name->setFont(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold));
    names->addWidget(name);
    auto* visible = new QLabel(folder.isVisible ? QStringLiteral("Visible in browse") : QStringLiteral("Hidden from browse"), this);
    visible->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
    // A hidden folder is the state that gets the warning colour; a visible one stays in the quiet
    // ink.
    setStateInk(visible, !folder.isVisible);
    names->addWidget(visible);
    header->addLayout(names, 1);
    auto* close = new QToolButton(this);
    ThemedSymbol::setIcon(close, QStringLiteral("xmark.circle.fill"), secondaryInk());
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    root->addLayout(header);

    // The boxes' fill: the ink at this opacity.
    constexpr float boxInk = 0.06f;
    QVBoxLayout* folderColumn = nullptr;
    root->addWidget(inkBox(boxInk, &folderColumn, this));
    // Checked once, so the symbol, the status text and the reveal button below agree with each
    // other.
    const bool missing = LibraryFolderSettingsPane::folderPathMissingOnDisk(folder.pathPrefix);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    if (missing) {
        statusRow->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), kFolderWarning, 14, this));
    } else {
        auto* exists = new QLabel(this);
        exists->setFixedSize(14, 14);
        ThemedSymbol::setPixmap(exists, QStringLiteral("checkmark.circle.fill"), 14, secondaryInk());
        statusRow->addWidget(exists);
    }
    m_status = new QLabel(missing ? QStringLiteral("Folder not found on disk") : QStringLiteral("Folder exists on disk"), this);
    m_status->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    folderColumn->addLayout(statusRow);
    folderColumn->addWidget(selectableText(folder.pathPrefix, this));
    auto* folderButtons = new QHBoxLayout;
    folderButtons->setSpacing(10);
    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"), this);
    m_reveal->setEnabled(!missing);
    // The handlers hold the model's address and copies of the paths. The folder and the failures
    // came in by reference, and the failure list is a local of the caller that is gone before a
    // button can be clicked.
    LibraryModel* m = &model;
    connect(m_reveal, &QPushButton::clicked, this, [m, path = folder.pathPrefix] { m->revealInFileManager(path); });
    auto* copyPath = new QPushButton(QStringLiteral("Copy path"), this);
    connect(copyPath, &QPushButton::clicked, this, [path = folder.pathPrefix] { copyToClipboard(path); });
    folderButtons->addWidget(m_reveal);
    folderButtons->addWidget(copyPath);
    folderButtons->addStretch();
    folderColumn->addLayout(folderButtons);

    root->addWidget(hairline(this));

    auto* issuesHeader = new QHBoxLayout;
    auto* issuesTitle = new QLabel(QStringLiteral("Indexing issues"), this);
    issuesTitle->setFont(ThemeStyles::font(TextStyle::Headline));
    issuesHeader->addWidget(issuesTitle);
    issuesHeader->addStretch();
    m_count = new QLabel(skippedFilesText(failures.size()), this);
    m_count->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
    setStateInk(m_count, !failures.isEmpty());
    issuesHeader->addWidget(m_count);
    root->addLayout(issuesHeader);
    // Without failures one sentence takes the place of the list, and no scroll area is made.
    if (failures.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No skipped files were recorded for the last index run of this folder."), this);
        none->setWordWrap(true);
        none->setContentsMargins(0, 12, 0, 12);
        root->addWidget(none);
    } else {
        // The list scrolls within 180 to 340 pixels, so a folder with hundreds of failures does
        // not push the sheet off the screen.
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(180);
        scroll->setMaximumHeight(340);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 2, 0, 2);
        rows->setSpacing(8);
        for (const IndexingFailure& failure : failures) {
            QVBoxLayout* column = nullptr;
            rows->addWidget(inkBox(boxInk, &column, list));
            column->addWidget(selectableText(failure.path, list));
            auto* reason = new QLabel(failure.message, list);
            reason->setWordWrap(true);
            reason->setFont(ThemeStyles::font(TextStyle::Caption));
            column->addWidget(reason);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            // Worked out from the text alone, without touching the disk: "/music/a/b.flac" gives
            // "/music/a".
            const QString parentFolder = QFileInfo(failure.path).path();
            auto* revealFile = new QPushButton(QStringLiteral("Show file"), list);
            connect(revealFile, &QPushButton::clicked, this, [m, path = failure.path] { m->revealInFileManager(path); });
            auto* openParent = new QPushButton(QStringLiteral("Open parent folder"), list);
            // The file may have failed because its whole folder is gone; then there is nothing to
            // open and the button is disabled.
            openParent->setEnabled(!LibraryFolderSettingsPane::folderPathMissingOnDisk(parentFolder));
            connect(openParent, &QPushButton::clicked, this, [m, parentFolder] { m->revealInFileManager(parentFolder); });
            auto* copy = new QPushButton(QStringLiteral("Copy path"), list);
            connect(copy, &QPushButton::clicked, this, [path = failure.path] { copyToClipboard(path); });
            for (QPushButton* button : {revealFile, openParent, copy})
                buttons->addWidget(button);
            buttons->addStretch();
            column->addLayout(buttons);
        }
        // Takes up the spare height, so that one or two boxes stay at the top instead of being
        // spread out.
        rows->addStretch();
        scroll->setWidget(list);
        root->addWidget(scroll, 1);
    }
    root->addStretch();
}

// ---- Import section ----

LibraryImportSettingsSection::LibraryImportSettingsSection(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_controls = new LibraryImportSettingsControls(false, this);
    column->addWidget(m_controls);
    auto* location = new QVBoxLayout;
    location->setContentsMargins(0, 2, 0, 0);
    location->setSpacing(8);
    m_path = new ElidedLine(Qt::ElideMiddle, this);
    m_path->setObjectName(QStringLiteral("KavroLibraryMusicFolderPath"));
    // The system's fixed-width face in the footnote size, so that the path keeps to the scale of
    // the small text around it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(ThemeStyles::metrics(TextStyle::Footnote).pixelSize);
    m_path->setFont(mono);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    followSecondary(m_path);
    location->addWidget(m_path);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_choose = new QPushButton(QStringLiteral("Choose location\u2026"), this);
    m_useDefault = new QPushButton(QStringLiteral("Use default"), this);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_useDefault);
    buttons->addStretch();
    location->addLayout(buttons);
    column->addLayout(location);
    connect(m_choose, &QPushButton::clicked, this, &LibraryImportSettingsSection::chooseMusicFolderLocation);
    connect(m_useDefault, &QPushButton::clicked, this, &LibraryImportSettingsSection::useDefaultMusicFolder);
    // Kept as a function object, so the dialog can be exchanged without touching the code that
    // uses the answer. An empty result means that no folder was chosen. The dialog lives on the
    // stack and is gone when the call returns.
    chooseFolder = [this](const QString& start) -> std::optional<QString> {
        QFileDialog dialog(window(), QStringLiteral("Choose the folder where Kavro should store imported music."), start);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        ThemedFileDialog::dress(&dialog);
        return ModelFileDialogs::chosenPath(dialog);
    };
    refreshMusicFolderDisplayPath();
}

// Tries the location in use, then the default one under the application's storage, and last the
// word "Unavailable". Each attempt can throw, and none of these failures leaves this method.
void LibraryImportSettingsSection::refreshMusicFolderDisplayPath()
{
    const bool custom = MediaFolderLocation::usesCustomMusicDirectory(m_settings);
    try {
        m_displayPath = MediaFolderLocation::displayPath(MediaFolderLocation::resolvedMusicDirectory(m_settings, false), QDir::homePath());
    } catch (const std::exception&) {
        try {
            const auto roots = LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true);
            m_displayPath = MediaFolderLocation::displayPath(roots.mediaFolderMusicURL, QDir::homePath());
        } catch (const std::exception&) {
            m_displayPath = QStringLiteral("Unavailable");
        }
    }
    // Read before resolving could forget an unusable choice: the button shows until the next refresh.
    m_useDefault->setVisible(custom);
    m_path->setFullText(m_displayPath);
}

void LibraryImportSettingsSection::chooseMusicFolderLocation()
{
    // Stays empty when the current location cannot be resolved; the dialog is opened all the same,
    // so the user can pick another.
    QString start;
    try {
        start = MediaFolderLocation::resolvedMusicDirectory(m_settings, false);
    } catch (const std::exception&) {
    }
    // With no chooser set, this counts as a cancelled dialog.
    const std::optional<QString> chosen = chooseFolder ? chooseFolder(start) : std::nullopt;
    if (!chosen)
        return;
    try {
        // When saving throws, the method returns before the refresh, so the path shown remains the
        // one from before.
        MediaFolderLocation::saveCustomMusicDirectory(*chosen, m_settings);
    } catch (const std::exception&) {
        return;
    }
    refreshMusicFolderDisplayPath();
}

// The refresh after clearing shows the path now in use and hides the button, as there is no custom
// choice left to undo.
void LibraryImportSettingsSection::useDefaultMusicFolder()
{
    MediaFolderLocation::clearCustomMusicDirectory(m_settings);
    refreshMusicFolderDisplayPath();
}

void LibraryImportSettingsSection::showEvent(QShowEvent* event)
{
    // Read again at each showing, since the location may have changed while the section was
    // hidden.
    QWidget::showEvent(event);
    refreshMusicFolderDisplayPath();
}

// ---- The pane ----

bool LibraryFolderSettingsPane::folderPathMissingOnDisk(const QString& path)
{
    // Expands "~" and "~/" by hand, as Qt does not. With the home folder /home/ann, "~" becomes
    // "/home/ann" and "~/Music" becomes "/home/ann/Music"; "~ben/Music" stays as written.
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    const QFileInfo info(QDir::cleanPath(expanded));
    // A path that names a file counts as missing too, and so does an empty path: only an existing
    // directory will do.
    return !(info.exists() && info.isDir());
}

// Groups the digits as the user's locale does, so 12345 reads "12,345" in US English. Plain digits
// step in if the locale returns nothing.
QString LibraryFolderSettingsPane::formattedCount(qint64 count)
{
    const QString text = QLocale().toString(count);
    return text.isEmpty() ? QString::number(count) : text;
}

// Builds the parts that last, then connects the model. The area inside m_folderContent is left to
// rebuild(), which may replace its contents at any time, so no other code should hold on to
// widgets in there.
LibraryFolderSettingsPane::LibraryFolderSettingsPane(LibraryModel& model, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_model(model), m_settings(settings)
{
    setObjectName(QStringLiteral("LibraryFolderSettingsPane"));
    // Cancel is the default button, so pressing Enter by habit removes nothing. The answer is true
    // only for a click on the action's own button; Cancel, Escape or closing the box gives false.
    // exec() waits for the answer, so callers can go straight on.
    confirm = [this](const QString& title, const QString& message, const QString& action) {
        Alert box(QMessageBox::Warning, title, message, window());
        QPushButton* go = box.addButton(action, QMessageBox::DestructiveRole);
        box.setDefault(box.addButton(QMessageBox::Cancel));
        box.exec();
        return box.clickedButton() == go;
    };
    auto* outer = new QVBoxLayout(this);
    // The other panes' form inset: the groups keep clear of the sidebar and the window's edge.
    outer->setContentsMargins(SettingsForm::kSideInset, 0, SettingsForm::kSideInset, 0);
    outer->setSpacing(10);
    // A section: its header (when titled) over its rounded group, in one box that shows or hides whole.
    const auto section = [&](const QString& title, const QString& help, QWidget** container) {
        // Wraps header and group in one widget, so that hiding it leaves neither a lone title nor
        // the group's gap behind.
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        if (!title.isEmpty())
            column->addWidget(new SettingsSectionHeader(title, help, box));
        auto* group = new SettingsFormGroup(box);
        column->addWidget(group);
        outer->addWidget(box);
        if (container)
            *container = box;
        // The cast relies on SettingsFormGroup laying itself out with a QVBoxLayout; another
        // layout there would break every section made here.
        return static_cast<QVBoxLayout*>(group->layout());
    };
    QVBoxLayout* above = section(
        QStringLiteral("Import to Kavro Library"),
        QStringLiteral("Copying audio into your Kavro Library. Cancel from the progress panel in the main window if needed."),
        &m_progressAbove);
    // Two panels exist for one piece of work at a time: this one, above the folders, for the
    // copying of files, and the other below them for the rest. refreshProgress() decides between
    // them.
    m_progressAbovePanel = new IndexingProgressPanel;
    above->addWidget(m_progressAbovePanel);

    m_folderGroup = section(
        QStringLiteral("Indexed folders"),
        QStringLiteral("Checked folders appear in the sidebar and in Artists, Albums, Songs, and search. Unchecked folders stay "
                       "indexed but hidden. Kavro Library is Kavro\u2019s managed import folder \u2014 it always stays visible "
                       "and cannot be removed. Other entries are folders on your computer. Right-click a sidebar folder to "
                       "refresh access, re-scan, or remove it."),
        nullptr);
    // A widget of its own inside the group, so that a rebuild can empty its layout without
    // touching the group.
    m_folderContent = new QWidget;
    m_folderGroup->addWidget(m_folderContent);
    new QVBoxLayout(m_folderContent);
    m_folderContent->layout()->setContentsMargins(8, 8, 8, 8);
    m_folderContent->layout()->setSpacing(10);

    QVBoxLayout* below = section(QString(), QString(), &m_progressBelow);
    m_progressBelowPanel = new IndexingProgressPanel;
    below->addWidget(m_progressBelowPanel);

    QVBoxLayout* import = section(
        QStringLiteral("Import"),
        QStringLiteral("When copy is on, new folders import into your Kavro Library folder (below), then index the copy. Your "
                       "source folders stay unchanged."),
        nullptr);
    m_import = new LibraryImportSettingsSection(settings);
    import->addWidget(m_import);

    // Gathers a burst of signals into one rebuild. If three arrive in a row, the first sets the
    // flag and queues the call, the other two return, and one rebuild runs when control is back in
    // the event loop.
    const auto queueRebuild = [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the rebuild, so that a signal raised during it can queue the next one
            // instead of being lost.
            m_rebuildQueued = false;
            rebuild();
        }, Qt::QueuedConnection);
    };
    // The list gives auto a single type, so just signals with the same signature fit in it. One
    // with other parameters needs its own connect, as the signals below show by their separate
    // calls.
    for (auto signal : {&LibraryModel::libraryFoldersChanged, &LibraryModel::indexingFailureCountsByFolderChanged,
                        &LibraryModel::lastErrorChanged, &LibraryModel::unassignedIndexedTrackCountChanged,
                        &LibraryModel::libraryFolderAccessIssuesChanged, &LibraryModel::repositoryChanged,
                        &LibraryModel::albumFolderConsensusIssuesChanged})
        connect(&model, signal, this, queueRebuild);
    // A removal's count changes the line in place; its start and end change the rows' actions.
    connect(&model, &LibraryModel::libraryFolderRemovalStatusChanged, this, [this, queueRebuild] {
        // The first status finds no label and queues a rebuild that creates it; later ones just
        // change its text; an empty status queues the rebuild that drops it. A count that ticks up
        // fast therefore does not rebuild the rows each time.
        const std::optional<QString>& status = m_model.libraryFolderRemovalStatus();
        if (status && m_removalStatus)
            m_removalStatus->setText(*status);
        else
            queueRebuild();
    });
    // The re-scan, repair and refresh-access buttons get their enabled state while they are built,
    // so the start and end of indexing must build them again.
    connect(&model.indexing, &IndexingCoordinator::isIndexingChanged, this, queueRebuild);
    // Progress may change many times a second; it updates a panel and leaves the folder rows
    // alone.
    for (auto signal : {&IndexingCoordinator::progressChanged, &IndexingCoordinator::isIndexingChanged,
                        &IndexingCoordinator::isWarmingArtworkChanged, &IndexingCoordinator::artworkWarmProgressChanged})
        connect(&model.indexing, signal, this, &LibraryFolderSettingsPane::refreshProgress);
    // Its inks and symbols are drawn from the palette: a scheme switch draws them again.
    PaletteRedraw::set(this, [this] { rebuild(); });
    // Sets both progress boxes to the current state, so that a pane opened in the middle of a run
    // shows it at once.
    refreshProgress();
}

// Shows at most one of the two progress boxes. Copying files shows the upper one, any other
// indexing or artwork work the lower one, and idle hides both.
void LibraryFolderSettingsPane::refreshProgress()
{
    const IndexingCoordinator& indexing = m_model.indexing;
    const bool working = indexing.isIndexing() || indexing.isWarmingArtwork();
    // The phase counts only while work is going on, so a phase left standing from an earlier run
    // does not bring the upper box back.
    const bool importing = working && indexing.progress().phase == IndexingPhase::importingFiles;
    const IndexingStatusViews::Panel panel =
        IndexingStatusViews::describe(indexing.progress(), indexing.isWarmingArtwork(), indexing.artworkWarmProgress());
    m_progressAbove->setVisible(importing);
    m_progressBelow->setVisible(working && !importing);
    // Just the box on show receives the panel; when idle, neither is touched.
    if (importing)
        m_progressAbovePanel->setPanel(panel);
    else if (working)
        m_progressBelowPanel->setPanel(panel);
}

// Null when no list is built, when there are no folders, or when the id is not among them. The
// search covers the current list alone, so rows of an earlier build that still await deletion are
// not found.
QWidget* LibraryFolderSettingsPane::folderRow(qint64 id) const
{
    if (!m_folderList)
        return nullptr;
    for (QWidget* row : m_folderList->findChildren<QWidget*>(QStringLiteral("LibraryFolderSettingsRow")))
        if (row->property("folderId").toLongLong() == id)
            return row;
    return nullptr;
}

// Called when the menu is opened, so its items reflect the model at that moment, while the folder
// and issue count are those the row was built with.
QList<TrackListMenuItem> LibraryFolderSettingsPane::folderMenu(const LibraryFolderRoot& folder, int issueCount)
{
    LibraryFolderContextMenu::Inputs inputs;
    inputs.folder = folder;
    inputs.issueCount = issueCount;
    inputs.onDetails = [this, folder] { openFolderDetailsSheet(folder); };
    // The managed folder gets no remove handler. The others pass just their id, and the removal
    // asks for confirmation first.
    if (!folder.isKavroLibraryManaged(m_settings))
        inputs.onRemove = [this, id = folder.id] { requestFolderRemoval(id); };
    return LibraryFolderContextMenu::items(m_model, inputs, m_settings);
}

// Makes one row from a copy of the folder's data. It is not updated later: a change in the model
// leads to a new row.
QWidget* LibraryFolderSettingsPane::makeFolderRow(const LibraryFolderRoot& folder, int issueCount, QWidget* parent)
{
    const bool managed = folder.isKavroLibraryManaged(m_settings);
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("LibraryFolderSettingsRow"));
    // The event filter, folderRow() and the focus handling in rebuild() read the id back under
    // this very name, so it has to change in all of them together.
    row->setProperty("folderId", folder.id);
    row->setAccessibleName(managed ? QStringLiteral("Kavro Library") : folder.label);
    // False when nothing is selected, as an empty optional equals no id. The selector names the
    // row, so the fill does not spread to the controls inside it.
    if (m_selectedFolderId == folder.id) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.14f);
        row->setStyleSheet(QStringLiteral("#LibraryFolderSettingsRow { background: %1; border-radius: 6px; }").arg(accent.name(QColor::HexArgb)));
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);

    auto* visible = new QCheckBox(row);
    visible->setObjectName(QStringLiteral("FolderVisible"));
    // Set before the handler is connected, so that building a row does not write visibility into
    // the model. The managed folder shows as checked whatever its stored flag says, and its box
    // cannot be changed.
    visible->setChecked(managed || folder.isVisible);
    visible->setEnabled(!managed);
    visible->setToolTip(managed ? QStringLiteral("Kavro Library is always included in browse")
                                : QStringLiteral("Show this folder in the sidebar and library browse"));
    // Each row's controls name their folder: a list of "Visible" boxes could not be told apart.
    const QString folderName = managed ? QStringLiteral("Kavro Library") : folder.label;
    visible->setAccessibleName(managed ? QStringLiteral("Kavro Library is always included in browse")
                                       : QStringLiteral("Show %1 in browse").arg(folderName));
    connect(visible, &QCheckBox::toggled, this, [this, id = folder.id](bool on) { m_model.setLibraryFolderVisible(id, on); });
    layout->addWidget(visible, 0, Qt::AlignTop);

    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* kind = new QLabel(row);
    // Slightly larger than the caption text it goes with: a caption of 12 pixels gives a symbol of
    // 14.
    const int kindSide = ThemeStyles::metrics(TextStyle::Caption).pixelSize + 2;
    kind->setFixedSize(kindSide, kindSide);
    ThemedSymbol::setPixmap(kind, managed ? QStringLiteral("square.stack.3d.up.fill") : QStringLiteral("folder"), kindSide,
                            [](const QWidget& label) { return secondary(label.parentWidget()); });
    nameRow->addWidget(kind);
    // The name and the path take the room the row leaves them, so the badge and the actions stay in the list.
    auto* name = new ElidedLine(managed ? QStringLiteral("Kavro Library") : folder.label, Qt::ElideRight, row);
    name->setObjectName(QStringLiteral("FolderName"));
    name->setFont(ThemeStyles::font(TextStyle::Body, QFont::Medium));
    nameRow->addWidget(name, 1);
    names->addLayout(nameRow);
    auto* path = new ElidedLine(folder.pathPrefix, Qt::ElideMiddle, row);
    path->setObjectName(QStringLiteral("FolderPath"));
    path->setFont(ThemeStyles::font(TextStyle::Caption));
    // The path's ink follows the scheme, and the name above keeps the normal text colour, which
    // sets the two lines apart.
    followSecondary(path);
    names->addWidget(path);
    layout->addLayout(names, 1);

    // The disk is looked at when the row is built, so a folder that disappears gets its sign at
    // the next rebuild and not at once. This runs for each row on the calling thread.
    if (folderPathMissingOnDisk(folder.pathPrefix)) {
        QLabel* missing = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), kFolderWarning, 14, row);
        missing->setObjectName(QStringLiteral("FolderNotFound"));
        missing->setToolTip(QStringLiteral("Not found"));
        missing->setAccessibleName(QStringLiteral("Not found"));
        layout->addWidget(missing, 0, Qt::AlignTop);
    }
    // No badge for 0. With 1 the tooltip reads "1 skipped indexing issue from the last scan", with
    // 4 it says "issues".
    if (issueCount >= 1) {
        auto* badge = new QLabel(QStringLiteral("\u26A0 %1").arg(issueCount), row);
        badge->setObjectName(QStringLiteral("FolderIssueBadge"));
        badge->setFont(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
        QPalette badgePalette = badge->palette();
        badgePalette.setColor(QPalette::WindowText, kFolderWarning);
        badge->setPalette(badgePalette);
        badge->setToolTip(QStringLiteral("%1 skipped indexing issue%2 from the last scan")
                              .arg(issueCount)
                              .arg(issueCount == 1 ? QString() : QStringLiteral("s")));
        layout->addWidget(badge, 0, Qt::AlignTop);
    }
    auto* actions = new QToolButton(row);
    actions->setObjectName(QStringLiteral("FolderActions"));
    actions->setIcon(ThemeAssets::symbolIcon(QStringLiteral("ellipsis.circle"), palette().color(QPalette::WindowText)));
    actions->setAutoRaise(true);
    actions->setToolTip(QStringLiteral("Folder actions"));
    actions->setAccessibleName(QStringLiteral("Actions for %1").arg(folderName));
    // The folder is captured by value, because the model's list may be replaced while the row is
    // on screen. The menu opens at the lower left corner of the button.
    connect(actions, &QToolButton::clicked, this, [this, actions, folder, issueCount] {
        popupTrackListMenu(folderMenu(folder, issueCount), actions, actions->mapToGlobal(QPoint(0, actions->height())),
                           QStringLiteral("Folder menu"));
    });
    layout->addWidget(actions, 0, Qt::AlignTop);

    // Turns a right click into a signal, which opens the same menu at the pointer.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, folder, issueCount](const QPoint& at) {
        popupTrackListMenu(folderMenu(folder, issueCount), row, row->mapToGlobal(at), QStringLiteral("Folder menu"));
    });
    // The row is a plain frame with no click signal, so the pane watches its mouse events. A click
    // that a child control accepts, such as on the check box, does not reach the row and so does
    // not select it.
    row->installEventFilter(this);
    return row;
}

// Selects a folder on a left click. The event is not swallowed: the base class's answer is
// returned, so the row still handles it.
bool LibraryFolderSettingsPane::eventFilter(QObject* watched, QEvent* event)
{
    // The order of the tests matters: the cast to a mouse event is valid only once the type is
    // known.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"LibraryFolderSettingsRow"
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const qint64 id = watched->property("folderId").toLongLong();
        // Clicking the selected row again causes no rebuild.
        if (m_selectedFolderId != id) {
            m_selectedFolderId = id;
            // Queued, because the rebuild throws away the very row whose event is being handled
            // here.
            QMetaObject::invokeMethod(this, &LibraryFolderSettingsPane::rebuild, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryFolderSettingsPane::rebuild()
{
    // Every change builds the rows anew: the keys stay on their control, or the next folder's.
    std::optional<PageFocus::KeysInRows> keys = PageFocus::keysInRows(m_folderContent, "folderId");
    // The focus has to be read before this call, which discards the control that holds it.
    buildFolderContent();
    // The last name is the object name that buildFolderContent() gives the plus button, a control
    // that exists in each build, even with no folders.
    if (keys)
        PageFocus::giveKeysBack(m_folderContent, "folderId", std::move(*keys), QStringLiteral("AddLibraryFolder"));
}

// Empties the area and fills it from top to bottom: error, removal status, access problems,
// notices, folder list, plus button, maintenance. The order of the addWidget() calls is the order
// on screen.
void LibraryFolderSettingsPane::buildFolderContent()
{
    QLayout* content = m_folderContent->layout();
    // takeAt() hands the layout item over, so it is deleted here. Its widget is deleted later,
    // since a rebuild can be started by the click handler of a button in this same area, such as
    // the repair button.
    while (QLayoutItem* item = content->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old list is waiting for deletion, so the pointer is dropped at once; it is set again
    // only if there are folders to list.
    m_folderList = nullptr;
    const auto& folders = m_model.libraryFolders();
    QList<qint64> ids;
    for (const LibraryFolderRoot& folder : folders)
        ids.append(folder.id);
    // The selection goes only when its folder is gone. With 4 selected, a change from 1, 4 to 4, 1
    // keeps it, and a change to 1 alone clears it.
    if (ids != m_folderIds && m_selectedFolderId && !ids.contains(*m_selectedFolderId))
        m_selectedFolderId.reset();
    m_folderIds = ids;
    const std::shared_ptr<LibraryRepository> repo = m_model.repository();
    const bool indexing = m_model.indexing.isIndexing();

    // Counts read on each rebuild; a failing read counts as none.
    qint64 totalRows = 0;
    // Optional, to tell a failed read from a true count of zero.
    std::optional<int> folderRows;
    if (repo) {
        try {
            totalRows = repo->tracksTableRowCount();
        } catch (const std::exception&) {
            totalRows = 0;
        }
        try {
            folderRows = repo->libraryFolderCount();
        } catch (const std::exception&) {
        }
    }
    // Rows in the database but no folder to own them: 0 folders and 5120 rows make this true. If
    // the folder count could not be read, the comparison with 0 is false, so the offer to remove
    // everything does not rest on a failed read.
    const bool noFolderCondition = repo && folderRows == 0 && totalRows >= 1;

    // The error banner.
    if (const auto& error = m_model.lastError(); error && !error->isEmpty()) {
        const bool schema = LibraryErrorDescription::isLibrarySchemaMismatchMessage(*error);
        QVBoxLayout* column = nullptr;
        // Pure red at an alpha of 26 out of 255, about a tenth, so the text on it stays readable.
        QWidget* banner = box(QColor(255, 0, 0, 26), &column, m_folderContent);
        banner->setAccessibleName(QStringLiteral("Library error"));
        auto* top = new QHBoxLayout;
        top->addWidget(symbolLabel(QStringLiteral("xmark.octagon.fill"), QColor(Qt::red), 16, banner));
        auto* title = new QLabel(schema ? QStringLiteral("Library database") : QStringLiteral("Library folder"), banner);
        title->setFont(ThemeStyles::font(TextStyle::Headline));
        top->addWidget(title);
        top->addStretch();
        auto* copy = new QPushButton(QStringLiteral("Copy"), banner);
        // Copies the message now, as the model's error may have changed or been dismissed by the
        // time of the click.
        connect(copy, &QPushButton::clicked, this, [text = *error] { copyToClipboard(text); });
        auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), banner);
        connect(dismiss, &QPushButton::clicked, this, [this] { m_model.setLastError(std::nullopt); });
        top->addWidget(copy);
        top->addWidget(dismiss);
        column->addLayout(top);
        column->addWidget(selectableText(*error, banner));
        // The repair is offered just for the schema error; other errors get the text with Copy and
        // Dismiss.
        if (schema) {
            auto* repair = new QPushButton(m_repairing ? QStringLiteral("Repairing\u2026") : QStringLiteral("Repair library database"), banner);
            repair->setEnabled(!m_repairing && !indexing);
            // The first rebuild draws the button again, disabled and with the repairing text, and
            // the second brings back the normal state once the reload has returned. Both discard
            // the button that was clicked, which works because its deletion is deferred. The flag
            // is a field for the same reason: the new button has to know.
            connect(repair, &QPushButton::clicked, this, [this] {
                m_repairing = true;
                rebuild();
                // The reload repairs a schema that lacks the folder column once, then reads again.
                m_model.reloadBrowseMetadata(false);
                m_repairing = false;
                rebuild();
            });
            column->addWidget(repair, 0, Qt::AlignLeft);
        }
        content->addWidget(banner);
    }

    // The status handler in the constructor writes to this label directly, so the pointer must not
    // go on naming the one just given up for deletion.
    m_removalStatus = nullptr;
    if (const std::optional<QString>& status = m_model.libraryFolderRemovalStatus()) {
        m_removalStatus = selectableText(*status, m_folderContent);
        m_removalStatus->setObjectName(QStringLiteral("FolderRemovalStatus"));
        content->addWidget(m_removalStatus);
    }

    // Folder access problems.
    if (const QStringList& issues = m_model.libraryFolderAccessIssues(); !issues.isEmpty()) {
        QVBoxLayout* column = nullptr;
        QWidget* block = inkBox(0.08f, &column, m_folderContent);
        auto* top = new QHBoxLayout;
        top->addWidget(symbolLabel(QStringLiteral("exclamationmark.octagon.fill"), kFolderWarning, 16, block));
        auto* title = new QLabel(QStringLiteral("Folder access"), block);
        title->setFont(ThemeStyles::font(TextStyle::Headline));
        top->addWidget(title);
        top->addStretch();
        auto* copyAll = new QPushButton(QStringLiteral("Copy all"), block);
        // The list is copied into the handler. The issues are joined with an empty line between
        // them, so they stay apart when pasted.
        connect(copyAll, &QPushButton::clicked, this, [issues] { copyToClipboard(issues.join(QStringLiteral("\n\n"))); });
        top->addWidget(copyAll);
        column->addLayout(top);
        for (const QString& issue : issues)
            column->addWidget(selectableText(issue, block));
        auto* refresh = new QPushButton(QStringLiteral("Refresh access for all folders\u2026"), block);
        // Like the re-scan, not available while indexing runs.
        refresh->setEnabled(!indexing);
        connect(refresh, &QPushButton::clicked, this, [this] { m_model.refreshAllLibraryFolderSecurityAccess(false); });
        column->addWidget(refresh, 0, Qt::AlignLeft);
        content->addWidget(block);
    }

    const QString total = formattedCount(totalRows);
    // A notice: its symbol beside its sentence, and below them its button when there is one.
    const auto notice = [&](const QString& symbol, const QColor& colour, const QString& text, const QString& button,
                            void (LibraryFolderSettingsPane::*action)()) {
        // The lambda captures by reference, so it may be used only within this function. Without a
        // button text the action is ignored.
        auto* box = new QWidget(m_folderContent);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(symbolLabel(symbol, colour, 14, box), 0, Qt::AlignTop);
        line->addWidget(selectableText(text, box), 1);
        column->addLayout(line);
        if (!button.isEmpty()) {
            auto* push = new QPushButton(button, box);
            connect(push, &QPushButton::clicked, this, action);
            column->addWidget(push, 0, Qt::AlignLeft);
        }
        content->addWidget(box);
    };
    // The sentence and the button carry the same formatted total, and the button leads to the same
    // confirmation as the clear button in the maintenance row.
    if (noFolderCondition)
        notice(QStringLiteral("exclamationmark.triangle.fill"), kFolderWarning,
               QStringLiteral("Kavro stores song metadata (title, artist, file path, etc.) in its own database on this "
                              "computer\u2014not in your music folders. You have %1 such rows left from earlier indexing, but no "
                              "library folder is configured now, so the library view stays empty. Your audio files are never "
                              "deleted when you remove a folder. Use the button below only if you want to clear this database.")
                   .arg(total),
               QStringLiteral("Remove all %1 database entries\u2026").arg(total), &LibraryFolderSettingsPane::requestClearIndex);
    // Rows that belong to no listed folder. With 42 of them and two folders listed the user sees
    // the sentence alone; with no folders a button to remove them is added. This notice and the
    // one above can both appear.
    if (const int unassigned = m_model.unassignedIndexedTrackCount(); unassigned >= 1) {
        const QString count = formattedCount(unassigned);
        notice(QStringLiteral("info.circle.fill"), secondary(this),
               QStringLiteral("Another %1 rows in Kavro\u2019s database are not tied to any folder listed above (often "
                              "leftovers). They stay hidden from Artists, Albums, and search. Your audio files are not deleted.")
                   .arg(count),
               folders.isEmpty() ? QString() : QStringLiteral("Remove those %1 orphaned database rows\u2026").arg(count),
               &LibraryFolderSettingsPane::requestOrphanRemoval);
    }

    if (!folders.isEmpty()) {
        auto* scroll = new QScrollArea(m_folderContent);
        scroll->setObjectName(QStringLiteral("LibraryFolderList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The selectors use the object names set on the scroll area and its list, so the fill
        // stays off the rows and their controls. The list is transparent to let the fill show
        // through.
        ParentPaletteWatch::follow(scroll, [this, scroll] {
            QColor fill = palette().color(QPalette::WindowText);
            fill.setAlphaF(0.05f);
            scroll->setStyleSheet(QStringLiteral("#LibraryFolderList { background: %1; border-radius: 8px; }"
                                                 "#LibraryFolderRows { background: transparent; }")
                                      .arg(fill.name(QColor::HexArgb)));
        });
        // Otherwise the viewport would paint its own background over the rounded fill.
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("LibraryFolderRows"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        const auto& counts = m_model.indexingFailureCountsByFolder();
        // A folder without an entry in the counts has 0 issues and so no badge. Lines go between
        // rows and not after the last: three folders get two lines, indented by 36 pixels.
        for (qsizetype i = 0; i < folders.size(); ++i) {
            rows->addWidget(makeFolderRow(folders.at(i), counts.value(folders.at(i).id, 0), list));
            if (i + 1 < folders.size()) {
                auto* inset = new QHBoxLayout;
                inset->setContentsMargins(36, 0, 0, 0);
                inset->addWidget(hairline(list));
                rows->addLayout(inset);
            }
        }
        rows->addStretch();
        scroll->setWidget(list);
        // Measured after the rows are in, since the height depends on them. A natural height of 90
        // becomes 120, 200 stays 200, and 600 becomes 280 with a scroll bar.
        const int natural = list->sizeHint().height();
        scroll->setFixedHeight(std::clamp(natural, 120, 280));
        // From here on folderRow() can find the rows.
        m_folderList = list;
        content->addWidget(scroll);
    } else {
        auto* empty = new QLabel(QStringLiteral("No folders yet. Click + below to choose a folder."), m_folderContent);
        empty->setContentsMargins(0, 8, 0, 8);
        followSecondary(empty);
        content->addWidget(empty);
    }

    auto* addRow = new QWidget(m_folderContent);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 4, 0, 4);
    addLayout->addStretch();
    auto* add = new QToolButton(addRow);
    // rebuild() passes this name to the focus handling, so the two must stay the same.
    add->setObjectName(QStringLiteral("AddLibraryFolder"));
    add->setIcon(ThemeAssets::symbolIcon(QStringLiteral("plus.circle.fill"), palette().color(QPalette::WindowText)));
    add->setIconSize(QSize(22, 22));
    add->setAutoRaise(true);
    add->setToolTip(QStringLiteral("Add library folder"));
    add->setAccessibleName(QStringLiteral("Add library folder"));
    connect(add, &QToolButton::clicked, this, [this] { m_model.addLibraryFolder(); });
    addLayout->addWidget(add);
    addLayout->addStretch();
    content->addWidget(addRow);

    content->addWidget(hairline(m_folderContent));

    // Hides the row when it would have nothing to offer. No folders and no rows hides it, and so
    // does the case where the notice above already has the clearing button. No folders but 300
    // rows with an unreadable folder count still shows it, with Clear alone.
    const bool hideMaintenance = folders.isEmpty() && (!repo || totalRows < 1 || noFolderCondition);
    if (!hideMaintenance) {
        auto* maintenance = new QWidget(m_folderContent);
        auto* row = new QHBoxLayout(maintenance);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        if (!folders.isEmpty()) {
            auto* rescan = new QPushButton(QStringLiteral("Re-scan all folders"), maintenance);
            rescan->setEnabled(!indexing);
            rescan->setToolTip(QStringLiteral("Re-index every configured folder from disk. Useful after a crash or if browse looks "
                                              "out of date. Does not delete audio files."));
            connect(rescan, &QPushButton::clicked, this, [this] { m_model.restoreFolderAndReload(true); });
            row->addWidget(rescan);
        }
        // Left out when the notice above offers the same action, so that it does not appear twice.
        if (repo && totalRows > 0 && !noFolderCondition) {
            auto* clear = new QPushButton(QStringLiteral("Clear library index\u2026"), maintenance);
            clear->setObjectName(QStringLiteral("ClearLibraryIndex"));
            clear->setToolTip(QStringLiteral("Remove every indexed track row from Kavro\u2019s database. Folder list is kept; "
                                             "re-scan folders to rebuild. Audio files are not deleted."));
            // The red moved until it reads on the button's fill in either scheme (the bare red does not on light).
            ParentPaletteWatch::follow(clear, [clear] {
                // The colours come from the parent's palette, because the button's own text colour
                // is overridden here and would not follow the scheme. The rest of the button's
                // palette is kept.
                const QPalette source = clear->parentWidget()->palette();
                QPalette p = clear->palette();
                p.setColor(QPalette::ButtonText, ReadableLink::readableOn(QColor(0xE5, 0x48, 0x4D), source.color(QPalette::Active, QPalette::Button),
                                                                          source.color(QPalette::Active, QPalette::WindowText)));
                clear->setPalette(p);
            });
            connect(clear, &QPushButton::clicked, this, &LibraryFolderSettingsPane::requestClearIndex);
            row->addWidget(clear);
        }
        row->addStretch();
        content->addWidget(maintenance);
    }
}

// Selects the folder, reads its failures afresh, replaces a sheet that is still open, and rebuilds
// to move the highlight. The folder comes in by reference, so callers pass one that outlives the
// rebuild at the end; the menu's handler keeps its own copy.
void LibraryFolderSettingsPane::openFolderDetailsSheet(const LibraryFolderRoot& folder)
{
    m_selectedFolderId = folder.id;
    QList<IndexingFailure> failures;
    if (const std::shared_ptr<LibraryRepository> repo = m_model.repository()) {
        try {
            failures = repo->indexingFailures(folder.id);
        } catch (const std::exception& error) {
            // The message goes to the model, whose error signal brings up the banner in the pane;
            // the sheet is opened in any case.
            m_model.setLastError(LibraryErrorDescription::userMessage(error));
        }
    }
    if (m_details)
        m_details->deleteLater();
    // The parent is the window and not the pane, so the sheet is modal to the whole settings
    // window and does not vanish with the pane by itself; hideEvent() closes it.
    m_details = new FolderDetailsIssuesSheet(m_model, folder, failures, window());
    m_details->setAttribute(Qt::WA_DeleteOnClose);
    m_details->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the rebuild below runs while the sheet is showing.
    // The sheet deletes itself when closed.
    m_details->open();
    rebuild();
}

void LibraryFolderSettingsPane::requestFolderRemoval(qint64 id)
{
    // Without a confirm function nothing is removed: an unset one counts as a refusal. The same
    // test guards the two requests below.
    if (!confirm || !confirm(QStringLiteral("Remove this folder from the library?"),
                             QStringLiteral("Indexed tracks under this folder will be removed from Kavro. Your audio files are not deleted."),
                             QStringLiteral("Remove")))
        return;
    m_model.removeLibraryFolder(id);
    // Dropped right away, without waiting for the model to report its new folder list.
    if (m_selectedFolderId == id)
        m_selectedFolderId.reset();
}

void LibraryFolderSettingsPane::requestClearIndex()
{
    // Read afresh for the label of the confirming button. With no repository or a failed read it
    // stays 0; the number is not passed on and does not limit what is cleared.
    qint64 rows = 0;
    if (const std::shared_ptr<LibraryRepository> repo = m_model.repository()) {
        try {
            rows = repo->tracksTableRowCount();
        } catch (const std::exception&) {
        }
    }
    if (!confirm || !confirm(QStringLiteral("Remove all entries from Kavro\u2019s database?"),
                             QStringLiteral("This deletes every song row from Kavro\u2019s library database (SQLite), clears cached "
                                            "album art files Kavro saved, clears per-folder indexing issue records from the last "
                                            "scan, and empties favourites and the playback queue. Embedded-metadata snapshots and "
                                            "patch audit rows linked to tracks are removed with them. Your configured library "
                                            "folders stay listed\u2014re-scan to rebuild from disk. Playlist names remain, but "
                                            "playlists will have no songs. Your audio files on disk are not deleted."),
                             QStringLiteral("Delete %1 rows").arg(formattedCount(rows))))
        return;
    m_model.clearEntireLibraryDatabaseIndex();
}

// Takes its number from the model, the same source as the notice that leads here, so the two agree
// unless the count has changed since.
void LibraryFolderSettingsPane::requestOrphanRemoval()
{
    if (!confirm || !confirm(QStringLiteral("Remove orphaned database rows?"),
                             QStringLiteral("This deletes only tracks in Kavro\u2019s database that are not assigned to any folder "
                                            "listed above. Songs from your checked folders are kept. Audio files on disk are not deleted."),
                             QStringLiteral("Delete %1 rows").arg(formattedCount(m_model.unassignedIndexedTrackCount()))))
        return;
    m_model.removeOrphanTrackRowsFromLibraryIndex();
}

void LibraryFolderSettingsPane::hideEvent(QHideEvent* event)
{
    // Switching to another tab or closing the settings hides the pane, and the sheet about one of
    // its folders goes with it.
    QWidget::hideEvent(event);
    if (m_details)
        m_details->close();
}

} // namespace kavro
