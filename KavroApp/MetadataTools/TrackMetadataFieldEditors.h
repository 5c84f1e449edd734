// The tag editor's field pieces: the section picker, the labelled editable and read-only rows, the
// digits-only field's validator, the suggestion list shared by a window's suggesting rows, the
// analysis panel's texts and the import lineage block. Widgets of one editor window; main thread.
#pragma once

#include <functional>
#include <optional>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QThreadPool>
#include <QValidator>

#include "KavroApp/MetadataTools/TrackMetadataEditorController.h"
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"
#include "LibraryCore/Metadata/TrackMetadataEditorInputPolicy.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class QKeyEvent;

namespace kavro {

class LibraryModel;
class Scheduler;
class ThemeController;

// Refuses a whole keystroke or paste that would leave anything but number characters, or more of
// them than the limit (none below 1).
class MetadataEditorDigitsValidator final : public QValidator {
public:
    MetadataEditorDigitsValidator(int maxDigits, QObject* parent) : QValidator(parent), m_maxDigits(maxDigits) {}
    State validate(QString& input, int& position) const override;

private:
    int m_maxDigits;
};

// The one floating suggestion list of an editor window: which values, under which field (in the
// window's coordinates), and what a click does. Equal assignments notify nobody.
class MetadataEditorSuggestionCoordinator final : public QObject {
    Q_OBJECT
public:
    using Select = std::function<void(const QString&)>;
    explicit MetadataEditorSuggestionCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QRect>& anchorRect() const noexcept { return m_anchorRect; }
    const QStringList& suggestions() const noexcept { return m_suggestions; }
    bool isShowing() const { return m_anchorRect && !m_suggestions.isEmpty(); }
    void show(const QStringList& suggestions, const QRect& anchorRect, Select onSelect);
    void clear();
    void select(const QString& value);
    // The row the keys stand on (Down and Up in the field), or -1: none yet, the typed text stands.
    int highlighted() const noexcept { return m_highlighted; }
    void moveHighlight(int step);
    // Takes the highlighted row as a click would; false with none.
    bool selectHighlighted();

Q_SIGNALS:
    void changed();
    void highlightChanged();

private:
    void set(const std::optional<QRect>& anchor, const QStringList& suggestions);
    std::optional<QRect> m_anchorRect;
    QStringList m_suggestions;
    Select m_onSelect;
    int m_highlighted = -1;
};

// Draws the coordinator's list 4 pixels under its field, at least 160 wide, in the theme in effect;
// never takes the focus.
class MetadataEditorSuggestionFloatingOverlay final : public QFrame {
    Q_OBJECT
public:
    MetadataEditorSuggestionFloatingOverlay(MetadataEditorSuggestionCoordinator& coordinator, const ThemeController& theme,
                                            QWidget* parent);
    QList<QPushButton*> rows() const { return m_rows; }

private:
    void rebuild();
    void showHighlight();
    MetadataEditorSuggestionCoordinator& m_coordinator;
    QVBoxLayout* m_column = nullptr;
    QList<QPushButton*> m_rows;
};

// One labelled editable field bound to a text of the current draft. Digit rules refuse keystrokes;
// the other rules filter what was typed, keeping the cursor. With a suggestion kind, the field
// looks up library values 200 ms after the last change while it has the focus.
class TrackMetadataManualFieldRow final : public QWidget {
    Q_OBJECT
public:
    using Field = QString TrackMetadataEditorDraft::*;
    struct Spec {
        QString label;
        Field field = nullptr;
        QString placeholder;
        std::optional<TrackMetadataEditorInputPolicy::Rule> rule;
        std::optional<MetadataFieldSuggestionKind> suggestionKind;
    };
    struct Suggestions {
        LibraryModel* model = nullptr;
        Scheduler* scheduler = nullptr;
        MetadataEditorSuggestionCoordinator* coordinator = nullptr;
        QThreadPool* pool = nullptr;
    };
    static constexpr double kSuggestionDelaySeconds = 0.2;
    static constexpr int kSuggestionLimit = 12;

    TrackMetadataManualFieldRow(const Spec& spec, TrackMetadataEditorController& controller, Suggestions suggestions,
                                QWidget* parent);
    QLineEdit* lineEdit() const { return m_edit; }
    const Spec& spec() const { return m_spec; }
    // Shows the draft's value (a digit field shows it filtered while not edited) and the read-only
    // state of a running save.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(const QString& text);
    void scheduleSuggestionFetch();
    // Down, Up, Return and Escape while the suggestions show; true when the key was theirs.
    bool suggestionKey(const QKeyEvent& key);
    void publish(const QStringList& values);
    void applySuggestion(const QString& value);

    Spec m_spec;
    TrackMetadataEditorController& m_controller;
    Suggestions m_suggestions;
    QLineEdit* m_edit = nullptr;
    quint64 m_fetchGeneration = 0;
};

// A label and a selectable value; the path wraps to three lines, other values to two.
QWidget* makeReadOnlyFieldRow(const QString& label, const QString& value, QWidget* parent);

// The row of section buttons in the theme in effect, its width capped by how many are offered.
class TrackMetadataFieldSectionPicker final : public QFrame {
    Q_OBJECT
public:
    TrackMetadataFieldSectionPicker(TrackMetadataEditorController& controller, const ThemeController& theme, QWidget* parent);
    static int maximumWidthFor(int sectionCount);
    QPushButton* button(MetadataEditorFieldSection section) const;
    void refresh();

private:
    TrackMetadataEditorController& m_controller;
    QList<std::pair<MetadataEditorFieldSection, QPushButton*>> m_buttons;
};

// The analysis section: the snapshot's rows and note, and "Analyze now" while it waits or failed.
QWidget* makeTrackMetadataAnalysisPanel(const std::optional<TrackAnalysisSnapshot>& snapshot, LibraryModel& model,
                                        QWidget* parent);

// The import lineage block of the file section; null when the track has no lineage.
namespace TrackImportLineage {
QString encodingSummary(const TrackImportEncodingProfile& profile);
QWidget* makeDetailSection(const Track& track, const std::optional<Track>& linkedCopy, const std::optional<Track>& originTrack,
                           QWidget* parent);
} // namespace TrackImportLineage

// "m:ss" or "h:mm:ss" of whole seconds (halves away from zero); "0:00" for nothing playable.
QString formatDuration(double seconds);

} // namespace kavro
