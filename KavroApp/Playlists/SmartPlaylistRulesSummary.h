// The read-only rules of a smart playlist as a wrapping row of small capsule chips, one per rule in
// rule order, in plain wording ("Genre contains Rock", "Favourite is Yes"). The match mode, sort and
// limit are not shown. An empty rule list shows nothing and takes no height. Main thread.
#pragma once

#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

class SmartPlaylistRulesSummary final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSpacing = 8;

    explicit SmartPlaylistRulesSummary(QWidget* parent = nullptr);
    SmartPlaylistRulesSummary(const SmartPlaylistRules& rules, QWidget* parent = nullptr);

    void setRules(const SmartPlaylistRules& rules);
    const SmartPlaylistRules& rules() const noexcept { return m_rules; }
    void setTokens(const ThemeTokens& tokens);
    // The chips' texts, in order.
    QStringList chipTexts() const;
    // The chip widgets, in order (for hit tests and geometry checks).
    QList<QWidget*> chips() const;

private:
    void rebuild();

    SmartPlaylistRules m_rules;
    ThemeTokens m_tokens;
};

} // namespace kavro
