// A source of track files, and its local-folder form. A local source resolves nothing by track id;
// the abstraction is kept for sources that can. Immutable values; any thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro {

class LibrarySource {
public:
    virtual ~LibrarySource() = default;
    virtual QString sourceId() const = 0;
    // The file of a track, when this source can find it. May block; may throw.
    virtual std::optional<QString> resolvePath(qint64 trackId) const = 0;
};

class LocalFileLibrarySource final : public LibrarySource {
public:
    // sourceId is "local:" followed by the root path, which is kept unchanged.
    explicit LocalFileLibrarySource(QString rootURL);
    QString sourceId() const override { return m_sourceId; }
    const QString& rootURL() const noexcept { return m_rootURL; }
    // Always none.
    std::optional<QString> resolvePath(qint64 trackId) const override;

private:
    QString m_sourceId;
    QString m_rootURL;
};

} // namespace kavro
