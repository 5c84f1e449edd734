// Every option of the track tables at once: the rows' artwork mode, the sort column and direction,
// one checkbox per column grouped by field group, and a button that restores the defaults. Edits
// the model's one profile through its operations, so every table follows at once; keeps no copy
// and redraws from the profile whenever it changes. Shown as a sheet of the main window. Main thread.
#pragma once

#include "KavroApp/Model/TrackListColumns.h"

#include <functional>
#include <QAbstractButton>
#include <QHash>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;

namespace kavro {

class LibraryModel;
class ThemeController;

// The header's close button and the footer's reset button: a rounded fill and border that
// brighten while the pointer is over them.
class TrackListOptionsChromeButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Opacities {
        double fill, fillHovered, border, borderHovered;
    };
    TrackListOptionsChromeButton(ThemeController& theme, Opacities opacities, QWidget* parent);

    bool hovered() const { return m_hovered; }
    double fillOpacity() const { return m_hovered ? m_opacities.fillHovered : m_opacities.fill; }
    double borderOpacity() const { return m_hovered ? m_opacities.borderHovered : m_opacities.border; }
    // The symbol drawn before the text (or alone); its size in points.
    void setSymbol(const QString& symbol, int pointSize);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ThemeController& m_theme;
    Opacities m_opacities;
    bool m_hovered = false;
    QString m_symbol;
    int m_symbolSize = 11;
};

class TrackListViewOptionsPopover final : public QWidget {
    Q_OBJECT
public:
    // Without onClose the header shows no close button.
    TrackListViewOptionsPopover(LibraryModel& model, ThemeController& theme, std::function<void()> onClose,
                                QWidget* parent = nullptr);

    // Songs on the main surface with no drill open: only then does the sort row act.
    static bool songsSortApplies(const LibraryModel& model);

    // The parts a test drives, as the user sees them.
    TrackListOptionsChromeButton* closeButton() const { return m_close; }
    TrackListOptionsChromeButton* resetButton() const { return m_reset; }
    QAbstractButton* artworkChoice(TrackListArtworkMode mode) const;
    QComboBox* sortColumnPicker() const { return m_sortColumn; }
    QComboBox* directionPicker() const { return m_direction; }
    QWidget* sortRow() const { return m_sortRow; }
    QLabel* sortCaption() const { return m_sortCaption; }
    QCheckBox* columnToggle(TrackListColumnID column) const { return m_toggles.value(column); }
    // The caption under a column that is not indexed yet; null for the others.
    QLabel* columnCaption(TrackListColumnID column) const { return m_captions.value(column); }
    int groupSeparatorCount() const { return m_separatorCount; }

private:
    void refresh();
    void refreshSortAvailability();
    void applyTheme();

    LibraryModel& m_model;
    ThemeController& m_theme;
    std::function<void()> m_onClose;
    TrackListOptionsChromeButton* m_close = nullptr;
    TrackListOptionsChromeButton* m_reset = nullptr;
    QButtonGroup* m_artwork = nullptr;
    QComboBox* m_sortColumn = nullptr;
    QComboBox* m_direction = nullptr;
    QWidget* m_sortRow = nullptr;
    QLabel* m_sortCaption = nullptr;
    QHash<TrackListColumnID, QCheckBox*> m_toggles;
    QHash<TrackListColumnID, QLabel*> m_captions;
    QList<QLabel*> m_mutedLabels;
    QList<QWidget*> m_separators;
    QList<QWidget*> m_rules;
    int m_separatorCount = 0;
};

} // namespace kavro
