/*
 * Turns folder drags over a host widget into library adds by filtering the host's events. Payloads
 * are judged in two stages: during the drag only the URL kinds are tested, and the disk is
 * consulted once the drop has been accepted. The add itself is queued to the event loop, so the
 * drag source is not kept waiting for it. Hover state changes only in setActive(), which keeps the
 * signal and the optional highlight in step.
 */
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroTheme/ThemeStyles.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFolderDrop, "kavro.library")

namespace kavro {

namespace LibraryFolderDropSupport {

bool isInternalPayload(const QMimeData& data, const QObject* source)
{
    // Qt gives a non-null source only for drags started in this application, so those are refused
    // even without the internal format.
    return source != nullptr || data.hasFormat(QString::fromLatin1(internalMimeType));
}

bool isFolderPayload(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    // Checks the URL alone, without touching the disk, because it runs on each drag move. A plain
    // local file therefore passes here and is sorted out after the drop.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

std::optional<QUrl> firstDroppedDirectoryURL(const QMimeData& data)
{
    // Order decides and later folders are ignored: for a song file, then Jazz, then Rock, the
    // result is Jazz.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            return url;
    }
    return std::nullopt;
}

} // namespace LibraryFolderDropSupport

namespace {
// A dashed accent frame with a line of text over the whole host.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LibraryFolderDropHighlight"));
        // The frame covers the whole host during a drag, so it must not become the widget under
        // the pointer and take the drag away from the host.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(tr("Drop a folder to add it to your library"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
        layout->addWidget(label, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        QColor wash = accent;
        wash.setAlphaF(0.10);
        const QRectF frame = QRectF(rect()).adjusted(8, 8, -8, -8);
        painter.setBrush(wash);
        QPen pen(accent.darker(160), 2, Qt::DashLine);
        painter.setPen(pen);
        painter.drawRoundedRect(frame, 14, 14);
    }
};
} // namespace

// The host is the QObject parent of this filter and the widget parent of the highlight, so both
// are destroyed with it. Without the overlay option m_highlight stays null and only the signal
// reports hovering.
LibraryFolderDropTarget::LibraryFolderDropTarget(LibraryModel& model, QWidget* host, Highlight highlight)
    : QObject(host), m_model(model), m_host(host)
{
    host->setAcceptDrops(true);
    host->installEventFilter(this);
    if (highlight == Highlight::overlay) {
        m_highlight = new DropHighlight(host);
        m_highlight->hide();
    }
}

void LibraryFolderDropTarget::setActive(bool active)
{
    // Drag moves call this repeatedly with the same value; listeners hear only real changes, while
    // the highlight is fitted and raised again each time.
    const bool changed = m_active != active;
    m_active = active;
    if (changed)
        Q_EMIT activeChanged(active);
    if (!m_highlight)
        return;
    if (active) {
        m_highlight->setGeometry(m_host->rect());
        m_highlight->raise();
    }
    m_highlight->setVisible(active);
}

bool LibraryFolderDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    using namespace LibraryFolderDropSupport;
    if (watched != m_host)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        if (!data || isInternalPayload(*data, drag->source())) {
            setActive(false);
            drag->ignore();
        } else if (isFolderPayload(*data)) {
            setActive(true);
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Consumed even when refused, so the host's own drag handlers never run.
        return true;
    }
    case QEvent::DragLeave:
        setActive(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Cleared before the payload is tested, so a refused drop ends the highlight too.
        setActive(false);
        const QMimeData* data = drop->mimeData();
        if (!data || isInternalPayload(*data, drop->source()) || !isFolderPayload(*data)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Accepted before the folder is looked at; the add runs after the drop returns.
        const std::optional<QUrl> folder = firstDroppedDirectoryURL(*data);
        // The URL is captured by value because the mime data may be gone once the event returns.
        // Passing this as context drops the call if the target is destroyed first.
        QTimer::singleShot(0, this, [this, folder] {
            if (!folder) {
                qCInfo(lcFolderDrop) << "library folder drop ignored: no directory URL resolved";
                return;
            }
            addDroppedFolder(*folder);
        });
        return true;
    }
    case QEvent::Resize:
        if (m_active && m_highlight)
            m_highlight->setGeometry(m_host->rect());
        // Left unconsumed so the host still handles its own resize.
        return false;
    default:
        return false;
    }
}

void LibraryFolderDropTarget::addDroppedFolder(const QUrl& url)
{
    m_model.addLibraryFolder(url.toLocalFile());
}

} // namespace kavro
