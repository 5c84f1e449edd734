// What the detail column shows while the model's browse content has not been loaded yet: the album
// grid's skeleton filling the column, laid out for its width (at least 580 points) with the user's
// album tile size. Reads to assistive technology as "Loading library". Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class AlbumGridSkeletonView;
class BrowseEnvironment;
class SettingsStore;

class BrowseSurfaceBootPlaceholder final : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultPreferredTileSize = 160;

    // The theme follows the environment when one is given. The optimistic section shell uses the
    // same album skeleton under its own label.
    BrowseSurfaceBootPlaceholder(BrowseEnvironment* environment, SettingsStore& settings, QWidget* parent = nullptr,
                                 const QString& accessibilityLabel = QStringLiteral("Loading library"));

    AlbumGridSkeletonView* skeleton() const { return m_skeleton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    SettingsStore& m_settings;
    AlbumGridSkeletonView* m_skeleton;
};

} // namespace kavro
