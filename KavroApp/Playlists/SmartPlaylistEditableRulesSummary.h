// The composer's "Active filters" list: one row per rule, in rule order, with the rule's icon, its
// friendly line, the name of its filter category (when it has one), an "Edit" button and a delete
// button; in one column or in two. It changes nothing itself, it only reports the two actions.
// Main thread.
#pragma once

#include <functional>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

class QGridLayout;
class QLabel;

namespace kavro {

class SmartPlaylistEditableRulesSummary final : public QWidget {
    Q_OBJECT
public:
    using RuleAction = std::function<void(const SmartPlaylistRule&)>;

    SmartPlaylistEditableRulesSummary(QList<SmartPlaylistRule> rules, bool usesTwoColumns, RuleAction onEdit,
                                      RuleAction onDelete, QWidget* parent = nullptr);

    void setRules(QList<SmartPlaylistRule> rules);
    const QList<SmartPlaylistRule>& rules() const noexcept { return m_rules; }
    void setUsesTwoColumns(bool twoColumns);
    bool usesTwoColumns() const noexcept { return m_twoColumns; }
    void setTokens(const ThemeTokens& tokens);
    // The row widgets, in rule order; each is named "ActiveFilterRow" and holds its buttons.
    QList<QWidget*> rows() const { return m_rows; }
    // Gives the focus to the rule's Edit button (its Delete when it cannot be edited); false when no
    // row shows that rule.
    bool focusRule(const QUuid& id, Qt::FocusReason reason = Qt::OtherFocusReason);

private:
    void rebuild();
    void placeInTabOrder();
    void restyle();
    QWidget* activeFilterRow(const SmartPlaylistRule& rule);

    QList<SmartPlaylistRule> m_rules;
    bool m_twoColumns;
    RuleAction m_onEdit;
    RuleAction m_onDelete;
    ThemeTokens m_tokens;
    QLabel* m_heading;
    QGridLayout* m_grid;
    QList<QWidget*> m_rows;
};

} // namespace kavro
