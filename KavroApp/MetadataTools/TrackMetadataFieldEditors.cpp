/*
 * Builds the widgets of a track metadata editor: draft-bound text rows, read-only rows, a row of
 * section buttons, an analysis panel and an import lineage block. A keystroke in an editable row
 * passes its input rule, goes into the controller's current draft, then starts a delayed look-up
 * on a thread pool. The result comes back to the row, which hands it with an anchor and a callback
 * to the suggestion coordinator; the overlay redraws from the coordinator's signals. A chosen
 * suggestion travels back through that callback and is treated as an edit. A generation counter in
 * each row outdates look-ups that a newer keystroke or a lost focus has overtaken.
 */
#include "KavroApp/MetadataTools/TrackMetadataFieldEditors.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Support/AccessibleTabs.h"
#include "KavroApp/Support/ElidedLine.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

using Policy = TrackMetadataEditorInputPolicy;
using Rule = Policy::Rule;

namespace {

// Splits the rules in two: these kinds are refused at the keystroke by a validator, the others are
// filtered after typing in edited().
bool isDigitRule(const std::optional<Rule>& rule)
{
    return rule && (rule->kind == Rule::Kind::digitsOnly || rule->kind == Rule::Kind::yearDigits);
}

// A year rule takes its length from the policy's constant and ignores rule.limit, so both digit
// kinds can be run as one digitsOnly rule.
int digitLimit(const Rule& rule)
{
    return rule.kind == Rule::Kind::yearDigits ? Policy::yearDigitLimit : rule.limit;
}

// The label belongs to the parent. Wrapping is on by default here; makeReadOnlyFieldRow() turns it
// off again for its names.
QLabel* secondaryText(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeStyles::font(style));
    label->setWordWrap(true);
    // The theme's muted ink, read from the palette at each paint (a scheme switch included).
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// ---- Digits-only validator ----

QValidator::State MetadataEditorDigitsValidator::validate(QString& input, int&) const
{
    // Input is accepted when the filter has nothing to change in it. There is no Intermediate
    // answer, so the line edit drops a bad edit as a whole and keeps its previous text. Text put
    // in with setText() is not held back this way, which is why refresh() and applySuggestion()
    // run the policy themselves.
    return Policy::applying(Rule::digitsOnly(m_maxDigits), input) == input ? Acceptable : Invalid;
}

// ---- Suggestion coordinator and overlay ----

void MetadataEditorSuggestionCoordinator::set(const std::optional<QRect>& anchor, const QStringList& suggestions)
{
    // An equal assignment also leaves the highlight where it is, so a look-up that returns the
    // same list does not throw away the row the user has reached.
    if (anchor == m_anchorRect && suggestions == m_suggestions)
        return;
    m_anchorRect = anchor;
    m_suggestions = suggestions;
    // The index belongs to the old list; kept, it could point past the end of a shorter one. The
    // overlay makes its rows anew on changed(), so highlightChanged() is not needed as well.
    m_highlighted = -1;
    Q_EMIT changed();
}

// Moves by step and stops at both ends without wrapping. With three rows, 2 + 1 is clamped to 2
// and nothing is emitted; 0 - 1 gives -1, which is no row; -1 - 1 is clamped back to -1.
void MetadataEditorSuggestionCoordinator::moveHighlight(int step)
{
    if (!isShowing())
        return;
    const int last = int(m_suggestions.size()) - 1;
    // Up from the first row goes back to the typed text.
    const int next = std::clamp(m_highlighted + step, -1, last);
    if (next == m_highlighted)
        return;
    m_highlighted = next;
    Q_EMIT highlightChanged();
}

bool MetadataEditorSuggestionCoordinator::selectHighlighted()
{
    if (!isShowing() || m_highlighted < 0)
        return false;
    // A copy: select() clears the list the row's text lives in.
    const QString value = m_suggestions.at(m_highlighted);
    select(value);
    return true;
}

void MetadataEditorSuggestionCoordinator::show(const QStringList& suggestions, const QRect& anchorRect, Select onSelect)
{
    // Stored before set(), which may return early: the same list under the same anchor still gets
    // the new callback.
    m_onSelect = std::move(onSelect);
    set(anchorRect, suggestions);
}

void MetadataEditorSuggestionCoordinator::clear()
{
    // The callback goes first, so whoever reacts to changed() finds no selection pending. With no
    // list showing, set() finds nothing different and stays silent.
    m_onSelect = {};
    set(std::nullopt, {});
}

// Closes the list first and calls back afterwards. In the other order, a list shown from within
// the callback would be wiped out at once.
void MetadataEditorSuggestionCoordinator::select(const QString& value)
{
    // Copied because clear() empties m_onSelect before the call below.
    const Select onSelect = m_onSelect;
    clear();
    if (onSelect)
        onSelect(value);
}

// Holds the coordinator by reference and captures the theme by reference for restyling, so both
// must live as long as this widget uses them. The list starts hidden and is first built when the
// coordinator emits changed().
MetadataEditorSuggestionFloatingOverlay::MetadataEditorSuggestionFloatingOverlay(MetadataEditorSuggestionCoordinator& coordinator,
                                                                                 const ThemeController& theme, QWidget* parent)
    : QFrame(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("metadataEditorSuggestions"));
    setAccessibleName(tr("Suggestions"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    ParentPaletteWatch::follow(this, [this, &theme] {
        // Tokens are read inside the callback, so each run picks up the theme in effect then.
        // HexArgb keeps a colour's alpha, which the plain name() drops; the translucent border
        // would otherwise come out solid.
        const ThemeTokens& tokens = theme.tokens();
        setStyleSheet(QStringLiteral("#metadataEditorSuggestions { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                     "#metadataEditorSuggestions QPushButton { text-align: left; padding: 5px 8px; border: none;"
                                     " background: transparent; color: %3; }"
                                     "#metadataEditorSuggestions QPushButton:checked { background: %5; border-radius: 6px; }"
                                     "#metadataEditorSuggestions QPushButton:disabled { color: %4; }")
                          .arg(tokens.surface.name(), withOpacity(tokens.border, 0.85).name(QColor::HexArgb), tokens.foreground.name(),
                               tokens.muted.name(), tokens.accentSelectionBackground.name(QColor::HexArgb)));
    });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 2, 0, 2);
    m_column->setSpacing(0);
    hide();
    connect(&m_coordinator, &MetadataEditorSuggestionCoordinator::changed, this, &MetadataEditorSuggestionFloatingOverlay::rebuild);
    connect(&m_coordinator, &MetadataEditorSuggestionCoordinator::highlightChanged, this,
            &MetadataEditorSuggestionFloatingOverlay::showHighlight);
}

void MetadataEditorSuggestionFloatingOverlay::showHighlight()
{
    // Rows stand in the order of the coordinator's suggestions, so the indexes match. A highlight
    // of -1 matches no row and unchecks them all.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setChecked(i == m_coordinator.highlighted());
}

// Runs on each changed(): drops the old rows, then either hides or builds a new row per suggestion
// and places the list under its field.
void MetadataEditorSuggestionFloatingOverlay::rebuild()
{
    // Deleting a widget also takes it out of the layout, so m_column needs no clean-up of its own.
    // m_rows must be emptied right after, since its pointers are now dangling.
    qDeleteAll(m_rows);
    m_rows.clear();
    const std::optional<QRect>& anchor = m_coordinator.anchorRect();
    // An anchor of one pixel or less comes from a field without a real size yet; publish() applies
    // the same limit before it shows a list.
    if (!anchor || m_coordinator.suggestions().isEmpty() || anchor->width() <= 1 || anchor->height() <= 1) {
        hide();
        return;
    }
    for (const QString& value : m_coordinator.suggestions()) {
        auto* row = new QPushButton(value, this);
        // A row that took the focus on a press would make the field lose it; the field's FocusOut
        // clears the coordinator, and the row would be gone before its click was complete.
        row->setFocusPolicy(Qt::NoFocus);
        row->setFlat(true);
        row->setCheckable(true); // checked: the row the keys stand on
        // Exclusive buttons would keep one of them checked, but showHighlight() must be able to
        // uncheck them all.
        row->setAutoExclusive(false);
        row->setCursor(Qt::PointingHandCursor);
        row->setFont(ThemeStyles::font(TextStyle::Subheadline));
        // The value is captured by copy: select() clears the coordinator's list, and the loop's
        // reference points into it.
        connect(row, &QPushButton::clicked, this, [this, value] { m_coordinator.select(value); });
        m_column->addWidget(row);
        m_rows.append(row);
    }
    // A field 120 wide gets a list of 160, one 300 wide a list of 300. The width is fixed before
    // adjustSize(), so that only the height follows from the rows.
    const int width = std::max(anchor->width(), 160);
    setFixedWidth(width);
    adjustSize();
    // The anchor is in the window's coordinates; the list hangs 4 pixels under it, flush left.
    QWidget* host = parentWidget();
    // QRect::bottom() is top + height - 1, hence the + 1. A field at top 100 with height 24 has
    // bottom 123, and the list starts at 128. move() expects the parent's coordinates, so the
    // point is mapped from the window to the host.
    move(host ? host->mapFrom(host->window(), QPoint(anchor->left(), anchor->bottom() + 1 + 4))
              : QPoint(anchor->left(), anchor->bottom() + 1 + 4));
    show();
    // Puts the list above sibling widgets that would otherwise cover it.
    raise();
}

// ---- Editable row ----

TrackMetadataManualFieldRow::TrackMetadataManualFieldRow(const Spec& spec, TrackMetadataEditorController& controller,
                                                         Suggestions suggestions, QWidget* parent)
    : QWidget(parent), m_spec(spec), m_controller(controller), m_suggestions(suggestions)
{
    // Label and field share the width 1 to 3, with at least 110 for the label; read-only rows use
    // the same numbers, so the two kinds line up.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new QLabel(spec.label, this);
    label->setFont(ThemeStyles::font(TextStyle::Subheadline));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(110);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label, 1);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("metadataEditorField"));
    m_edit->setPlaceholderText(spec.placeholder.isEmpty() ? spec.label : spec.placeholder);
    m_edit->setAccessibleName(spec.label);
    label->setBuddy(m_edit);
    if (isDigitRule(spec.rule))
        m_edit->setValidator(new MetadataEditorDigitsValidator(digitLimit(*spec.rule), m_edit));
    row->addWidget(m_edit, 3);
    // textEdited fires for the user's edits and not for setText(). So refresh() can show a
    // filtered value without writing it to the draft, and the setText() inside edited() does not
    // call edited() again.
    connect(m_edit, &QLineEdit::textEdited, this, &TrackMetadataManualFieldRow::edited);
    // The filter sees the field's focus and key events before the line edit does, which lets
    // suggestionKey() take Return and Escape away from it.
    m_edit->installEventFilter(this);
    refresh();
}

void TrackMetadataManualFieldRow::refresh()
{
    const std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft();
    // Set before the draft is tested, so that the field also locks and unlocks while there is no
    // draft.
    m_edit->setReadOnly(m_controller.isSaving());
    if (!draft)
        return;
    // The pointer to member picks this row's text out of the draft. It is used without a null
    // test, so a Spec must name its field.
    QString value = (*draft).*m_spec.field;
    // A stored value that breaks a digit rule shows filtered; the draft keeps it until edited.
    if (isDigitRule(m_spec.rule))
        value = Policy::applying(Rule::digitsOnly(digitLimit(*m_spec.rule)), value);
    else if (m_spec.rule)
        value = Policy::applying(*m_spec.rule, value);
    // Setting an equal text would still move the cursor, so it is skipped. A digit field with the
    // focus is left alone, so that a refresh does not replace what the user is typing there.
    if (m_edit->text() != value && !(isDigitRule(m_spec.rule) && m_edit->hasFocus()))
        m_edit->setText(value);
}

// Filters the typed text where the rule asks for it, writes it to the draft and starts a look-up.
// Digit rules skip the filter because the validator has already refused bad input.
void TrackMetadataManualFieldRow::edited(const QString& typed)
{
    QString text = typed;
    if (m_spec.rule && !isDigitRule(m_spec.rule)) {
        const QString filtered = Policy::applying(*m_spec.rule, typed);
        if (filtered != typed) {
            // Whatever was refused before the cursor moves it back by as much.
            const int cursor = m_edit->cursorPosition();
            // Filtering just the part before the cursor tells how much of it survives. If a rule
            // refuses the x in "abxcd" and the cursor is at 3, "abx" becomes "ab" and the cursor
            // lands at 2 in "abcd".
            const QString before = Policy::applying(*m_spec.rule, typed.left(cursor));
            m_edit->setText(filtered);
            // Must follow setText(), which sends the cursor to the end. The minimum covers a rule
            // that leaves the whole text shorter than the filtered part before the cursor.
            m_edit->setCursorPosition(std::min<int>(int(before.size()), int(filtered.size())));
            text = filtered;
        }
    }
    // Takes a copy of the current draft, changes this one text and hands the whole back, so the
    // other fields keep the values they have now. During a save the draft stays untouched and no
    // look-up starts.
    std::optional<TrackMetadataEditorDraft> draft = m_controller.currentDraft();
    if (!draft || m_controller.isSaving())
        return;
    (*draft).*m_spec.field = text;
    m_controller.setCurrentDraft(*draft);
    scheduleSuggestionFetch();
}

// Returns true just for keys the suggestion list has used, which stops them from reaching the line
// edit. Fields without a suggestion kind pass straight through.
bool TrackMetadataManualFieldRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && m_spec.suggestionKind) {
        if (event->type() == QEvent::FocusIn) {
            // Only the user coming to the field asks for suggestions. The keys put back after a save or
            // a question, or with the window made active again, are none: those lists opened under a
            // Close and held the editor with a change nobody made.
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                scheduleSuggestionFetch();
                break;
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Outdates both a look-up still waiting for its delay and one already on the pool, so
            // that no list opens under a field the user has left. The reason does not matter here:
            // a deactivated window closes the list too.
            ++m_fetchGeneration;
            if (m_suggestions.coordinator)
                m_suggestions.coordinator->clear();
        } else if (event->type() == QEvent::KeyPress && m_suggestions.coordinator && m_suggestions.coordinator->isShowing()) {
            if (suggestionKey(*static_cast<QKeyEvent*>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Must be called with a coordinator present and its list showing; eventFilter() tests both. False
// lets the key go on to the field.
bool TrackMetadataManualFieldRow::suggestionKey(const QKeyEvent& key)
{
    MetadataEditorSuggestionCoordinator& coordinator = *m_suggestions.coordinator;
    // The keypad's Enter carries KeypadModifier, and so do the arrow keys on macOS, so that one is
    // ignored. With Shift, Ctrl or Alt held, the key keeps its usual meaning in the field.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        coordinator.moveHighlight(key.key() == Qt::Key_Down ? 1 : -1);
        // Read back after the move, since the step may have been stopped at an end. Index 0 of
        // five suggestions is announced as "Suggestion 1 of 5"; with -1 the description is
        // emptied.
        const int row = coordinator.highlighted();
        // Told through the field, which keeps the focus: the list itself is never focused.
        m_edit->setAccessibleDescription(row < 0 ? QString()
                                                 : tr("Suggestion %1 of %2: %3")
                                                       .arg(row + 1)
                                                       .arg(coordinator.suggestions().size())
                                                       .arg(coordinator.suggestions().at(row)));
        // The key counts as used even if the highlight could not move, so the field does not react
        // to an arrow at the end of the list.
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no row chosen Return goes on as it would (the typed text stands).
        if (!coordinator.selectHighlighted())
            return false;
        m_edit->setAccessibleDescription({});
        return true;
    case Qt::Key_Escape:
        // Closes the list, not the sheet.
        coordinator.clear();
        m_edit->setAccessibleDescription({});
        return true;
    default:
        return false;
    }
}

// Waits out the delay, asks the repository on the pool and publishes the answer back in the row.
// The model and pool are used without a null test, so a Suggestions with a coordinator and a
// scheduler must bring those too.
void TrackMetadataManualFieldRow::scheduleSuggestionFetch()
{
    if (!m_spec.suggestionKind || !m_suggestions.coordinator || !m_suggestions.scheduler)
        return;
    // Counted up before the focus test, so even a call that stops there outdates earlier look-ups.
    // Typing "a", "ab", "abc" within 200 ms posts three tasks with generations 1, 2 and 3; the
    // first two find the counter at 3 and return.
    const quint64 generation = ++m_fetchGeneration;
    if (!m_edit->hasFocus())
        return;
    const QString typed = m_edit->text();
    // An empty field closes its list at once instead of after the delay.
    if (Text::isBlank(typed)) {
        m_suggestions.coordinator->clear();
        return;
    }
    // The row may be destroyed before the task or its result arrives; the QPointer is then null
    // and both lambdas return.
    QPointer<TrackMetadataManualFieldRow> self(this);
    m_suggestions.scheduler->post([self, generation, typed] {
        if (!self || generation != self->m_fetchGeneration)
            return;
        // Fetched when the delay ends, so it is the repository the model has at that time. The
        // worker's copy of the shared pointer keeps it alive until the query is done.
        const std::shared_ptr<LibraryRepository> repository = self->m_suggestions.model->repository();
        if (!repository) {
            self->publish({});
            return;
        }
        // Copied out here so that the worker needs nothing from the row, which belongs to the main
        // thread.
        const MetadataFieldSuggestionKind kind = *self->m_spec.suggestionKind;
        // Off the main thread; only the newest look-up of a field still focused and unchanged lands.
        runOnPoolThenLand(*self->m_suggestions.pool, self.data(), [repository, kind, typed] {
            // A look-up that throws counts as one without results: the list closes and typing goes
            // on undisturbed.
            try {
                return repository->metadataFieldSuggestions(kind, typed, kSuggestionLimit);
            } catch (const std::exception&) {
                return QStringList();
            }
        }, [self, generation, typed](const QStringList& values) {
            // The text is compared as well as the generation, because refresh() can replace the
            // text without counting up.
            if (!self || generation != self->m_fetchGeneration || !self->m_edit->hasFocus() || self->m_edit->text() != typed)
                return;
            // Drops the value the field already holds, whatever its case or outer blanks. For "
            // rock " the results "Rock" and "Rock Ballad" leave just "Rock Ballad"; with "Rock"
            // alone nothing is left and publish() closes the list.
            const QString trimmed = Text::trimmed(typed);
            QStringList kept;
            for (const QString& value : values)
                if (value.compare(trimmed, Qt::CaseInsensitive) != 0)
                    kept.append(value);
            self->publish(kept);
        });
    }, kSuggestionDelaySeconds, this);
}

// Shows the values under this field, or closes the shared list when there are none, the focus is
// gone or the field has no real size.
void TrackMetadataManualFieldRow::publish(const QStringList& values)
{
    MetadataEditorSuggestionCoordinator& coordinator = *m_suggestions.coordinator;
    QWidget* window = m_edit->window();
    // Given in window coordinates because the overlay has another parent than the field; rebuild()
    // maps it back into its own parent.
    const QRect anchor(m_edit->mapTo(window, QPoint(0, 0)), m_edit->size());
    if (!m_edit->hasFocus() || values.isEmpty() || anchor.width() <= 1 || anchor.height() <= 1) {
        coordinator.clear();
        return;
    }
    // The coordinator keeps the callback beyond this call and may outlive the row, so it holds a
    // QPointer instead of this.
    QPointer<TrackMetadataManualFieldRow> self(this);
    coordinator.show(values, anchor, [self](const QString& value) {
        if (self)
            self->applySuggestion(value);
    });
}

// setText() emits no textEdited, so edited() is called by hand to get the value into the draft.
// The rule is applied first because edited() leaves digit fields unfiltered. As with typing, this
// schedules another look-up.
void TrackMetadataManualFieldRow::applySuggestion(const QString& value)
{
    const QString text = m_spec.rule ? Policy::applying(*m_spec.rule, value) : value;
    m_edit->setText(text);
    edited(text);
}

// ---- Read-only rows ----

QWidget* makeReadOnlyFieldRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* name = secondaryText(label, TextStyle::Caption, row);
    name->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    name->setMinimumWidth(110);
    name->setWordWrap(false);
    layout->addWidget(name, 1);
    // A path breaks after its slashes; no value widens the sheet.
    QString shown = value;
    // The exact label decides both the breaks here and the line count below, so a renamed "Path"
    // row would lose both. U+200B is a zero-width space: a line may break there, and nothing is
    // drawn.
    if (label == u"Path")
        shown.replace(u'/', QStringLiteral("/\u200B"));
    auto* text = new QLabel(shown, row);
    text->setObjectName(QStringLiteral("metadataEditorReadOnlyValue"));
    // With the Ignored policy the layout disregards the text's own width, however long the value
    // is.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Shows the value in full and without the inserted break marks, also when the height limit
    // below cuts the text.
    text->setToolTip(value);
    text->setFont(ThemeStyles::font(TextStyle::Subheadline));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    text->setAccessibleName(label);
    const int lines = label == u"Path" ? 3 : 2;
    // Measured after setFont(), or the metrics would be those of another font. With a line spacing
    // of 16, a path gets 16 * 3 + 2 = 50 pixels and other values 34.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * lines + 2);
    layout->addWidget(text, 3);
    return row;
}

// ---- Section picker ----

TrackMetadataFieldSectionPicker::TrackMetadataFieldSectionPicker(TrackMetadataEditorController& controller,
                                                                 const ThemeController& theme, QWidget* parent)
    : QFrame(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("metadataEditorSectionPicker"));
    // Every tab has the checked tab's border (transparent when not checked): a tab's size must not
    // hang on whether it was checked when the sheet last polished it (at a light/dark switch).
    ParentPaletteWatch::follow(this, [this, &theme] {
        const ThemeTokens& tokens = theme.tokens();
        setStyleSheet(QStringLiteral("#metadataEditorSectionPicker { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                     "#metadataEditorSectionPicker QPushButton { border: 1px solid transparent; padding: 6px 12px; color: %3; }"
                                     "#metadataEditorSectionPicker QPushButton:checked { background: %4; border: 1px solid %5;"
                                     " border-radius: 6px; color: %6; font-weight: 600; }"
                                     "#metadataEditorSectionPicker QPushButton:disabled { color: %7; }")
                          .arg(withOpacity(tokens.background, 0.9).name(QColor::HexArgb),
                               withOpacity(tokens.border, 0.8).name(QColor::HexArgb), tokens.muted.name(),
                               tokens.accentSelectionBackground.name(QColor::HexArgb), withOpacity(tokens.accent, 0.45).name(QColor::HexArgb),
                               tokens.foreground.name(), withOpacity(tokens.muted, 0.45).name(QColor::HexArgb)));
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    // Each section gets its button up front, in display order; refresh() shows or hides them, so a
    // change in the offered sections needs no rebuilding.
    for (MetadataEditorFieldSection section : {MetadataEditorFieldSection::tags, MetadataEditorFieldSection::credits,
                                               MetadataEditorFieldSection::details, MetadataEditorFieldSection::analysis,
                                               MetadataEditorFieldSection::file, MetadataEditorFieldSection::options}) {
        auto* button = new QPushButton(title(section), this);
        button->setCheckable(true);
        button->setFont(ThemeStyles::font(TextStyle::Subheadline));
        // Wide enough for its title in the checked tab's bold, inside the 12-point paddings.
        button->setMinimumWidth(QFontMetrics(ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold)).horizontalAdvance(title(section))
                                + 2 * 12 + 2);
        // In a dialog, an auto-default button would also answer Return as the default button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, section] {
            // A click toggles a checkable button, so clicking the current tab would uncheck it.
            // refresh() then sets the checks again from the controller, which holds the real
            // state.
            m_controller.setFieldSection(section);
            refresh();
        });
        row->addWidget(button, 1);
        m_buttons.append({section, button});
    }
    QList<QAbstractButton*> tabs;
    for (const auto& [section, button] : std::as_const(m_buttons))
        tabs.append(button);
    // Return switches as Space does (it must not reach the sheet's default button), the arrows and
    // Ctrl+Tab too, and the row is one Tab stop.
    AccessibleTabs::follow(this, QStringLiteral("Sections"), tabs);
    refresh();
}

// The widths are caps, not fixed sizes. The default serves six sections and also counts below two.
int TrackMetadataFieldSectionPicker::maximumWidthFor(int sectionCount)
{
    switch (sectionCount) {
    case 2: return 220;
    case 3: return 280;
    case 4: return 360;
    case 5: return 420;
    default: return 480;
    }
}

// Null for a section without a button, so the result needs a test unless the section is one the
// constructor lists.
QPushButton* TrackMetadataFieldSectionPicker::button(MetadataEditorFieldSection section) const
{
    for (const auto& [s, button] : m_buttons)
        if (s == section)
            return button;
    return nullptr;
}

void TrackMetadataFieldSectionPicker::refresh()
{
    const QList<MetadataEditorFieldSection> visible = m_controller.visibleFieldSections();
    // The 6 is the row layout's left and right margin of 3 each. With no frame margins, two
    // buttons of 76 and 90 need 172 and get the cap of 220; six of 90 need 546, which overrides
    // the cap of 480.
    int needed = contentsMargins().left() + contentsMargins().right() + 6;
    for (const auto& [section, button] : m_buttons) {
        button->setVisible(visible.contains(section));
        button->setChecked(section == m_controller.fieldSection());
        if (visible.contains(section))
            needed += button->minimumWidth();
    }
    // Never narrower than the titles: a cut "Analysis" would read as another word.
    setMaximumWidth(std::max(maximumWidthFor(int(visible.size())), needed));
}

// ---- Analysis panel ----


QWidget* makeTrackMetadataAnalysisPanel(const std::optional<TrackAnalysisSnapshot>& snapshot, LibraryModel& model,
                                        QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Without a snapshot there is just the notice. The panel does not update itself, so a caller
    // must build a new one when the snapshot arrives.
    if (!snapshot) {
        column->addWidget(secondaryText(QStringLiteral("Loading analysis\u2026"), TextStyle::Subheadline, panel));
        return panel;
    }
    column->addWidget(makeReadOnlyFieldRow(QStringLiteral("Analyzed tempo"), snapshot->detailBPMText(), panel));
    column->addWidget(makeReadOnlyFieldRow(QStringLiteral("Analysis mood"), snapshot->detailMoodText(), panel));
    // Vibes, the date and the note are optional; a missing one leaves out its row instead of
    // showing an empty one.
    if (const auto vibes = snapshot->detailVibesText())
        column->addWidget(makeReadOnlyFieldRow(QStringLiteral("Vibes"), *vibes, panel));
    if (snapshot->analyzedAt)
        column->addWidget(makeReadOnlyFieldRow(QStringLiteral("Analyzed"),
                                               QLocale().toString(snapshot->analyzedAt->toLocalTime(), QLocale::ShortFormat),
                                               panel));
    if (const auto note = snapshot->detailStatusNote())
        column->addWidget(secondaryText(*note, TextStyle::Caption, panel));
    if (snapshot->status != TrackAnalysisStatus::complete) {
        auto* analyze = new QPushButton(QStringLiteral("Analyze now"), panel);
        analyze->setAutoDefault(false);
        // The model is also the connection's context object, so the connection ends with the model
        // and the captured reference is not used after that.
        QObject::connect(analyze, &QPushButton::clicked, &model, [&model] { model.analyzeIncompleteLibraryAudio(std::nullopt); });
        auto* row = new QHBoxLayout;
        row->addWidget(analyze);
        row->addStretch(1);
        column->addLayout(row);
    }
    return panel;
}

// ---- Import lineage ----

namespace TrackImportLineage {

// One line on how a file was imported. AAC at a bitrate of 256 gives "Re-encoded to AAC (.m4a) ·
// 256 kbps"; Apple Lossless leaves the bitrate out.
QString encodingSummary(const TrackImportEncodingProfile& profile)
{
    // A profile marked as re-encoded but lacking encoder settings is also described as a plain
    // copy, and the dereference below relies on this test.
    if (!profile.reencoded || !profile.encoder)
        return QStringLiteral("Copied without re-encoding");
    using Format = LibraryImportEncoderSettings::OutputFormat;
    const LibraryImportEncoderSettings& encoder = *profile.encoder;
    const QString kbps = QString::number(encoder.bitrateKbps) + QStringLiteral(" kbps");
    switch (encoder.format) {
    case Format::aac: return QStringLiteral("Re-encoded to AAC (.m4a) \u00B7 ") + kbps;
    case Format::alac: return QStringLiteral("Re-encoded to Apple Lossless (.m4a) \u00B7 lossless");
    case Format::mp3: return QStringLiteral("Re-encoded to MP3 \u00B7 ") + kbps;
    }
    // Reached just for a format value outside the three cases; the caller then gets an empty text.
    return {};
}

QWidget* makeDetailSection(const Track& track, const std::optional<Track>& linkedCopy, const std::optional<Track>& originTrack,
                           QWidget* parent)
{
    // Either id is enough for a block. A caller must expect null before adding the result to a
    // layout.
    if (!track.linkedKavroCopyTrackId && !track.originTrackId)
        return nullptr;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("metadataEditorLineage"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Import lineage"), section);
    heading->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    column->addWidget(heading);
    // Adds a title, a path and, with a profile, its summary. It captures the locals by reference,
    // so it must not be kept beyond this function.
    const auto row = [&](const QString& title, const QString& path, const std::optional<TrackImportEncodingProfile>& profile) {
        auto* name = new QLabel(title, section);
        name->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
        column->addWidget(name);
        // Cut in the middle to the sheet's width: the folder's start and the file name stay visible.
        auto* where = new ElidedLine(path, Qt::ElideMiddle, section);
        where->setObjectName(QStringLiteral("metadataEditorLineagePath"));
        where->setFont(QFont(QStringLiteral("Geist Mono"), ThemeStyles::metrics(TextStyle::Caption2).pixelSize));
        where->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(where);
        if (profile)
            column->addWidget(secondaryText(encodingSummary(*profile), TextStyle::Caption2, section));
    };
    // The id alone is not enough: when the linked track was not supplied, its row is left out and
    // the heading still stands.
    if (track.linkedKavroCopyTrackId && linkedCopy)
        row(QStringLiteral("Kavro Library copy"), linkedCopy->path, linkedCopy->importEncodingProfile);
    if (track.originTrackId && originTrack)
        row(QStringLiteral("Device-local original"), originTrack->path, std::nullopt);
    // This profile is the shown track's own, telling how it was made from its original; that is
    // why the original's row above gets none.
    if (track.originTrackId && track.importEncodingProfile)
        column->addWidget(secondaryText(encodingSummary(*track.importEncodingProfile), TextStyle::Caption, section));
    return section;
}

} // namespace TrackImportLineage

QString formatDuration(double seconds)
{
    // NaN, infinities, zero and negative values end here, before llround(), whose result for a
    // non-finite value is unspecified.
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("0:00");
    // Rounded before it is split, so the carry comes out right: 59.6 becomes 60 and shows "1:00",
    // not "0:60", and 3599.5 becomes 3600 and shows "1:00:00".
    const qint64 s = qint64(std::llround(seconds));
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", (s % 3600) / 60, s % 60);
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds: "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

} // namespace kavro
