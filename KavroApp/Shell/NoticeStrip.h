// A strip at the top of the main content that names something the last run left undone: a wrapped
// sentence and its buttons on one row, in the theme's surface colours. Shown while its owner has
// something to say. Main thread.
#pragma once

#include <optional>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kavro {

class BrowseEnvironment;

class NoticeStrip : public QFrame {
    Q_OBJECT
public:
    QLabel* sentence() const { return m_sentence; }

protected:
    NoticeStrip(BrowseEnvironment& environment, const QString& objectName, QWidget* parent);
    // A button at the end of the row.
    QPushButton* addButton(const QString& text, const QString& objectName);
    // Shows the strip with the text, or hides it without one.
    void present(const std::optional<QString>& text);
    BrowseEnvironment& environment() const { return m_environment; }

private:
    void applyTokens();

    BrowseEnvironment& m_environment;
    QHBoxLayout* m_row = nullptr;
    QLabel* m_sentence = nullptr;
};

} // namespace kavro
