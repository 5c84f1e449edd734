#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"

#include "KavroApp/Support/TabOrder.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace kavro {

namespace {

constexpr int kTrailingButtonRoom = 22;

bool isPlainEscape(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape;
}

// Escape reaching a surface's content empties its search.
class ClearSearchOnEscape final : public QObject {
public:
    ClearSearchOnEscape(QObject* parent, std::function<QString()> text, std::function<void()> clear)
        : QObject(parent), m_text(std::move(text)), m_clear(std::move(clear))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isPlainEscape(event) || Text::isBlank(m_text()))
            return false;
        m_clear();
        event->accept();
        return true;
    }

private:
    std::function<QString()> m_text;
    std::function<void()> m_clear;
};

} // namespace

// ---- Field body ----

BrowseToolbarSearchFieldContent::BrowseToolbarSearchFieldContent(const QString& prompt, Options options, QWidget* parent)
    : QWidget(parent), m_options(options)
{
    setAccessibleName(prompt);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2 + (options.appliesToolbarLeadingInset ? 6 : 0), 2,
                            2 + (options.appliesToolbarTrailingInset ? 6 : 0), 2);
    row->setSpacing(6);
    if (options.showsLeadingIcon) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(14, 14);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("browseToolbarSearch"));
    m_field->setPlaceholderText(prompt);
    m_field->setAccessibleName(prompt);
    m_field->setFrame(false);
    m_field->setFont(ThemeStyles::font(TextStyle::Body));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setFixedWidth(int(std::lround(options.fieldWidth)));
    m_field->installEventFilter(this);
    row->addWidget(m_field, 0, Qt::AlignVCenter);

    m_trailing = new QToolButton(m_field);
    m_trailing->setFocusPolicy(Qt::NoFocus);
    m_trailing->setAutoRaise(true);
    m_trailing->setCursor(Qt::ArrowCursor);
    m_trailing->setIconSize(QSize(14, 14));
    m_trailing->setFixedSize(18, 18);
    m_trailing->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_trailing, &QToolButton::clicked, this, [this] {
        if (hasText()) {
            clearByUser();
            m_field->clearFocus();
        } else if (onDismiss) {
            onDismiss();
        }
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { Q_EMIT textEditedByUser(text); });
    connect(m_field, &QLineEdit::textChanged, this, &BrowseToolbarSearchFieldContent::refreshTrailing);
    refreshTrailing();
}

bool BrowseToolbarSearchFieldContent::hasText() const { return !Text::isBlank(m_field->text()); }

void BrowseToolbarSearchFieldContent::setFieldWidth(double width)
{
    m_options.fieldWidth = width;
    m_field->setFixedWidth(int(std::lround(width)));
    refreshTrailing();
}

void BrowseToolbarSearchFieldContent::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.foreground);
    palette.setColor(QPalette::PlaceholderText, tokens.muted);
    // A disabled field reads as off: its text and prompt fade.
    palette.setColor(QPalette::Disabled, QPalette::Text, tokens.muted);
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, withOpacity(tokens.muted, 0.4));
    m_field->setPalette(palette);
    if (m_icon)
        m_icon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("magnifyingglass"), 14, tokens.muted, devicePixelRatioF()));
    m_trailing->setIcon(ThemeAssets::symbolIcon(QStringLiteral("xmark.circle.fill"), tokens.muted));
    update();
}

void BrowseToolbarSearchFieldContent::paintEvent(QPaintEvent*)
{
    // A soft capsule shows where the borderless field is.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrowseToolbarIconLabel::strengthened(m_tokens.border, 0.28));
    const QRect box = m_field->geometry().united(m_icon ? m_icon->geometry() : m_field->geometry()).adjusted(-6, -2, 2, 2);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

void BrowseToolbarSearchFieldContent::refreshTrailing()
{
    const bool text = hasText();
    const bool shows = text || m_options.showsDismissControl;
    m_trailing->setVisible(shows);
    const QString label = text ? QStringLiteral("Clear search") : QStringLiteral("Close search");
    m_trailing->setToolTip(label);
    m_trailing->setAccessibleName(label);
    m_field->setTextMargins(int(std::lround(m_options.fieldLeadingPadding)), 0, shows ? kTrailingButtonRoom : 0, 0);
    m_trailing->move(m_field->width() - m_trailing->width() - 2, (m_field->height() - m_trailing->height()) / 2);
}

void BrowseToolbarSearchFieldContent::clearByUser()
{
    m_field->clear();
    Q_EMIT textEditedByUser(QString());
}

bool BrowseToolbarSearchFieldContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::Resize)
            refreshTrailing();
        // The field's own Escape comes first: with text it empties and keeps the focus (dropped, the
        // focus would stand nowhere); with blank text the key goes on to the cluster.
        if (isPlainEscape(event) && hasText()) {
            clearByUser();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Cluster ----

BrowseToolbarPrimaryActions::BrowseToolbarPrimaryActions(bool usesCompactLayout, std::optional<double> contentWidth,
                                                         const QString& searchPrompt, bool appliesToolbarLeadingInset,
                                                         bool showsPlayback, QWidget* leading, QWidget* playback,
                                                         QWidget* sort, QWidget* parent)
    : QWidget(parent), m_compact(usesCompactLayout), m_contentWidth(contentWidth), m_showsPlayback(showsPlayback),
      m_leading(leading), m_playback(playback), m_sort(sort)
{
    setObjectName(QStringLiteral("BrowseToolbarPrimaryActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1); // the primary actions sit at the toolbar's trailing end

    BrowseToolbarSearchFieldContent::Options wide;
    wide.fieldWidth = 200;
    wide.appliesToolbarLeadingInset = appliesToolbarLeadingInset;
    wide.showsLeadingIcon = true;
    m_wideField = new BrowseToolbarSearchFieldContent(searchPrompt, wide, this);

    BrowseToolbarSearchFieldContent::Options compact;
    compact.fieldWidth = 280;
    compact.appliesToolbarLeadingInset = true;
    compact.appliesToolbarTrailingInset = true;
    compact.fieldLeadingPadding = 4;
    compact.showsLeadingIcon = false;
    compact.showsDismissControl = true;
    m_compactField = new BrowseToolbarSearchFieldContent(searchPrompt, compact, this);
    m_compactField->onDismiss = [this] { collapse(); };
    m_compactField->field().installEventFilter(this);

    m_compactButton = new BrowseToolbarIconButton(QStringLiteral("magnifyingglass"), true,
                                                  BrowseToolbarIconAccent::neutral, QStringLiteral("Search"), this);
    // A screen reader hears the field it opens: "Search" alone is also the sidebar's Search row.
    m_compactButton->setAccessibleName(searchPrompt);
    connect(m_compactButton, &QAbstractButton::clicked, this, &BrowseToolbarPrimaryActions::toggleCompactSearch);

    for (QWidget* item : {leading, playback}) {
        if (item)
            row->addWidget(item, 0, Qt::AlignVCenter);
    }
    row->addWidget(m_wideField, 0, Qt::AlignVCenter);
    row->addWidget(m_compactButton, 0, Qt::AlignVCenter);
    if (sort)
        row->addWidget(sort, 0, Qt::AlignVCenter);
    row->addWidget(m_compactField, 0, Qt::AlignVCenter);
    // Tab walks the row as it reads: the surface made its items before this cluster's fields, so
    // Sort came before Search and a leading switch after it.
    QWidget* previous = nullptr;
    for (QWidget* item : {leading, playback, static_cast<QWidget*>(m_wideField), static_cast<QWidget*>(m_compactButton), sort,
                          static_cast<QWidget*>(m_compactField)}) {
        if (!item)
            continue;
        if (previous)
            TabOrder::placeAfter(previous, item);
        previous = item;
    }

    connect(m_wideField, &BrowseToolbarSearchFieldContent::textEditedByUser, this,
            [this](const QString& text) { userEdited(text, m_wideField); });
    connect(m_compactField, &BrowseToolbarSearchFieldContent::textEditedByUser, this,
            [this](const QString& text) { userEdited(text, m_compactField); });
    relayout();
}

double BrowseToolbarPrimaryActions::layoutWidth(std::optional<double> contentWidth, double browseDetailContentWidth)
{
    return contentWidth && *contentWidth > 0 ? *contentWidth : browseDetailContentWidth;
}

double BrowseToolbarPrimaryActions::compactActiveSearchFieldWidth(double layoutWidth)
{
    return std::min(std::max(layoutWidth - 64 - 16, 160.0), 280.0);
}

void BrowseToolbarPrimaryActions::followEnvironment(BrowseEnvironment& environment)
{
    setBrowseDetailContentWidth(environment.browseDetailContentWidth());
    connect(&environment, &BrowseEnvironment::browseDetailContentWidthChanged, this,
            [this, &environment] { setBrowseDetailContentWidth(environment.browseDetailContentWidth()); });
    setTokens(environment.theme().tokens());
    connect(&environment.theme(), &ThemeController::tokensChanged, this,
            [this](const ThemeTokens& tokens) { setTokens(tokens); });
}

void BrowseToolbarPrimaryActions::setUsesCompactLayout(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Collapsed without clearing the focus: a focused compact field hands it to the wide one.
    const bool collapses = !compact && m_searchActive;
    if (collapses) {
        m_searchActive = false;
        m_searchFocused = false;
    }
    relayout();
    if (collapses)
        Q_EMIT searchActiveChanged(false);
}

void BrowseToolbarPrimaryActions::setContentWidth(std::optional<double> width)
{
    m_contentWidth = width;
    relayout();
}

void BrowseToolbarPrimaryActions::setBrowseDetailContentWidth(double width)
{
    m_browseDetailContentWidth = width;
    relayout();
}

void BrowseToolbarPrimaryActions::setShowsPlayback(bool shows)
{
    m_showsPlayback = shows;
    relayout();
}

void BrowseToolbarPrimaryActions::setSearchText(const QString& text)
{
    for (BrowseToolbarSearchFieldContent* field : {m_wideField, m_compactField}) {
        if (field->field().text() != text)
            field->field().setText(text);
    }
}

QString BrowseToolbarPrimaryActions::searchText() const { return m_wideField->field().text(); }

void BrowseToolbarPrimaryActions::setTokens(const ThemeTokens& tokens)
{
    m_wideField->setTokens(tokens);
    m_compactField->setTokens(tokens);
    m_compactButton->setTokens(tokens);
}

QLineEdit& BrowseToolbarPrimaryActions::activeSearchLineEdit() const
{
    return m_compact ? m_compactField->field() : m_wideField->field();
}

void BrowseToolbarPrimaryActions::userEdited(const QString& text, BrowseToolbarSearchFieldContent* source)
{
    BrowseToolbarSearchFieldContent* other = source == m_wideField ? m_compactField : m_wideField;
    if (other->field().text() != text)
        other->field().setText(text);
    Q_EMIT searchTextEdited(text);
}

void BrowseToolbarPrimaryActions::relayout()
{
    // A field hidden while it has the focus hands it, its text and its cursor to the field shown in
    // its place first: hidden with the focus, Qt passes it on to whatever comes next or to nothing.
    QLineEdit* focused = m_wideField->field().hasFocus() ? &m_wideField->field()
                         : m_compactField->field().hasFocus() ? &m_compactField->field() : nullptr;
    bool expandsForFocus = false;
    if (focused == &m_wideField->field() && m_compact && !m_searchActive) {
        // The wide field folds away under the typing: the compact one opens to take it.
        m_searchActive = true;
        expandsForFocus = true;
    }
    const bool expanded = m_compact && m_searchActive;
    QLineEdit* shown = !m_compact ? &m_wideField->field() : expanded ? &m_compactField->field() : nullptr;
    if (focused && shown && focused != shown) {
        if (shown->text() != focused->text())
            shown->setText(focused->text());
        const int start = focused->selectionStart();
        const int length = focused->selectionLength();
        const int cursor = focused->cursorPosition();
        BrowseToolbarSearchFieldContent* content = shown == &m_wideField->field() ? m_wideField : m_compactField;
        content->setVisible(true);
        if (start >= 0 && length > 0) {
            // The selection's anchor and cursor as they were, whichever end the cursor stood at.
            const bool cursorAtStart = cursor == start;
            shown->setSelection(cursorAtStart ? start + length : start, cursorAtStart ? -length : length);
        } else {
            shown->setCursorPosition(cursor);
        }
        shown->setFocus(Qt::OtherFocusReason);
        m_searchFocused = shown == &m_compactField->field();
    }
    if (m_leading)
        m_leading->setVisible(!expanded);
    if (m_playback)
        m_playback->setVisible(!expanded && m_showsPlayback);
    if (m_sort)
        m_sort->setVisible(!expanded);
    m_wideField->setVisible(!m_compact);
    m_compactButton->setVisible(m_compact && !m_searchActive);
    m_compactField->setFieldWidth(compactActiveSearchFieldWidth(layoutWidth(m_contentWidth, m_browseDetailContentWidth)));
    m_compactField->setVisible(expanded);
    refreshMonitor();
    if (expandsForFocus)
        Q_EMIT searchActiveChanged(true);
}

void BrowseToolbarPrimaryActions::toggleCompactSearch()
{
    if (!m_searchActive) {
        m_searchActive = true;
        relayout();
        Q_EMIT searchActiveChanged(true);
        // The field takes the focus once it is on screen.
        QTimer::singleShot(0, this, [this] {
            if (!m_searchActive)
                return;
            m_compactField->field().setFocus(Qt::OtherFocusReason);
            setSearchFocused(true);
        });
        return;
    }
    if (!m_compactField->hasText()) {
        collapse();
        return;
    }
    m_compactField->field().setFocus(Qt::OtherFocusReason);
    setSearchFocused(true);
}

void BrowseToolbarPrimaryActions::focusSearch()
{
    if (m_compact && !m_searchActive) {
        toggleCompactSearch();
        return;
    }
    QLineEdit& field = activeSearchLineEdit();
    field.setFocus(Qt::ShortcutFocusReason);
    field.selectAll();
}

void BrowseToolbarPrimaryActions::collapse()
{
    const bool wasActive = m_searchActive;
    m_searchActive = false;
    setSearchFocused(false);
    relayout();
    if (wasActive)
        Q_EMIT searchActiveChanged(false);
}

void BrowseToolbarPrimaryActions::setSearchFocused(bool focused)
{
    if (focused == m_searchFocused)
        return;
    m_searchFocused = focused;
    if (!focused && m_compactField->field().hasFocus())
        m_compactField->field().clearFocus();
}

void BrowseToolbarPrimaryActions::refreshMonitor()
{
    // Installed only while the expanded field is on screen: no monitor outlives it.
    const bool wanted = m_compact && m_searchActive && isVisible();
    if (wanted == m_monitorInstalled)
        return;
    m_monitorInstalled = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool BrowseToolbarPrimaryActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_compactField->field()) {
        if (event->type() == QEvent::FocusIn) {
            if (m_searchActive)
                setSearchFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            // The field's focus lost to the page (not to a popup or another window) collapses it.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (m_searchActive && m_searchFocused && reason != Qt::PopupFocusReason
                && reason != Qt::ActiveWindowFocusReason) {
                m_searchFocused = false;
                collapse();
            }
        }
    }
    if (m_monitorInstalled && watched->isWidgetType()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QWidget* field = m_compactField;
        if ((press->button() == Qt::LeftButton || press->button() == Qt::RightButton) && m_searchActive
            && field->width() > 0 && field->height() > 0 && static_cast<QWidget*>(watched)->window()) {
            const QRect frame(field->mapToGlobal(QPoint(0, 0)), field->size());
            if (!frame.contains(press->globalPosition().toPoint()))
                collapse();
        }
        return false; // the click goes on to its target as usual
    }
    return QWidget::eventFilter(watched, event);
}

void BrowseToolbarPrimaryActions::keyPressEvent(QKeyEvent* event)
{
    // A blank field's Escape, after the text field let it through: the compact field folds, and the
    // keys go to the page's content.
    const bool fromField = m_wideField->field().hasFocus() || m_compactField->field().hasFocus();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && fromField) {
        if (m_compact && m_searchActive)
            collapse();
        event->accept();
        Q_EMIT searchLeftByEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrowseToolbarPrimaryActions::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshMonitor();
}

void BrowseToolbarPrimaryActions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshMonitor();
}

void browseToolbarClearsSearchOnEscape(QWidget* content, std::function<QString()> text, std::function<void()> clear)
{
    content->installEventFilter(new ClearSearchOnEscape(content, std::move(text), std::move(clear)));
}

} // namespace kavro
