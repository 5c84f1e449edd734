/*
 * Shows the outcome of the last metadata action as one row: a symbol, a wrapping message and up to
 * two buttons. What it shows comes from the library model: three change signals lead to one
 * refresh, which reads the error, the status and the acknowledgment afresh and picks a kind from
 * them. The buttons act on the model and leave the widgets alone, so a dismissed error goes from
 * view when the model reports the change. A palette change runs the same refresh, as the colours
 * are worked out from the current palette.
 */
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace BannerUi = MetadataToolsText;

// The labels and buttons take m_panel as their parent, so it must be declared ahead of them in the
// class: members are initialised in declaration order.
MetadataPatchActionBanner::MetadataPatchActionBanner(LibraryModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_panel(new BannerUi::RoundedPanel(QColor(), this)), m_symbol(new QLabel(m_panel)),
      m_message(BannerUi::label(QString(), m_panel, BannerUi::Role::caption)), m_dismiss(BannerUi::borderlessButton(QStringLiteral("Dismiss"), m_panel, false)),
      m_viewChange(BannerUi::borderlessButton(QStringLiteral("View change\u2026"), m_panel, true))
{
    setObjectName(QStringLiteral("metadataPatchActionBanner"));
    m_message->setObjectName(QStringLiteral("metadataActionStatus"));
    BannerUi::makeSelectable(m_message);
    m_dismiss->setObjectName(QStringLiteral("metadataActionDismiss"));
    m_viewChange->setObjectName(QStringLiteral("metadataActionViewChange"));
    BannerUi::setTextColor(m_dismiss, BannerUi::toneColor(this, BannerUi::Tone::secondary));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // The symbol, the message and the buttons share the caption font, so top alignment keeps them
    // on one baseline; the message wraps to its full height and is never cut.
    auto* row = new QHBoxLayout(m_panel);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_message, 1, Qt::AlignTop);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    row->addWidget(m_viewChange, 0, Qt::AlignTop);

    // Clears the error alone; a status message still set in the model then takes its place.
    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_model.setMetadataPatchApplyLastErrorMessage(std::nullopt); });
    connect(m_viewChange, &QPushButton::clicked, this, [this] {
        // Read at the click, so the batch opened is the one acknowledged now, not the one at the
        // last refresh.
        if (const auto& acknowledgment = m_model.metadataPatchApplyAcknowledgment())
            m_model.openMetadataPatchHistoryWindowIfPossible(acknowledgment->batchId);
    });
    for (auto signal : {&LibraryModel::metadataPatchApplyLastErrorMessageChanged, &LibraryModel::metadataLastActionMessageChanged,
                        &LibraryModel::metadataPatchApplyAcknowledgmentChanged})
        connect(&model, signal, this, [this] { refresh(); });
    refresh();
}

// An error outranks a status: with both set, the error shows with Dismiss, and View change stays
// hidden even if a batch is acknowledged.
void MetadataPatchActionBanner::refresh()
{
    // An empty message counts as none.
    const QString error = m_model.metadataPatchApplyLastErrorMessage().value_or(QString());
    const QString status = m_model.metadataLastActionMessage().value_or(QString());
    const bool acknowledged = m_model.metadataPatchApplyAcknowledgment().has_value();
    QColor tint;
    if (!error.isEmpty()) {
        m_kind = Kind::error;
        m_symbolName = QStringLiteral("exclamationmark.triangle");
        m_message->setText(error);
        tint = BannerUi::orange;
    } else if (!status.isEmpty()) {
        m_kind = Kind::status;
        m_symbolName = acknowledged ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("checkmark.circle");
        m_message->setText(status);
        tint = BannerUi::toneColor(this, BannerUi::Tone::secondary);
    } else {
        m_kind = Kind::none;
        m_symbolName.clear();
        m_message->clear();
    }
    // A banner without a parent is a window: its caller shows it.
    if (parentWidget() || m_kind == Kind::none)
        setVisible(m_kind != Kind::none);
    // No tint was chosen for this kind, so the colouring below must not run.
    if (m_kind == Kind::none)
        return;
    m_panel->setFill(BannerUi::quaternaryFill(this, 0.35));
    // Orange text is darkened a little to stay readable on the light fill.
    BannerUi::setTextColor(m_message, m_kind == Kind::error ? tint.darker(115) : tint);
    const int side = m_message->fontMetrics().height();
    const QPixmap pixmap = ThemeAssets::symbolPixmap(m_symbolName, side, tint, devicePixelRatioF());
    m_symbol->setPixmap(pixmap);
    m_symbol->setFixedSize(side, side);
    // Without a pixmap the label is hidden, so the row keeps no empty square for it.
    m_symbol->setVisible(!pixmap.isNull());
    m_dismiss->setVisible(m_kind == Kind::error);
    m_viewChange->setVisible(m_kind == Kind::status && acknowledged);
}

void MetadataPatchActionBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // refresh() does not colour this button, so it is done here as in the constructor.
        BannerUi::setTextColor(m_dismiss, BannerUi::toneColor(this, BannerUi::Tone::secondary));
        refresh();
    }
}

} // namespace kavro
