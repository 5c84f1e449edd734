// The equaliser's compact pop-ups: the rounded chrome around one, the general titled pop-up over a
// bound index, the filter-shape pop-up with its icons, and the slope pop-up. Each is a QToolButton
// with a QMenu; results reach the owner only through the get/set functions and callbacks it hands in.
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "Playback/Equalizer/ParametricEQBand.h"

class QMenu;

namespace kavro {

// A rounded frame (surface fill, border at 0.55) around one pop-up of height 22: inset 7 points at
// the sides, 4 above and below. The frame owns its content.
class ParametricEQPickerChrome : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerHeight = 22;

    // `frameWidth` is the owner's layout width; by default the content's width plus 16.
    explicit ParametricEQPickerChrome(QWidget* content, QWidget* parent = nullptr, int frameWidth = 0);
    void setTheme(const ThemeTokens& theme);
    QWidget* content() const noexcept { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    ThemeTokens m_theme;
};

class ParametricEQPopUpPicker final : public QToolButton {
    Q_OBJECT
public:
    explicit ParametricEQPopUpPicker(QWidget* parent = nullptr);

    // The bound index and the callback told a picked index after it was written.
    std::function<int()> selection;
    std::function<void(int)> setSelection;
    std::function<void(int)> onSelect;

    // An equal list keeps the menu's items; any difference rebuilds them all.
    void setTitles(const QStringList& titles);
    void setPickerWidth(int width);
    void setTextColor(const QColor& color);

    QStringList titles() const { return m_titles; }
    QColor textColor() const { return m_textColor; }
    // The bound index clamped into the items (0 for none); never written back.
    int shownIndex() const;
    QString shownTitle() const;
    // Brings the face and the menu's mark in line with the binding.
    void sync();
    int itemRebuildCount() const noexcept { return m_itemRebuilds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void picked(int index);

    QMenu* m_menu;
    QStringList m_titles;
    QColor m_textColor;
    int m_itemRebuilds = 0;
};

class ParametricEQShapePopUpPicker final : public QToolButton {
    Q_OBJECT
public:
    explicit ParametricEQShapePopUpPicker(QList<ParametricEQFilterType> filterTypes, QWidget* parent = nullptr);

    std::function<ParametricEQFilterType()> filterType;
    std::function<void(ParametricEQFilterType)> setFilterType;

    void setPickerWidth(int width);
    // A new accent empties the menu-row image cache and rebuilds the menu; the same accent changes nothing.
    void setAccent(const QColor& accent);
    QColor accent() const { return m_accent; }
    const QList<ParametricEQFilterType>& filterTypes() const { return m_filterTypes; }
    // The index in the offered shapes of the bound one; 0 when it is not offered.
    int selectedEntry() const;
    int menuBuildCount() const noexcept { return m_menuBuilds; }
    // Row images and titles as they stand, the chosen row's image carrying the check mark.
    void updateMenuCheckmarks();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMenu();
    void picked(int index);

    QList<ParametricEQFilterType> m_filterTypes;
    QColor m_accent;
    std::optional<QColor> m_lastMenuAccent;
    QMenu* m_menu = nullptr;
    int m_menuBuilds = 0;
};

// The shape pop-up (every shape, 76 wide) inside the chrome: 92 x 22 plus the chrome's 4 points
// above and below.
class ParametricEQShapeSelector final : public ParametricEQPickerChrome {
    Q_OBJECT
public:
    explicit ParametricEQShapeSelector(QWidget* parent = nullptr);
    ParametricEQShapePopUpPicker* picker() const noexcept { return m_picker; }

private:
    ParametricEQShapePopUpPicker* m_picker;
};

// The cut slopes in dB per octave, 80 wide, without the chrome.
class ParametricEQSlopeSelector final : public QWidget {
    Q_OBJECT
public:
    explicit ParametricEQSlopeSelector(QList<qint64> slopes, QWidget* parent = nullptr);

    std::function<qint64()> slopeDBPerOctave;
    std::function<void(qint64)> setSlopeDBPerOctave;
    // Called after a picked slope was written.
    std::function<void()> onChange;

    // The index of the bound slope; else that of 12; else 0.
    int selectionIndex() const;
    ParametricEQPopUpPicker* picker() const noexcept { return m_picker; }
    const QList<qint64>& slopes() const { return m_slopes; }
    void sync() { m_picker->sync(); }

private:
    QList<qint64> m_slopes;
    ParametricEQPopUpPicker* m_picker;
};

} // namespace kavro
