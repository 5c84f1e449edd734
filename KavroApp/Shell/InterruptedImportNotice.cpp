#include "KavroApp/Shell/InterruptedImportNotice.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kavro {

InterruptedImportNotice::InterruptedImportNotice(BrowseEnvironment& environment, QWidget* parent)
    : QFrame(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("interruptedImportNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_sentence = new QLabel(this);
    m_sentence->setObjectName(QStringLiteral("interruptedImportSentence"));
    m_sentence->setWordWrap(true);
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setFont(ThemeAssets::uiFont(13));
    // Wraps to the column it is given; its one-line width must not widen the window.
    m_sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_sentence, 1);
    m_resume = new QPushButton(tr("Resume"), this);
    m_resume->setObjectName(QStringLiteral("interruptedImportResume"));
    row->addWidget(m_resume, 0, Qt::AlignVCenter);
    m_remove = new QPushButton(tr("Remove the copies"), this);
    m_remove->setObjectName(QStringLiteral("interruptedImportRemove"));
    row->addWidget(m_remove, 0, Qt::AlignVCenter);

    LibraryModel& model = environment.model();
    connect(m_resume, &QPushButton::clicked, this, [&model] { model.resumeInterruptedImport(); });
    connect(m_remove, &QPushButton::clicked, this, [&model] { model.removeInterruptedImportCopies(); });
    connect(&model, &LibraryModel::interruptedImportNoticeChanged, this, &InterruptedImportNotice::refresh);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &InterruptedImportNotice::applyTokens);
    applyTokens();
    refresh();
}

void InterruptedImportNotice::refresh()
{
    const std::optional<QString>& notice = m_environment.model().interruptedImportNotice();
    m_sentence->setText(notice.value_or(QString()));
    setVisible(notice.has_value());
}

void InterruptedImportNotice::applyTokens()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.surface);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    setAutoFillBackground(true);
    m_sentence->setPalette(palette);
}

} // namespace kavro
