/*
 * Holds the search text field and the capsule row drawn around it. Typing, Return and the clear
 * button travel from the widgets' signals to the row's callbacks, while text written by code
 * changes the look without being reported, unless the row reports it by hand. The field turns
 * focus requests into delayed attempts through the scheduler and tells the row when focus comes
 * and goes. Focus, hover and text together decide the active look, which refreshChrome and
 * paintEvent both take from isActive.
 */
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "LibraryCore/Browse/BrowseSearchQueryParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <utility>

#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

// ---- Field ----

SearchTextField::SearchTextField(Scheduler& scheduler, QWidget* parent) : QLineEdit(parent), m_scheduler(scheduler)
{
    setFrame(false);
    setPlaceholderText(QStringLiteral("Search your library"));
    setAccessibleName(QStringLiteral("Search your library"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // No more than a search reads: a pasted page would otherwise cost a search per keystroke.
    setMaxLength(int(BrowseSearchQueryParts::kMaximumQueryLength));
}

// False means either that the user is in the field or that the text was the same already. setText
// raises textChanged but not textEdited, so the row's look follows while onTextChange stays
// silent.
bool SearchTextField::setTextUnlessEditing(const QString& value)
{
    if (hasFocus() || text() == value)
        return false;
    setText(value);
    return true;
}

// Epochs are compared for equality only, and the stored one starts at 0, so a first request must
// use another number.
void SearchTextField::setFocusEpoch(quint64 epoch)
{
    if (epoch == m_lastFocusEpoch)
        return;
    m_lastFocusEpoch = epoch;
    // The tasks can outlive the field, so they hold a guarded pointer. The second does nothing if
    // the first succeeded, because takeFocusIfPossible stops when the field has focus.
    const QPointer<SearchTextField> self(this);
    m_scheduler.post([self] { if (self) self->takeFocusIfPossible(); }, 0, this);
    m_scheduler.post([self] { if (self) self->takeFocusIfPossible(); }, kSecondFocusAttemptSeconds, this);
}

void SearchTextField::takeFocusIfPossible()
{
    // Asking from an inactive window or a hidden page would claim the focus for later, so such an
    // attempt is dropped and not remembered.
    if (!isVisible() || !window()->isActiveWindow() || hasFocus())
        return;
    setFocus(Qt::OtherFocusReason);
}

void SearchTextField::selectAllAtNextFocus()
{
    if (hasFocus()) {
        selectAll();
        return;
    }
    m_selectAllAtNextFocus = true;
}

void SearchTextField::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, as its own focus handling may change the selection; the
    // select-all must come last to stay. The exchange clears the request, so it serves one focus.
    QLineEdit::focusInEvent(event);
    if (std::exchange(m_selectAllAtNextFocus, false))
        selectAll();
    if (onFocusChange)
        onFocusChange(true);
}

void SearchTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (onFocusChange)
        onFocusChange(false);
}

// ---- Row ----

SearchQueryInputRow::SearchQueryInputRow(Scheduler& scheduler, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchQueryRow"));
    setMaximumWidth(int(kMaximumWidth));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    m_magnifier = new QLabel(this);
    m_magnifier->setFixedSize(16, 16);
    m_field = new SearchTextField(scheduler, this);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(18, 18);
    m_clear->setIconSize(QSize(15, 15));
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(m_magnifier);
    row->addWidget(m_field, 1);
    row->addWidget(m_clear);

    // Edits by the user only: a text written by the owner is not an edit.
    connect(m_field, &QLineEdit::textChanged, this, &SearchQueryInputRow::refreshChrome);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onTextChange)
            onTextChange(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (onSubmit)
            onSubmit();
    });
    connect(m_clear, &QToolButton::clicked, this, &SearchQueryInputRow::clear);
    // The row depends on this callback for its active look; replacing it from outside would leave
    // m_focused stale.
    m_field->onFocusChange = [this](bool focused) {
        m_focused = focused;
        refreshChrome();
    };
    refreshChrome();
}

void SearchQueryInputRow::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, tokens.foreground);
    palette.setColor(QPalette::PlaceholderText, tokens.muted);
    // The disabled colours come after the plain ones, since a colour set without a group is
    // written to all groups and would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::Text, withOpacity(tokens.foreground, kDisabledControlOpacity));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, withOpacity(tokens.muted, kDisabledControlOpacity));
    // A transparent base lets the capsule painted by the row show behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_clear->setIcon(ThemeAssets::symbolIcon(QStringLiteral("xmark.circle.fill"), tokens.muted));
    refreshChrome();
}

QSize SearchQueryInputRow::sizeHint() const { return {int(kMaximumWidth), QWidget::sizeHint().height()}; }

bool SearchQueryInputRow::isActive() const
{
    return m_focused || m_hovered || !m_field->text().isEmpty();
}

void SearchQueryInputRow::clear()
{
    // Clearing by code does not raise textEdited, so the empty text is reported by hand below,
    // before onClear.
    m_field->clear();
    refreshChrome();
    if (onTextChange)
        onTextChange(QString());
    if (onClear)
        onClear();
}

void SearchQueryInputRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only an empty row is seeded; the seed is reported like an edit.
    if (m_field->text().isEmpty() && !m_initialText.isEmpty()) {
        // setText is not an edit to Qt either, hence the explicit onTextChange.
        m_field->setText(m_initialText);
        refreshChrome();
        if (onTextChange)
            onTextChange(m_initialText);
    }
}

void SearchQueryInputRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    refreshChrome();
}

void SearchQueryInputRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    refreshChrome();
}

void SearchQueryInputRow::refreshChrome()
{
    // The invisible clear button cannot be hit: it is hidden, its slot kept.
    const bool hasText = !m_field->text().isEmpty();
    QSizePolicy policy = m_clear->sizePolicy();
    // The hidden button keeps its place in the layout; otherwise the field would change width at
    // the first and last character.
    policy.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(policy);
    m_clear->setVisible(hasText);
    const QColor symbol = isActive() ? m_tokens.foreground : m_tokens.muted;
    m_magnifier->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("magnifyingglass"), 15, symbol, devicePixelRatioF()));
    update();
}

void SearchQueryInputRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_tokens.background.lightnessF() < 0.5;
    const bool active = isActive();
    // The margins leave room for the shadow. In the active look its widest layer reaches 3 to the
    // sides and 3 + 3 = 6 below, just the bottom margin; a larger spread or offset would be
    // clipped.
    const QRectF capsule = QRectF(rect()).adjusted(4, 2, -4, -6);
    const double radius = capsule.height() / 2;
    // A soft drop shadow: a few widening translucent capsules below the field.
    const double shadowOpacity = active ? (dark ? 0.18 : 0.08) : (dark ? 0.10 : 0.05);
    const double shadowOffset = active ? 3 : 2;
    for (int i = 3; i >= 1; --i) {
        QColor shade(0, 0, 0);
        // Each layer has a third of the opacity, so the full strength is approached only where all
        // three overlap and the edge fades outward.
        shade.setAlphaF(shadowOpacity / 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(capsule.adjusted(-i, -i + shadowOffset, i, i + shadowOffset), radius + i, radius + i);
    }
    painter.setBrush(m_tokens.surface);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    QColor stroke = m_tokens.border;
    stroke.setAlphaF(0.8);
    painter.setPen(QPen(stroke, 0.75));
    painter.drawRoundedRect(capsule.adjusted(0.4, 0.4, -0.4, -0.4), radius, radius);
    if (active) {
        painter.setPen(QPen(withOpacity(m_tokens.accent, 0.38), 1));
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

} // namespace kavro
