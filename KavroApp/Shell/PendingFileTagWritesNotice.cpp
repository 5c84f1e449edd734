#include "KavroApp/Shell/PendingFileTagWritesNotice.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kavro {

PendingFileTagWritesNotice::PendingFileTagWritesNotice(BrowseEnvironment& environment, QWidget* parent)
    : QFrame(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("pendingFileTagWritesNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_sentence = new QLabel(this);
    m_sentence->setObjectName(QStringLiteral("pendingFileTagWritesSentence"));
    m_sentence->setWordWrap(true);
    m_sentence->setTextFormat(Qt::PlainText);
    m_sentence->setFont(ThemeAssets::uiFont(13));
    // Wraps to the column it is given; its one-line width must not widen the window.
    m_sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_sentence, 1);
    m_retry = new QPushButton(tr("Retry"), this);
    m_retry->setObjectName(QStringLiteral("pendingFileTagWritesRetry"));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);

    LibraryModel& model = environment.model();
    connect(m_retry, &QPushButton::clicked, this, [&model] { (void)model.resumePendingFileTagWrites(); });
    connect(&model, &LibraryModel::pendingFileTagWritesNoticeChanged, this, &PendingFileTagWritesNotice::refresh);
    connect(&model, &LibraryModel::pendingFileTagWritesRetryableChanged, this, &PendingFileTagWritesNotice::refresh);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, &PendingFileTagWritesNotice::applyTokens);
    applyTokens();
    refresh();
}

void PendingFileTagWritesNotice::refresh()
{
    const LibraryModel& model = m_environment.model();
    const std::optional<QString>& notice = model.pendingFileTagWritesNotice();
    m_sentence->setText(notice.value_or(QString()));
    m_retry->setEnabled(notice && model.pendingFileTagWritesRetryable());
    setVisible(notice.has_value());
}

void PendingFileTagWritesNotice::applyTokens()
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
