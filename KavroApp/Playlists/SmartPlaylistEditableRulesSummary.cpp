/*
 * Lists the rules of a smart playlist as rows with an Edit and a Delete button, in one or two
 * columns. A press only calls the owner's callback with the rule; the list changes when the owner
 * passes new rules in. Any change of rules or columns replaces all the rows, then puts their
 * buttons in the Tab order and colours them, while new tokens only recolour the rows that stand.
 * m_rows follows m_rules index by index, and moving the focus to a rule depends on that.
 */
#include "KavroApp/Playlists/SmartPlaylistEditableRulesSummary.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"
#include "KavroApp/Playlists/SmartPlaylistSurface.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

constexpr int kRowSpacing = 8;

// The rounded frame of one row; its icon tile is painted here too, so the tile needs no widget.
class ActiveFilterRowFrame final : public QWidget {
public:
    ActiveFilterRowFrame(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setObjectName(QStringLiteral("ActiveFilterRow"));
        // The row keeps the height its layout asks for; the stretch at the end of the column takes
        // what is left over.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static constexpr int kPadding = 10;
    static constexpr int kTileSide = 32;

    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SmartPlaylistSurface::paint(painter, QRectF(rect()), 10, m_tokens.surface, withOpacity(m_tokens.border, 0.45));
        const QRectF tile(kPadding, (height() - kTileSide) / 2.0, kTileSide, kTileSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tokens.accentSelectionBackground);
        painter.drawRoundedRect(tile, 8, 8);
        const int glyph = 16;
        painter.drawPixmap(QPointF(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0),
                           ThemeAssets::symbolPixmap(m_symbol, glyph, m_tokens.accent, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    ThemeTokens m_tokens;
};

} // namespace

SmartPlaylistEditableRulesSummary::SmartPlaylistEditableRulesSummary(QList<SmartPlaylistRule> rules,
                                                                     bool usesTwoColumns, RuleAction onEdit,
                                                                     RuleAction onDelete, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_twoColumns(usesTwoColumns)
    , m_onEdit(std::move(onEdit))
    , m_onDelete(std::move(onDelete))
    , m_heading(new QLabel(QStringLiteral("Active filters"), this))
    , m_grid(new QGridLayout)
{
    setObjectName(QStringLiteral("SmartPlaylistEditableRulesSummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_heading->setFont(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
    column->addWidget(m_heading);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kRowSpacing);
    m_grid->setVerticalSpacing(kRowSpacing);
    // The grid was made without a parent; this call gives the column layout ownership of it.
    column->addLayout(m_grid);
    column->addStretch();
    rebuild();
}

void SmartPlaylistEditableRulesSummary::setRules(QList<SmartPlaylistRule> rules)
{
    // An equal list keeps its rows, and with them the keyboard focus inside them. The order
    // counts: the same rules in another order are rebuilt.
    if (rules == m_rules)
        return;
    m_rules = std::move(rules);
    rebuild();
}

void SmartPlaylistEditableRulesSummary::setUsesTwoColumns(bool twoColumns)
{
    if (twoColumns == m_twoColumns)
        return;
    m_twoColumns = twoColumns;
    rebuild();
}

void SmartPlaylistEditableRulesSummary::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    restyle();
}

QWidget* SmartPlaylistEditableRulesSummary::activeFilterRow(const SmartPlaylistRule& rule)
{
    auto* row = new ActiveFilterRowFrame(SmartPlaylistRuleSummaryFormatter::symbol(rule), this);
    auto* layout = new QHBoxLayout(row);
    const int p = ActiveFilterRowFrame::kPadding;
    // The left margin keeps the text clear of the icon tile, which is painted and so unknown to
    // the layout: 10 of padding, 32 of tile and 10 of gap make 52.
    layout->setContentsMargins(p + ActiveFilterRowFrame::kTileSide + 10, p, p, p);
    layout->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* line = new QLabel(SmartPlaylistRuleSummaryFormatter::summary(rule), row);
    line->setObjectName(QStringLiteral("ActiveFilterSummary"));
    line->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    texts->addWidget(line);
    // A rule without a category gets the summary line alone.
    if (const std::optional<SmartPlaylistFilterCategory> category = smartPlaylistFilterCategory(rule)) {
        auto* name = new QLabel(title(*category), row);
        name->setObjectName(QStringLiteral("ActiveFilterCategory"));
        name->setFont(ThemeStyles::font(TextStyle::Caption));
        texts->addWidget(name);
    }
    layout->addLayout(texts, 1);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("ActiveFilterEdit"));
    edit->setText(QStringLiteral("Edit"));
    edit->setAutoRaise(true);
    edit->setFont(ThemeStyles::font(TextStyle::Body));
    pointerHandContinuousHover(edit);
    // A rule the filter picker has no step for (title, composer, year…) cannot be edited there: it
    // would open on another category and a value saved would replace the rule.
    const bool editable = smartPlaylistFilterCategory(rule).has_value();
    edit->setEnabled(editable);
    // Each row's buttons say whose they are: with several rules, every one read "Edit".
    const QString said = SmartPlaylistRuleSummaryFormatter::summary(rule);
    edit->setAccessibleName(QStringLiteral("Edit filter \u201C%1\u201D").arg(said));
    // The rule is captured by value, so the button still reports its own rule after m_rules has
    // been replaced.
    connect(edit, &QToolButton::clicked, this, [this, rule, editable] {
        if (m_onEdit && editable)
            m_onEdit(rule);
    });
    layout->addWidget(edit);

    // Unlike Edit, this button is enabled for every rule. Its icon is not set here but in restyle,
    // because its colour comes from the tokens.
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("ActiveFilterDelete"));
    remove->setAccessibleName(QStringLiteral("Delete filter \u201C%1\u201D").arg(said));
    remove->setToolTip(QStringLiteral("Delete filter"));
    remove->setAutoRaise(true);
    pointerHandContinuousHover(remove);
    connect(remove, &QToolButton::clicked, this, [this, rule] {
        if (m_onDelete)
            m_onDelete(rule);
    });
    layout->addWidget(remove);
    return row;
}

void SmartPlaylistEditableRulesSummary::rebuild()
{
    // The press that led here may still be running in one of these rows' buttons.
    for (QWidget* row : std::as_const(m_rows)) {
        m_grid->removeWidget(row);
        // deleteLater leaves the row alive until control returns to the event loop, so it is
        // hidden now and does not show through the new rows.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const int columns = m_twoColumns ? 2 : 1;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        QWidget* row = activeFilterRow(m_rules[i]);
        // Fills row by row: with two columns, three rules land at (0, 0), (0, 1) and (1, 0).
        m_grid->addWidget(row, int(i / columns), int(i % columns));
        m_rows.append(row);
    }
    // Both columns are set each time. After a change from two columns to one, the second would
    // otherwise keep its stretch and hold half the width empty.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    placeInTabOrder();
    // New rows have neither their colours nor the Delete icon until this runs.
    restyle();
}

void SmartPlaylistEditableRulesSummary::placeInTabOrder()
{
    // New rows join the window's Tab order at its end, after the controls below the list ("Add
    // filter"): they go where the list stands, after the last stop before it.
    QWidget* before = nullptr;
    // Walks backwards to the nearest widget outside this list that takes focus. The focus chain is
    // a ring, so reaching this widget again means there is none, and the order is then left alone.
    // Old rows waiting for deletion are still descendants and are skipped as such.
    for (QWidget* w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain())
        if (!isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) {
            before = w;
            break;
        }
    if (!before)
        return;
    for (QWidget* row : std::as_const(m_rows))
        for (const char* name : {"ActiveFilterEdit", "ActiveFilterDelete"})
            if (auto* button = row->findChild<QToolButton*>(QLatin1String(name))) {
                // Each button becomes the anchor of the next, giving Edit and Delete of the first
                // row, then of the second, and so on.
                QWidget::setTabOrder(before, button);
                before = button;
            }
}

// Returns false when no rule has this id, so the caller can put the focus elsewhere.
bool SmartPlaylistEditableRulesSummary::focusRule(const QUuid& id, Qt::FocusReason reason)
{
    for (qsizetype i = 0; i < m_rules.size() && i < m_rows.size(); ++i) {
        if (m_rules[i].id != id)
            continue;
        auto* edit = m_rows[i]->findChild<QToolButton*>(QStringLiteral("ActiveFilterEdit"));
        auto* remove = m_rows[i]->findChild<QToolButton*>(QStringLiteral("ActiveFilterDelete"));
        // A disabled Edit button cannot take the focus, so for a rule without a category it goes
        // to Delete.
        QWidget* stop = edit && edit->isEnabled() ? static_cast<QWidget*>(edit) : remove;
        if (!stop)
            return false;
        stop->setFocus(reason);
        return true;
    }
    return false;
}

// Finds the parts of a row by object name, so the names given in activeFilterRow must not change
// without this method, focusRule and placeInTabOrder.
void SmartPlaylistEditableRulesSummary::restyle()
{
    QPalette muted = m_heading->palette();
    muted.setColor(QPalette::WindowText, m_tokens.muted);
    m_heading->setPalette(muted);
    for (QWidget* row : m_rows) {
        // The cast holds because rebuild fills m_rows only with what activeFilterRow returns.
        static_cast<ActiveFilterRowFrame*>(row)->setTokens(m_tokens);
        for (QLabel* label : row->findChildren<QLabel*>()) {
            QPalette palette = label->palette();
            const bool isLine = label->objectName() == QLatin1String("ActiveFilterSummary");
            palette.setColor(QPalette::WindowText, isLine ? m_tokens.foreground : m_tokens.muted);
            label->setPalette(palette);
        }
        if (auto* edit = row->findChild<QToolButton*>(QStringLiteral("ActiveFilterEdit"))) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::ButtonText, m_tokens.accent);
            edit->setPalette(palette);
        }
        // The icon is drawn in its colour, which a palette cannot change, so it is made again for
        // each set of tokens.
        if (auto* remove = row->findChild<QToolButton*>(QStringLiteral("ActiveFilterDelete")))
            remove->setIcon(ThemeAssets::symbolIcon(QStringLiteral("trash"), m_tokens.destructive));
    }
}

} // namespace kavro
