#include "KavroApp/LibrarySource/LibrarySourceView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/LibrarySource/LibrarySourceSectionWidth.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

std::optional<LibraryFolderRoot> selectedFolder(const LibraryModel& model)
{
    const std::optional<qint64> id = model.selectedLibraryFolderId();
    if (!id)
        return std::nullopt;
    for (const LibraryFolderRoot& folder : model.libraryFolders())
        if (folder.id == *id)
            return folder;
    return std::nullopt;
}

} // namespace

LibrarySourceView::LibrarySourceView(LibraryModel& model, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_model(model), m_width(new LibrarySourceSectionWidth(scheduler, this))
{
    setObjectName(QStringLiteral("library"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(24, 28, 24, 24);
    followFloatingPlaybackBarInset(this, row, 24);
    auto* stack = new QWidget(page);
    stack->setMaximumWidth(int(LibrarySourceSectionWidth::maximumWidth));
    row->addWidget(stack, 1);
    row->addStretch(0); // past 1920 the content stays leading, the rest of the row empty
    m_column = new QVBoxLayout(stack);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(28);

    m_missing = new QWidget(stack);
    m_missing->setObjectName(QStringLiteral("missingFolderNotice"));
    auto* missing = new QHBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(12);
    m_missingText = new QLabel(m_missing);
    m_missingText->setWordWrap(true);
    m_missingText->setFont(ThemeStyles::font(TextStyle::Callout));
    m_locate = new QPushButton(QStringLiteral("Locate Folder\u2026"), m_missing);
    missing->addWidget(m_missingText, 1);
    missing->addWidget(m_locate, 0, Qt::AlignVCenter);
    connect(m_locate, &QPushButton::clicked, this, [this] {
        if (const std::optional<qint64> id = m_model.selectedLibraryFolderId())
            m_model.refreshLibraryFolderSecurityAccess(*id, true);
    });
    m_missing->hide();
    m_column->addWidget(m_missing);

    m_skeleton = new LibrarySourceSkeletonView(false, stack);
    m_column->addWidget(m_skeleton);

    m_sections = new QWidget(stack);
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(28);
    m_column->addWidget(m_sections);
    addSection(QStringLiteral("Albums"), QStringLiteral("No albums in this source"), m_albumsCount);
    addSection(QStringLiteral("Artists"), QStringLiteral("No artists in this source"), m_artistsCount);
    addSection(QStringLiteral("Songs"), QStringLiteral("No songs in this source"), m_songsCount);
    sections->addStretch(1);
    m_dim = new QGraphicsOpacityEffect(m_sections);
    m_dim->setOpacity(1.0);
    m_sections->setGraphicsEffect(m_dim);
    m_column->addStretch(1);
    m_scroll->setWidget(page);

    for (auto signal : {&LibraryModel::sourceAlbumsChanged, &LibraryModel::sourceArtistsChanged,
                        &LibraryModel::sourceTracksChanged, &LibraryModel::sourceTrackTotalCountChanged,
                        &LibraryModel::sourceContentLoadingChanged, &LibraryModel::isIndexingChanged,
                        &LibraryModel::contentSectionChanged})
        connect(&m_model, signal, this, &LibrarySourceView::refresh);
    connect(&m_model, &LibraryModel::selectedLibraryFolderIdChanged, this, &LibrarySourceView::sourceChanged);
    connect(&m_model, &LibraryModel::libraryFoldersChanged, this, &LibrarySourceView::refresh);
    setTokens(m_tokens);
    refresh();
}

QWidget* LibrarySourceView::addSection(const QString& title, const QString& emptyText, QLabel*& count)
{
    auto* section = new QWidget(m_sections);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleLabel = new QLabel(title, section);
    QFont titleFont = ThemeStyles::font(TextStyle::Title2);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    count = new QLabel(section);
    QFont countFont = ThemeStyles::font(TextStyle::Caption);
    countFont.setWeight(QFont::DemiBold);
    count->setFont(countFont);
    header->addWidget(titleLabel, 0, Qt::AlignVCenter);
    header->addWidget(count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);
    auto* placeholder = new QLabel(emptyText, section);
    placeholder->setFont(ThemeStyles::font(TextStyle::Callout));
    placeholder->setContentsMargins(0, 6, 0, 6);
    column->addWidget(placeholder);
    m_titles.append(titleLabel);
    m_placeholders.append(placeholder);
    qobject_cast<QVBoxLayout*>(m_sections->layout())->addWidget(section);
    return section;
}

QWidget* LibrarySourceView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    auto* view = new LibrarySourceView(environment->model(), Scheduler::main());
    environment->followThemeAndSkeletons(view, [view](const ThemeTokens& tokens) { view->setTokens(tokens); },
                                         [view](bool force) { view->setForceSkeleton(force); });
    connect(environment, &BrowseEnvironment::browseDetailContentWidthChanged, view,
            [view, environment] { view->setDetailWidth(environment->browseDetailContentWidth()); });
    return view;
}

LibrarySourceView::Content LibrarySourceView::chooseContent(bool forceSkeleton, bool loading, bool hasAlbumsOrArtists,
                                                            int trackTotal, bool indexing) noexcept
{
    if (forceSkeleton || (loading && !hasAlbumsOrArtists))
        return Content::skeleton;
    if (trackTotal == 0 && !indexing && !loading)
        return Content::guide;
    return Content::sections;
}

QString LibrarySourceView::title() const
{
    if (const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model))
        return folder->isKavroLibraryManaged(SettingsStore::standard()) ? QStringLiteral("Kavro Library") : folder->label;
    return QStringLiteral("All Libraries");
}

LibrarySourceEmptyStateView::Kind LibrarySourceView::emptyStateKind() const
{
    using Kind = LibrarySourceEmptyStateView::Kind;
    LibraryModel* model = &m_model;
    const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model);
    if (folder && folder->isKavroLibraryManaged(SettingsStore::standard()))
        return Kind::kavroLibrary([model] { model->addLibraryFolder(); });
    // An id that names no registered folder still asks to rescan that id.
    if (const std::optional<qint64> id = m_model.selectedLibraryFolderId())
        return Kind::linkedFolder([model, id = *id] { model->rescanLibraryFolder(id, true); });
    return Kind::allLibraries([model] { model->addLibraryFolder(); });
}

int LibrarySourceView::fillHeight() const
{
    // The page's top and bottom insets (28 + 24) come off too, so a guide that fills the view
    // never scrolls.
    return std::max(height() - 52, 360);
}

double LibrarySourceView::sectionsOpacity() const noexcept
{
    return m_dim->opacity();
}

void LibrarySourceView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens.background);
    pal.setColor(QPalette::Base, tokens.background);
    pal.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(pal);
    m_scroll->viewport()->setPalette(pal);
    m_skeleton->setTokens(tokens);
    QPalette muted = pal;
    muted.setColor(QPalette::WindowText, tokens.muted);
    for (QLabel* label : {m_albumsCount, m_artistsCount, m_songsCount})
        label->setPalette(muted);
    for (QLabel* label : m_placeholders)
        label->setPalette(muted);
    if (m_guide)
        m_guide->setTokens(tokens);
}

void LibrarySourceView::setForceSkeleton(bool force)
{
    m_forceSkeleton = force;
    refresh();
}

void LibrarySourceView::setDetailWidth(double width)
{
    Q_UNUSED(width); // the surface's own width is the trusted one; the report only says when to apply at once
    m_width->schedule(LibrarySourceSectionWidth::target(this->width()), true);
}

void LibrarySourceView::sourceChanged()
{
    // Another source starts at the top with its width applied at once.
    m_scroll->verticalScrollBar()->setValue(0);
    if (isVisible())
        m_width->schedule(LibrarySourceSectionWidth::target(width()), true);
    refresh();
}

void LibrarySourceView::refresh()
{
    const bool hasAlbumsOrArtists = !m_model.sourceAlbums().isEmpty() || !m_model.sourceArtists().isEmpty();
    m_content = chooseContent(m_forceSkeleton, m_model.sourceContentLoading(), hasAlbumsOrArtists,
                              m_model.sourceTrackTotalCount(), m_model.isIndexing());
    const std::optional<LibraryFolderRoot> folder = selectedFolder(m_model);
    const bool missing = folder && !folder->isKavroLibraryManaged(SettingsStore::standard())
        && LibraryModel::isLibraryFolderMissing(*folder);
    if (missing)
        m_missingText->setText(QStringLiteral("\u201C%1\u201D isn\u2019t at %2 any more. If it was moved or renamed, "
                                              "locate it: its songs keep their plays and ratings.")
                                   .arg(folder->label, folder->pathPrefix));
    m_missing->setVisible(missing);

    if (m_content == Content::guide) {
        const LibrarySourceEmptyStateView::Kind kind = emptyStateKind();
        if (!m_guide || m_guideCase != kind.which || m_guideFolderId != m_model.selectedLibraryFolderId()) {
            delete m_guide;
            m_guide = new LibrarySourceEmptyStateView(kind, maxGuideWidth, m_skeleton->parentWidget());
            m_guide->setMinimumHeight(fillHeight());
            m_guide->setTokens(m_tokens);
            m_column->insertWidget(m_column->indexOf(m_skeleton) + 1, m_guide);
            m_guideCase = kind.which;
            m_guideFolderId = m_model.selectedLibraryFolderId();
        }
    }
    m_skeleton->setVisible(m_content == Content::skeleton);
    if (m_content == Content::skeleton)
        m_skeleton->setMinimumHeight(fillHeight());
    if (m_guide)
        m_guide->setVisible(m_content == Content::guide);
    m_sections->setVisible(m_content == Content::sections);
    m_dim->setOpacity(m_model.sourceContentLoading() ? loadingOpacity : 1.0);

    // Albums and artists show their count only when they list something; Songs always does.
    const qsizetype albums = m_model.sourceAlbums().size();
    const qsizetype artists = m_model.sourceArtists().size();
    const int songs = m_model.sourceTrackTotalCount();
    m_albumsCount->setText(QString::number(albums));
    m_albumsCount->setVisible(albums > 0);
    m_placeholders[0]->setVisible(albums == 0);
    m_artistsCount->setText(QString::number(artists));
    m_artistsCount->setVisible(artists > 0);
    m_placeholders[1]->setVisible(artists == 0);
    m_songsCount->setText(QString::number(songs));
    m_placeholders[2]->setVisible(m_model.sourceTracks().isEmpty());

    if (isVisible() && window() && m_model.contentSection() == LibraryNavigation::Section::library)
        window()->setWindowTitle(title());
}

void LibrarySourceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_width->schedule(LibrarySourceSectionWidth::target(width()), true);
    refresh();
}

void LibrarySourceView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_width->cancelPending();
}

void LibrarySourceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_guide)
        m_guide->setMinimumHeight(fillHeight());
    m_skeleton->setMinimumHeight(fillHeight());
    if (isVisible())
        m_width->schedule(LibrarySourceSectionWidth::target(width()), false);
}

} // namespace kavro
