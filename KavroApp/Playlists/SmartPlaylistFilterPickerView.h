// The sheet that builds one smart playlist filter, in two steps: the ten filter categories, then the
// chosen category's choices (mood, tempo, recent-play and play-count cards, genre chips and a field,
// the favourites cards, star buttons, or a text field). Its primary button hands one rule to
// onSubmit (at most once per showing) and closes the sheet; Cancel closes it with nothing. The
// choices (one slot per category) live as long as the sheet, which shows once: the composer makes a
// new one each time. A window-modal dialog at least 640 by 480. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QDialog>
#include <QList>
#include <QStringList>

#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class MotionPreference;
class SmartPlaylistSelectableCard;

class SmartPlaylistFilterPickerView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 480;

    // Adding (starting in a category when one is given) or editing a rule.
    struct Mode {
        std::optional<SmartPlaylistFilterCategory> preselected;
        std::optional<SmartPlaylistRule> editing;
        static Mode add(std::optional<SmartPlaylistFilterCategory> category = std::nullopt) { return {category, std::nullopt}; }
        static Mode edit(SmartPlaylistRule rule) { return {std::nullopt, std::move(rule)}; }
        bool isEdit() const noexcept { return editing.has_value(); }
    };
    using Submit = std::function<void(const SmartPlaylistRule&)>;

    SmartPlaylistFilterPickerView(Mode mode, QStringList genreNames, Submit onSubmit, const ThemeTokens& tokens,
                                  MotionPreference& motion, QWidget* parent = nullptr);
    ~SmartPlaylistFilterPickerView() override;

    // The category whose choices show; none while the grid of categories shows.
    const std::optional<SmartPlaylistFilterCategory>& step() const noexcept { return m_step; }
    const SmartPlaylistFilterPickerSlots& choices() const noexcept { return m_choices; }
    // The texts' categories need a text that is not blank once trimmed; the others always submit.
    bool canSubmit() const;

    // What the sheet's controls do.
    void chooseCategory(SmartPlaylistFilterCategory category);
    void goBack();
    // The primary button: builds the rule of the category on screen, hands it over once, closes.
    void submit();

    // The parts a test or a check drives.
    QLabel* titleLabel() const noexcept { return m_title; }
    QLabel* subtitleLabel() const noexcept { return m_subtitle; }
    QToolButton* backButton() const noexcept { return m_back; }
    QPushButton* cancelButton() const noexcept { return m_cancel; }
    QPushButton* primaryButton() const noexcept { return m_primary; }
    // The cards of the step on screen (the ten categories, or its choices), in order.
    QList<QAbstractButton*> cards() const { return m_cards; }
    // The genre step's chips, the rating step's five buttons, the text step's field.
    QList<QAbstractButton*> genreChips() const { return m_chips; }
    QList<QAbstractButton*> starButtons() const { return m_stars; }
    QLineEdit* textField() const noexcept { return m_field; }
    QLabel* keptRuleLine() const noexcept { return m_keptLine; }

private:
    void showStep();
    QWidget* buildCategoryGrid();
    QWidget* buildStep(SmartPlaylistFilterCategory category);
    QWidget* buildGenreStep();
    QWidget* buildRatingStep();
    QWidget* buildTextStep(const QString& title, const QString& prompt, QString SmartPlaylistFilterPickerSlots::*text);
    QWidget* buildChoiceCards(const QList<SmartPlaylistChoiceCard>& cards, const std::function<bool(int)>& selected,
                              const std::function<void(int)>& choose, std::optional<double> minimumColumnWidth);
    // Cards, chips and stars show the slots as they are now.
    void refresh();
    void applyTokens();

    Mode m_mode;
    QStringList m_genreNames;
    Submit m_onSubmit;
    ThemeTokens m_tokens;
    MotionPreference& m_motion;
    SmartPlaylistFilterPickerSlots m_choices;
    std::optional<SmartPlaylistFilterCategory> m_step;
    bool m_submitted = false;

    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_subtitle;
    QScrollArea* m_scroll;
    QPushButton* m_cancel;
    QPushButton* m_primary;
    QList<QAbstractButton*> m_cards;
    // Whether each selectable card of the step is the chosen one, asked again on every change.
    QList<std::pair<SmartPlaylistSelectableCard*, std::function<bool()>>> m_selectable;
    QList<QAbstractButton*> m_chips;
    QList<QAbstractButton*> m_stars;
    QLineEdit* m_field = nullptr;
    QWidget* m_textCard = nullptr; // the field's surface
    QLabel* m_keptLine = nullptr; // the edited rule no choice of the step says
    QList<QWidget*> m_dividers;
};

} // namespace kavro
