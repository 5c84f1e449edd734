// The titled glass panel of the empty-library home and its Appearance content: the colour preset,
// light or dark, and the playback bar style with a live miniature. The controls edit the standard
// settings store at once, the same keys the settings window edits, and follow changes made there.
// Main thread.
#pragma once

#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroTheme/ThemeStyles.h"

#include <functional>
#include <QLabel>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class PlaybackBarStylePreview;
class SettingsStore;
class ThemePresetPicker;

// A label in a theme colour (picked from the tokens) that follows theme changes.
class HomeThemeLabel final : public QLabel {
    Q_OBJECT
public:
    using Role = std::function<QColor(const ThemeTokens&)>;
    HomeThemeLabel(ThemeController& theme, const QString& text, const QFont& font, Role role, QWidget* parent = nullptr);

    // A wrapping label asks for this width (layouts that centre it give it at most this).
    void setPreferredWidth(int width) { m_preferredWidth = width; updateGeometry(); }
    QSize sizeHint() const override;

private:
    void restyle();
    ThemeController& m_theme;
    Role m_role;
    int m_preferredWidth = 0;
};

// A row of exclusive segments, each tagged with the text it stands for. No segment is checked
// for a value no segment carries.
class HomeSegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    HomeSegmentedPicker(ThemeController& theme, const QString& accessibleLabel,
                        const QList<std::pair<QString, QString>>& segments, QWidget* parent = nullptr);

    void setSelectedTag(const QString& tag);
    // The checked segment's tag; empty when none is checked.
    QString selectedTag() const;
    QAbstractButton* segment(const QString& tag) const;

Q_SIGNALS:
    void picked(const QString& tag);

private:
    void restyle();
    ThemeController& m_theme;
    QButtonGroup* m_group;
    QStringList m_tags;
};

// The symbol in the accent, then the title, both in the title-3 style.
QWidget* makeHomeSetupLabel(ThemeController& theme, const QString& title, const QString& symbol, QWidget* parent);

class HomeEmptyGuidePanel final : public KavroSidebarSurfacePanel {
    Q_OBJECT
public:
    HomeEmptyGuidePanel(ThemeController& theme, const QString& title, const QString& symbol, QWidget* content,
                        QWidget* parent = nullptr);
};

class HomeEmptyInlineSetupPanels final : public QWidget {
    Q_OBJECT
public:
    static constexpr double previewViewportWidth = 520;

    HomeEmptyInlineSetupPanels(BrowseEnvironment& environment, QWidget* parent = nullptr);

    ThemePresetPicker* presetPicker() const { return m_presets; }
    HomeSegmentedPicker* appearancePicker() const { return m_appearance; }
    HomeSegmentedPicker* barStylePicker() const { return m_barStyle; }
    PlaybackBarStylePreview* barPreview() const { return m_preview; }

private:
    void refresh();

    SettingsStore& m_settings;
    ThemePresetPicker* m_presets;
    HomeSegmentedPicker* m_appearance;
    HomeSegmentedPicker* m_barStyle;
    PlaybackBarStylePreview* m_preview;
};

} // namespace kavro
