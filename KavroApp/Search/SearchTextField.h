// The Search screen's query row: a capsule with a magnifier, one line edit (SearchTextField) and a
// clear button. The row owns the text while the user types and reports each edit, Return and the
// clear button to its owner; it never searches itself. The owner asks for keyboard focus by raising
// a focus epoch. Main thread.
#pragma once

#include <functional>
#include <QLineEdit>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QToolButton;

namespace kavro {

class Scheduler;

// The line edit: textEdited reports, returnPressed submits. Its text is never set from outside while
// it has focus, so the insertion point never jumps under the user's typing.
class SearchTextField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr double kSecondFocusAttemptSeconds = 0.05;

    explicit SearchTextField(Scheduler& scheduler, QWidget* parent = nullptr);

    // Writes the text unless the field is being edited; returns whether it was written.
    bool setTextUnlessEditing(const QString& text);
    // A new epoch asks for focus now and once more 50 ms later (an earlier attempt can lose to the
    // window still settling); an epoch equal to the last one asks nothing.
    void setFocusEpoch(quint64 epoch);
    quint64 focusEpoch() const noexcept { return m_lastFocusEpoch; }
    // Takes focus when the field is visible in the active window and has no focus yet.
    void takeFocusIfPossible();
    // Find's way in: the query is selected when the field next takes focus (now, if it has it), so
    // what is typed replaces it as in every other search field.
    void selectAllAtNextFocus();

    std::function<void(bool focused)> onFocusChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Scheduler& m_scheduler;
    quint64 m_lastFocusEpoch = 0;
    bool m_selectAllAtNextFocus = false;
};

class SearchQueryInputRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaximumWidth = 560;

    SearchQueryInputRow(Scheduler& scheduler, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    // Shown when the row comes on screen with an empty text; reported like an edit.
    void setInitialText(const QString& text) { m_initialText = text; }
    void setFocusEpoch(quint64 epoch) { m_field->setFocusEpoch(epoch); }

    SearchTextField& field() const noexcept { return *m_field; }
    QToolButton& clearButton() const noexcept { return *m_clear; }
    bool isActive() const;
    // As wide as it may be: a page narrower than that gives it its own width.
    QSize sizeHint() const override;

    std::function<void(const QString&)> onTextChange;
    std::function<void()> onSubmit;
    std::function<void()> onClear;

    // The clear button's action: empties the text, reports it, then onClear.
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshChrome();

    ThemeTokens m_tokens;
    QString m_initialText;
    QLabel* m_magnifier;
    SearchTextField* m_field;
    QToolButton* m_clear;
    bool m_focused = false;
    bool m_hovered = false;
};

} // namespace kavro
