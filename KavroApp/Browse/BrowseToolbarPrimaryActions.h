// The toolbar cluster of a browse surface: its leading item, optional play and shuffle, a search
// field bound to the surface's search text, and its sort control, placed at the trailing end of the
// window's toolbar strip (BrowseToolbarHost). Wide layout: a permanent 200-point field. Compact
// layout (the surface is narrower than 640): a magnifying-glass button that expands into a field
// standing alone until it loses focus, Escape with blank text, its close button or a click outside
// it; collapsing never empties the text. Both fields hold the one search text; a change of layout
// while a field has the focus hands it, with the cursor, to the field the new layout shows (the
// compact one expands to take it). Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QPointer>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kavro {

class BrowseEnvironment;
class BrowseToolbarIconButton;

// The field body both layouts share: an optional magnifying glass, then a plain single-line field of
// a fixed width whose trailing button clears a non-blank text ("Clear search") or, where asked,
// closes the field ("Close search"). Escape with text empties it and drops the focus; Escape with
// blank text is left to the enclosing widgets.
class BrowseToolbarSearchFieldContent final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double fieldWidth = 200;
        bool appliesToolbarLeadingInset = false;
        bool appliesToolbarTrailingInset = false;
        double fieldLeadingPadding = 0;
        bool showsLeadingIcon = true;
        bool showsDismissControl = false;
    };
    BrowseToolbarSearchFieldContent(const QString& prompt, Options options, QWidget* parent = nullptr);

    QLineEdit& field() const noexcept { return *m_field; }
    QToolButton& trailingButton() const noexcept { return *m_trailing; }
    // Not blank once trimmed of white space and line breaks.
    bool hasText() const;
    void setFieldWidth(double width);
    void setTokens(const ThemeTokens& tokens);
    // The close button without text.
    std::function<void()> onDismiss;

Q_SIGNALS:
    // A change the user made (typing, the clear button, Escape); not one set from outside.
    void textEditedByUser(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clearByUser();
    void refreshTrailing();

    Options m_options;
    QLabel* m_icon = nullptr;
    QLineEdit* m_field;
    QToolButton* m_trailing;
    ThemeTokens m_tokens;
};

class BrowseToolbarPrimaryActions final : public QWidget {
    Q_OBJECT
public:
    // `leading`, `playback` and `sort` may be null (no such item); the cluster takes them over.
    BrowseToolbarPrimaryActions(bool usesCompactLayout, std::optional<double> contentWidth, const QString& searchPrompt,
                                bool appliesToolbarLeadingInset, bool showsPlayback, QWidget* leading, QWidget* playback,
                                QWidget* sort, QWidget* parent = nullptr);

    // A surface takes the compact layout when its width is above 0 and below 640.
    static bool usesCompactLayoutFor(double surfaceWidth) { return surfaceWidth > 0 && surfaceWidth < 640; }
    // The content width when above 0, else the detail column's width.
    static double layoutWidth(std::optional<double> contentWidth, double browseDetailContentWidth);
    // min(max(width - 64 - 16, 160), 280).
    static double compactActiveSearchFieldWidth(double layoutWidth);

    // Follows the environment's detail width and theme for as long as the cluster lives.
    void followEnvironment(BrowseEnvironment& environment);

    // ---- Inputs ----
    void setUsesCompactLayout(bool compact);
    bool usesCompactLayout() const noexcept { return m_compact; }
    void setContentWidth(std::optional<double> width);
    void setBrowseDetailContentWidth(double width);
    void setShowsPlayback(bool shows);
    // The surface's text, set from outside: the field follows without reporting it back.
    void setSearchText(const QString& text);
    QString searchText() const;
    void setTokens(const ThemeTokens& tokens);

    // ---- State ----
    bool isSearchActive() const noexcept { return m_searchActive; }
    bool isSearchFocused() const noexcept { return m_searchFocused; }
    bool hasOutsideClickMonitor() const noexcept { return m_monitorInstalled; }
    // The magnifying-glass button: expands, then focuses; collapses an expanded blank field.
    void toggleCompactSearch();
    // Find: the field of the current layout takes the focus with its text selected (the compact
    // one expands first).
    void focusSearch();

    BrowseToolbarSearchFieldContent& wideSearchField() const noexcept { return *m_wideField; }
    BrowseToolbarSearchFieldContent& compactSearchField() const noexcept { return *m_compactField; }
    BrowseToolbarIconButton& compactSearchButton() const noexcept { return *m_compactButton; }
    // The field the user types into in the current layout.
    QLineEdit& activeSearchLineEdit() const;

Q_SIGNALS:
    // The user changed the search text (typed, cleared, Escape).
    void searchTextEdited(const QString& text);
    void searchActiveChanged(bool active);
    // Escape in a blank field: the keys go back to the page (the strip's owner) shown.
    void searchLeftByEscape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void collapse();
    void setSearchFocused(bool focused);
    void refreshMonitor();
    void userEdited(const QString& text, BrowseToolbarSearchFieldContent* source);

    bool m_compact;
    std::optional<double> m_contentWidth;
    double m_browseDetailContentWidth = 1200;
    bool m_showsPlayback;
    bool m_searchActive = false;
    bool m_searchFocused = false;
    bool m_monitorInstalled = false;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_playback;
    QPointer<QWidget> m_sort;
    BrowseToolbarSearchFieldContent* m_wideField;
    BrowseToolbarSearchFieldContent* m_compactField;
    BrowseToolbarIconButton* m_compactButton;
};

// Escape that reaches `content` (the focus is inside it, outside the toolbar) empties a non-blank
// search through `clear` and counts as handled; otherwise it passes on. `text` reads the search.
void browseToolbarClearsSearchOnEscape(QWidget* content, std::function<QString()> text, std::function<void()> clear);

} // namespace kavro
