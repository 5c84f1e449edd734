// The plain list of a tag surface that allows list mode without the genre split: the favourite
// genres (foldable) then the others, one painted row per tag. A click opens the tag through the
// surface's onSelect. With pinning a row is the genre's name and carries the genre's menu; without
// it a row shows the tag's artwork, name and track count. Main thread.
#pragma once

#include <QWidget>

#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroApp/Tags/TagListView.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class TagPlainList final : public QWidget {
    Q_OBJECT
public:
    TagPlainList(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent = nullptr);
    ~TagPlainList() override;

    void setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned);
    void setTokens(const ThemeTokens& tokens);
    TagListView& list() const noexcept { return *m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    bool favouritesVisible() const;

    BrowseTagsServices m_services;
    BrowseTagsConfig m_config;
    QList<BrowseTagSummary> m_pinned;
    QList<BrowseTagSummary> m_unpinned;
    TagListView* m_list;
};

} // namespace kavro
