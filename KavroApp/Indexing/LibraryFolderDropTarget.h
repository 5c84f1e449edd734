// Adding a music folder by dropping it from a file manager onto the main content. File managers
// send local `text/uri-list` URLs (with `text/plain` beside them); the first directory in drag
// order is added. Kavro's own drags (its private MIME type, or any drag that started inside
// Kavro) are refused. While an acceptable drag hovers, a highlight covers the host (or the host
// draws its own, following activeChanged). Main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QUrl>

class QMimeData;
class QWidget;

namespace kavro {

class LibraryModel;

namespace LibraryFolderDropSupport {

// The MIME type of every drag Kavro starts itself; such drags are never folder drops.
inline constexpr char internalMimeType[] = "application/x-kavro-internal";

// `source` is QDropEvent::source(): non-null only for drags begun in this process.
bool isInternalPayload(const QMimeData& data, const QObject* source);
// Carries at least one local file URL.
bool isFolderPayload(const QMimeData& data);
// The first URL, in drag order, naming an existing directory (a link to one counts); files and
// remote URLs are skipped.
std::optional<QUrl> firstDroppedDirectoryURL(const QMimeData& data);

} // namespace LibraryFolderDropSupport

class LibraryFolderDropTarget final : public QObject {
    Q_OBJECT
public:
    enum class Highlight { overlay, drawnByHost };

    // Takes drops on the host (which must outlive this object; it becomes the parent).
    LibraryFolderDropTarget(LibraryModel& model, QWidget* host, Highlight highlight = Highlight::overlay);

    bool isActive() const noexcept { return m_active; }
    QWidget* highlight() const { return m_highlight; }
    // Shows or hides the highlight as a hovering drag would (screenshots).
    void setActive(bool active);

Q_SIGNALS:
    void activeChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addDroppedFolder(const QUrl& url);

    LibraryModel& m_model;
    QWidget* m_host;
    QWidget* m_highlight = nullptr;
    bool m_active = false;
};

} // namespace kavro
