// The pieces every settings pane is made of, so all panes look alike: a section title with an
// optional help icon, a control label with a help icon, the help icon itself (its text pops up
// while the pointer rests on it), the window's background tint, and the grouped form the panes
// lay their sections out in. Widgets of the main thread.
#pragma once

#include <QFrame>
#include <QList>
#include <QPushButton>
#include <utility>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace kavro {

// The "info.circle" icon, 18 × 18; a frameless popup with the help shows while the pointer is over it.
class SettingsInfoButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 18;
    static constexpr int popupMinimumWidth = 180;
    static constexpr int popupMaximumWidth = 360;

    explicit SettingsInfoButton(const QString& help, QWidget* parent = nullptr);
    ~SettingsInfoButton() override;

    const QString& help() const noexcept { return m_help; }
    bool showTooltip() const noexcept { return m_showTooltip; }
    void setShowTooltip(bool show);
    // The popup (made on first show); null before.
    QWidget* popup() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_help;
    bool m_showTooltip = false;
    class Popup;
    Popup* m_popup = nullptr;
};

// A section title, then the help icon 4 px away when the help is not empty.
class SettingsSectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionHeader(const QString& title, const QString& help = {}, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    SettingsInfoButton* infoButton() const { return m_info; }

private:
    QLabel* m_title;
    SettingsInfoButton* m_info = nullptr;
};

// A control's label (wrapping, at most three lines, elided after) and its help icon, always shown.
class SettingsHelpLabel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumLines = 3;
    SettingsHelpLabel(const QString& title, const QString& help, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    SettingsInfoButton* infoButton() const { return m_info; }

private:
    QLabel* m_title;
    SettingsInfoButton* m_info;
};

// The window's ground: the theme's background tint over the whole window.
class SettingsPaneMaterialBackground final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneMaterialBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A grouped form: sections, each a header over a rounded group of rows. Takes its natural height.
class SettingsForm final : public QWidget {
    Q_OBJECT
public:
    // The space between a pane's groups and the window's sides.
    static constexpr int kSideInset = 16;

    explicit SettingsForm(QWidget* parent = nullptr);
    // Adds a header (a SettingsSectionHeader, or plain text when help is absent; none for an empty
    // title) and returns the group's layout, to which the section's rows are added.
    QVBoxLayout* addSection(const QString& title, const QString& help = {});
    // The header and the group of the section added last (a section shown only at times hides both).
    QWidget* lastSectionHeader() const { return m_lastHeader; }
    QWidget* lastSectionGroup() const { return m_lastGroup; }
    // Secondary text under the last section's group.
    QLabel* addFooter(const QString& text);
    // A row: the label on the left, the control on the right.
    static QWidget* row(QWidget* label, QWidget* control);
    // Secondary caption text that wraps.
    static QLabel* caption(const QString& text);

private:
    QVBoxLayout* m_layout;
    QWidget* m_lastHeader = nullptr;
    QWidget* m_lastGroup = nullptr;
};

// The rounded surface behind one section's rows.
class SettingsFormGroup final : public QFrame {
    Q_OBJECT
public:
    explicit SettingsFormGroup(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One segment of a segmented control, painted from the palette so the selected segment stands out
// in both schemes (the platform style draws a checked button barely apart from an unchecked one).
class SettingsSegment final : public QPushButton {
    Q_OBJECT
public:
    explicit SettingsSegment(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row of exclusive segments; the group's ids are the tags.
QWidget* settingsSegmentedControl(QButtonGroup* group, const QList<std::pair<QString, int>>& segments);

} // namespace kavro
