// The "Fix metadata" window: the navigator's column in a window titled "Fix Metadata", the
// optional Close, the preflight sheet while a fix waits for it, the album review while one is
// asked for, and the handlers that follow the
// model: the scope and a repair prefetch when shown, a prefetch when a scan or the quiet rescan
// after an apply ends, and the repair reset when the findings are cleared outside a scan.
#pragma once

#include <functional>
#include <QPointer>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class MetadataFixAlbumReviewSheet;
class MetadataFixApplyPreflightSheet;
class MetadataFixNavigatorState;
class MetadataFixNavigatorView;
class SettingsStore;
class ThemeController;

// Diagnostics hook of the table views under a tag; nothing to scan in this window's plain list.
void debugNSTableProbe(QWidget* view, const QString& tag);

class MetadataFixNavigatorWindow final : public QWidget {
    Q_OBJECT

public:
    MetadataFixNavigatorWindow(LibraryModel& model, SettingsStore& settings, ThemeController& theme,
                               bool showsDismissToolbarButton = false, std::function<void()> onDismissRequested = {},
                               QWidget* parent = nullptr);
    ~MetadataFixNavigatorWindow() override;

    MetadataFixNavigatorState& state() const noexcept { return *m_state; }
    MetadataFixNavigatorView* view() const noexcept { return m_view; }
    MetadataFixApplyPreflightSheet* preflightSheet() const;
    // The artwork and model access the album review needs; without it no review is offered.
    void setBrowseEnvironment(BrowseEnvironment* environment);
    MetadataFixAlbumReviewSheet* albumReviewSheet() const;
    QWidget* closeButton() const noexcept { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void presentPreflight();
    void presentAlbumReview();

    LibraryModel& m_model;
    SettingsStore& m_settings;
    MetadataFixNavigatorState* m_state;
    MetadataFixNavigatorView* m_view = nullptr;
    QWidget* m_close = nullptr;
    QPointer<MetadataFixApplyPreflightSheet> m_preflight;
    QPointer<BrowseEnvironment> m_environment;
    QPointer<MetadataFixAlbumReviewSheet> m_albumReview;
    bool m_findingsWereEmpty = true;
};

} // namespace kavro
