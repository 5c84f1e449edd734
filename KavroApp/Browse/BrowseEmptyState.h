// INTERIM stand-in for the browse empty-state block: title and description centred, with the copy
// texts. The real empty state replaces this file.
#pragma once

#include <QString>
#include <QWidget>

namespace kavro {

struct BrowseLayeredIconStyle {
    QString outlineSymbol;
    QString filledSymbol;
    double symbolScale = 0.5;
};

namespace BrowseEmptyStateCopy {
QString libraryEmpty(const BrowseLayeredIconStyle& style);
QString searchMiss(const QString& matching);
} // namespace BrowseEmptyStateCopy

class BrowseEmptyStateView final : public QWidget {
    Q_OBJECT
public:
    BrowseEmptyStateView(const QString& title, const QString& description, const BrowseLayeredIconStyle& iconStyle,
                         double minHeight, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString description() const { return m_description; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_description;
};

} // namespace kavro
