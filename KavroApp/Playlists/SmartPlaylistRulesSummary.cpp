/*
 * Turns a rule list into a row of painted capsule labels. setRules() stores the rules and calls
 * rebuild(), which replaces the chips in the flow layout, taking their text from the formatter and
 * their colours from the current tokens. The layout is the one record of the chips: chips() walks
 * it, and chipTexts() and setTokens() go through chips(). A theme change repaints the existing
 * chips without rebuilding them.
 */
#include "KavroApp/Playlists/SmartPlaylistRulesSummary.h"

#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Support/FlowLayout.h"
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

// The summary's own wrapping layout; it places chips exactly as the picker's chip layout does.

constexpr int kChipPaddingX = 8;
constexpr int kChipPaddingY = 4;

class SmartPlaylistRuleChip final : public QWidget {
public:
    SmartPlaylistRuleChip(QString text, const ThemeTokens& tokens, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_tokens(tokens)
    {
        setObjectName(QStringLiteral("SmartPlaylistRuleChip"));
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const QString& text() const { return m_text; }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }

    // The text in the caption font plus padding on both sides: a text 60 wide and 14 high gives 76
    // by 22. paintEvent() has to keep to the same font and padding, or the text no longer fits its
    // chip.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(ThemeStyles::font(TextStyle::Caption));
        return QSize(metrics.horizontalAdvance(m_text) + 2 * kChipPaddingX, metrics.height() + 2 * kChipPaddingY);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(rect());
        // Half the height turns the ends into full semicircles, 11 for a chip 22 high.
        const double radius = capsule.height() / 2;
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        const QColor quaternary = ThemeStyles::color(m_tokens.foreground, HierarchicalStyle::Quaternary);
        painter.fillPath(path, withOpacity(quaternary, quaternary.alphaF() * 0.45));
        painter.setFont(ThemeStyles::font(TextStyle::Caption));
        painter.setPen(m_tokens.foreground);
        painter.drawText(rect().adjusted(kChipPaddingX, kChipPaddingY, -kChipPaddingX, -kChipPaddingY),
                         Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    ThemeTokens m_tokens;
};

} // namespace

SmartPlaylistRulesSummary::SmartPlaylistRulesSummary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SmartPlaylistRulesSummary"));
    new FlowLayout(kSpacing, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Chips wrap, so a narrower widget needs more rows; this flag makes a parent layout ask for
    // the height that goes with a width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SmartPlaylistRulesSummary::SmartPlaylistRulesSummary(const SmartPlaylistRules& rules, QWidget* parent)
    : SmartPlaylistRulesSummary(parent)
{
    setRules(rules);
}

void SmartPlaylistRulesSummary::setRules(const SmartPlaylistRules& rules)
{
    // Equal rules keep the existing chip widgets, provided there is still one chip per rule.
    if (rules == m_rules && chips().size() == rules.rules.size())
        return;
    m_rules = rules;
    rebuild();
}

void SmartPlaylistRulesSummary::setTokens(const ThemeTokens& tokens)
{
    // Kept for the chips a later rebuild() makes; the existing ones hold their own copy, updated
    // below.
    m_tokens = tokens;
    for (QWidget* chip : chips())
        static_cast<SmartPlaylistRuleChip*>(chip)->setTokens(tokens);
}

void SmartPlaylistRulesSummary::rebuild()
{
    QLayout* flow = layout();
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so both are deleted. Pointers got from chips() before this are no longer valid.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SmartPlaylistRule& rule : m_rules.rules)
        flow->addWidget(new SmartPlaylistRuleChip(SmartPlaylistRuleSummaryFormatter::plainSummary(rule), m_tokens, this));
    updateGeometry();
}

QList<QWidget*> SmartPlaylistRulesSummary::chips() const
{
    QList<QWidget*> result;
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget* widget = layout()->itemAt(i)->widget())
            result.append(widget);
    return result;
}

QStringList SmartPlaylistRulesSummary::chipTexts() const
{
    QStringList texts;
    // The cast relies on rebuild() adding nothing but SmartPlaylistRuleChip widgets to the layout.
    for (QWidget* chip : chips())
        texts.append(static_cast<SmartPlaylistRuleChip*>(chip)->text());
    return texts;
}

} // namespace kavro
