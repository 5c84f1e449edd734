// The Library section's surface: what the chosen library source holds (all libraries, the managed
// library or one linked folder). It only reads the model's source content: a skeleton while the first
// load runs, the source's guide when it has no tracks, else its albums, artists and songs sections,
// dimmed while a reload runs so the earlier content stays readable. Sets the window title to the
// source's name while Library is the content section. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QWidget>

#include "KavroApp/LibrarySource/LibrarySourceEmptyStateView.h"
#include "KavroTheme/ThemeTokens.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class LibrarySourceSkeletonView;
class LibraryModel;
class LibrarySourceSectionWidth;
class Scheduler;

class LibrarySourceView final : public QWidget {
    Q_OBJECT
public:
    enum class Content { skeleton, guide, sections };
    static constexpr double maxGuideWidth = 880;
    static constexpr double loadingOpacity = 0.72;

    LibrarySourceView(LibraryModel& model, Scheduler& scheduler, QWidget* parent = nullptr);
    // The surface the router builds for the Library section.
    static QWidget* make(BrowseEnvironment* environment);

    // First match wins: forced skeleton; loading with neither albums nor artists to show; no tracks,
    // nothing loading and no indexing run (the guide); else the sections.
    static Content chooseContent(bool forceSkeleton, bool loading, bool hasAlbumsOrArtists, int trackTotal,
                                 bool indexing) noexcept;

    void setTokens(const ThemeTokens& tokens);
    void setForceSkeleton(bool force);
    // A change of the detail column's reported width: applies at once.
    void setDetailWidth(double width);

    Content content() const noexcept { return m_content; }
    // The source's name: "Kavro Library", the folder's label, else "All Libraries".
    QString title() const;
    // The guide for the chosen source, with its action.
    LibrarySourceEmptyStateView::Kind emptyStateKind() const;
    LibrarySourceSectionWidth& sectionWidth() const noexcept { return *m_width; }
    LibrarySourceEmptyStateView* guide() const noexcept { return m_guide; }
    QWidget& sections() const noexcept { return *m_sections; }
    double sectionsOpacity() const noexcept;
    QLabel& albumsCount() const noexcept { return *m_albumsCount; }
    QLabel& artistsCount() const noexcept { return *m_artistsCount; }
    QLabel& songsCount() const noexcept { return *m_songsCount; }
    QScrollArea& scrollArea() const noexcept { return *m_scroll; }
    // Shown above the content while the chosen linked folder is gone from its place: says so and
    // offers "Locate Folder…", which asks the user for its new place.
    QWidget& missingFolderNotice() const noexcept { return *m_missing; }
    QLabel& missingFolderText() const noexcept { return *m_missingText; }
    QPushButton& locateFolderButton() const noexcept { return *m_locate; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void sourceChanged();
    int fillHeight() const;
    QWidget* addSection(const QString& title, const QString& emptyText, QLabel*& count);

    LibraryModel& m_model;
    LibrarySourceSectionWidth* m_width;
    ThemeTokens m_tokens;
    bool m_forceSkeleton = false;
    Content m_content = Content::sections;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_missing;
    QLabel* m_missingText;
    QPushButton* m_locate;
    LibrarySourceSkeletonView* m_skeleton;
    LibrarySourceEmptyStateView* m_guide = nullptr;
    std::optional<LibrarySourceEmptyStateView::Kind::Case> m_guideCase;
    std::optional<qint64> m_guideFolderId;
    QWidget* m_sections;
    QGraphicsOpacityEffect* m_dim;
    QLabel* m_albumsCount = nullptr;
    QLabel* m_artistsCount = nullptr;
    QLabel* m_songsCount = nullptr;
    QList<QLabel*> m_placeholders; // albums, artists, songs
    QList<QLabel*> m_titles;
};

} // namespace kavro
