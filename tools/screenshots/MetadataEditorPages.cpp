#include "MetadataEditorPages.h"

#include "PageSettle.h"

#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "StageGround.h"
#include "WidgetAudit.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <algorithm>
#include <QBuffer>
#include <QEvent>
#include <QPointer>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>

namespace kavro {

namespace {

// A cover the user might pick: a warm gradient with a ring, as a JPEG of 512 by 512.
QByteArray chosenCover()
{
    QImage image(512, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 512, 512);
    gradient.setColorAt(0, QColor(0xF2, 0x8C, 0x28));
    gradient.setColorAt(1, QColor(0x6A, 0x1B, 0x9A));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 18));
    painter.drawEllipse(QPointF(256, 256), 150, 150);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

// A managed copy of the second track, made from the first by a re-encoding import.
void plantLineage(LibraryModel& model, const Track& copy, const Track& original)
{
    model.db()->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("UPDATE tracks SET origin_track_id = ?, import_encoding_profile_json = ? WHERE id = ?"), original.id,
               QStringLiteral(R"({"reencoded":true,"encoder":{"format":"aac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0}})"),
               copy.id);
    });
}

} // namespace

namespace {

// 580 x 640 in the middle of its window, 10 below centre, shrunk to fit a smaller one.
void placeSheet(QWidget* sheet)
{
    const QSize room = sheet->parentWidget()->size();
    sheet->resize(std::min(580, room.width() - 40), std::min(640, room.height() - 20));
    sheet->move((room.width() - sheet->width()) / 2, std::max(0, std::min((room.height() - sheet->height()) / 2 + 10, room.height() - sheet->height())));
}

struct SheetPlacement final : QObject {
    QPointer<QWidget> sheet;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && sheet && sheet->parentWidget() == watched)
            placeSheet(sheet);
        return false;
    }
};

} // namespace

QWidget* showMetadataEditor(KavroApp& app, MetadataEditorShot shot)
{
    LibraryModel& model = app.library();
    model.setMetadataEditorSession(std::nullopt);
    model.selectSection(shot == MetadataEditorShot::album ? LibraryNavigation::Section::albums : LibraryNavigation::Section::songs, true);
    shots::settle(400);
    const std::shared_ptr<LibraryRepository> repository = model.repository();
    if (!repository || model.albums().size() < 3)
        return app.mainWindow();
    // The lineage shot links two tracks of its own album, which the library then lists as one song.
    // From there on, the first album of two tracks or more (a library of untagged files has singles).
    qsizetype index = shot == MetadataEditorShot::file ? 1 : 2;
    while (index + 1 < model.albums().size()
           && repository->tracksForAlbumArtist(ArtworkKey::from(model.albums().at(index))).size() < 2)
        ++index;
    const AlbumSummary album = model.albums().at(index);
    // Once linked, the album lists the copy no more: the surface made again edits the same two.
    static QList<Track> linked;
    const QList<Track> tracks = shot == MetadataEditorShot::file && !linked.isEmpty()
                                    ? linked
                                    : repository->tracksForAlbumArtist(ArtworkKey::from(album));
    if (tracks.size() < 2)
        return app.mainWindow();
    if (shot == MetadataEditorShot::file && linked.isEmpty()) {
        plantLineage(model, tracks.at(1), tracks.at(0));
        linked = tracks;
    }
    if (shot == MetadataEditorShot::album)
        model.presentMetadataEditor(album, tracks);
    else
        model.presentMetadataEditor(tracks.at(shot == MetadataEditorShot::file ? 1 : 0), tracks);
    auto* root = app.mainWindow()->findChild<RootView*>();
    TrackMetadataEditorView* sheet = root ? root->metadataEditorSheet() : nullptr;
    if (!sheet)
        return app.mainWindow();
    // As the app opened it: the theme's card, not a window in the window manager's frame.
    WidgetAudit::checkDialogWindow(sheet);
    // Drawn as the sheet it is: inside the window, framed.
    sheet->setParent(app.mainWindow(), Qt::Widget);
    shots::followAsSheet(sheet, app.theme(), QStringLiteral("#TrackMetadataEditorSheet { border: 1px solid palette(mid); }"));
    sheet->setAutoFillBackground(true);
    placeSheet(sheet);
    // The shot is walked again at the smallest window: the sheet stays inside it as in the app.
    static SheetPlacement placement;
    app.mainWindow()->removeEventFilter(&placement);
    placement.sheet = sheet;
    app.mainWindow()->installEventFilter(&placement);
    sheet->show();
    sheet->raise();
    TrackMetadataEditorController& editor = sheet->controller();
    switch (shot) {
    case MetadataEditorShot::tags: {
        std::optional<TrackMetadataEditorDraft> draft = editor.currentDraft();
        if (draft) {
            draft->title += QStringLiteral(" (Remastered)");
            editor.setCurrentDraft(*draft);
        }
        break;
    }
    case MetadataEditorShot::credits: editor.setFieldSection(MetadataEditorFieldSection::credits); break;
    case MetadataEditorShot::details: editor.setFieldSection(MetadataEditorFieldSection::details); break;
    case MetadataEditorShot::analysis: editor.setFieldSection(MetadataEditorFieldSection::analysis); break;
    case MetadataEditorShot::file: editor.setFieldSection(MetadataEditorFieldSection::file); break;
    case MetadataEditorShot::options: editor.setFieldSection(MetadataEditorFieldSection::options); break;
    case MetadataEditorShot::suggestions:
        if (QLineEdit* artist = sheet->field(QStringLiteral("Artist"))) {
            const QString prefix = album.artist.left(2);
            artist->setFocus();
            artist->setText(prefix);
            Q_EMIT artist->textEdited(prefix);
            shots::settleWhen([sheet] { return sheet->suggestionCoordinator().isShowing(); }, 3000, 200);
        }
        break;
    case MetadataEditorShot::album: editor.setCurrentArtworkEdit(MetadataEditorArtworkEdit::replace(chosenCover())); break;
    }
    shots::settle(400);
    return app.mainWindow();
}

} // namespace kavro
