// The user's own artist and genre pictures: the picker, the file and drop imports, removal and the
// two revisions views watch. Decoding and encoding run on the custom-art worker (one thread, so
// imports land in the order they were asked for); storing and the revision bump happen back here.
#include "KavroApp/Model/CustomArtImageEncoding.h"
#include "KavroApp/Model/GenreCustomArtStore.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/ModelFileDialogs.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <algorithm>
#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QPromise>
#include <QUrl>

namespace kavro {

struct LibraryModel::CustomArtTarget {
    bool isGenre = false;
    QString name;
    std::optional<qint64> browseArtistId;
};

namespace {

const QString kUnreadableImageMessage = QStringLiteral("Could not read that image.");
const QString kRemotePictureMessage =
    QStringLiteral("That picture is on the web. Save it to this computer first, then drop the file.");

std::optional<QString> chooseImageFileWithDialog()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Choose an Image"), {}, ModelFileDialogs::imageNameFilter());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    ModelFileDialogs::dress(&dialog);
    return ModelFileDialogs::chosenPath(dialog);
}

// What a drop offers, taken on the main thread (the mime data lives only as long as the drop).
struct DroppedPicture {
    QImage image;
    QByteArray imageBytes; // undecoded picture data, read on the worker
    QString localFile;
    bool hasRemoteLink = false; // a link to a picture elsewhere, which is never fetched
    bool isEmpty() const { return image.isNull() && imageBytes.isEmpty() && localFile.isEmpty(); }
};

DroppedPicture droppedPicture(const QMimeData& drop)
{
    DroppedPicture picture;
    // Picture data from another app is outside input: its bytes go to our own reader on the worker,
    // with its allocation limit, rather than through the platform's conversion here.
    for (const QString& format : drop.formats()) {
        if (format.startsWith(u"image/")) {
            picture.imageBytes = drop.data(format);
            if (!picture.imageBytes.isEmpty())
                break;
        }
    }
    if (picture.imageBytes.isEmpty() && drop.hasImage()) {
        const QVariant data = drop.imageData();
        if (data.typeId() == QMetaType::QByteArray)
            picture.imageBytes = data.toByteArray();
        else if (data.typeId() == QMetaType::QPixmap)
            picture.image = qvariant_cast<QPixmap>(data).toImage();
        else
            picture.image = qvariant_cast<QImage>(data);
    }
    if (drop.hasUrls()) {
        for (const QUrl& url : drop.urls()) {
            if (!url.isLocalFile()) {
                picture.hasRemoteLink = true;
            } else if (picture.localFile.isEmpty()) {
                picture.localFile = url.toLocalFile();
            }
        }
    }
    return picture;
}

// The image first; when it gives nothing, the file.
std::optional<QByteArray> encodeDroppedPicture(const DroppedPicture& picture)
{
    using namespace CustomArtImageEncoding;
    QImage image = picture.image;
    if (image.isNull() && !picture.imageBytes.isEmpty())
        image = decode(picture.imageBytes);
    if (auto jpeg = jpegData(image, kMaxDimension, kQuality))
        return jpeg;
    if (picture.localFile.isEmpty())
        return std::nullopt;
    return jpegData(decodeFile(picture.localFile), kMaxDimension, kQuality);
}

} // namespace

void LibraryModel::setImageFilePicker(ImageFilePicker picker)
{
    m_imageFilePicker = std::move(picker);
}

bool LibraryModel::canImportCustomArtDrop(const QMimeData& drop)
{
    // Asked on every drag move: looks at the formats only, decoding nothing.
    if (drop.hasImage())
        return true;
    const QStringList formats = drop.formats();
    if (std::any_of(formats.begin(), formats.end(), [](const QString& format) { return format.startsWith(u"image/"); }))
        return true;
    const QList<QUrl> urls = drop.hasUrls() ? drop.urls() : QList<QUrl>();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QFuture<void> LibraryModel::importCustomArt(const CustomArtTarget& target, std::function<std::optional<QByteArray>()> encode)
{
    const QPointer<LibraryModel> self(this);
    return runOnPoolThenLand(m_customArtPool, mainThreadContext(), std::move(encode),
        [self, target](const std::optional<QByteArray>& jpeg) {
            if (!self)
                return;
            if (!jpeg) {
                self->setLastError(kUnreadableImageMessage);
                return;
            }
            try {
                if (target.isGenre) {
                    GenreCustomArtStore::save(*jpeg, target.name);
                    self->setGenreCustomArtRevision(self->genreCustomArtRevision() + 1);
                } else {
                    ArtistCustomArtStore::save(*jpeg, target.name, target.browseArtistId);
                    self->setArtistCustomArtRevision(self->artistCustomArtRevision() + 1);
                }
            } catch (const std::exception& error) {
                self->setLastError(LibraryErrorDescription::userMessage(error));
            }
        });
}

QFuture<void> LibraryModel::importArtistCustomArt(const QString& filePath, const QString& artistName,
                                                  std::optional<qint64> browseArtistId)
{
    return importCustomArt({false, artistName, browseArtistId}, [filePath] {
        using namespace CustomArtImageEncoding;
        return ArtistCustomArtStore::jpegData(decodeFile(filePath), kMaxDimension, kQuality);
    });
}

QFuture<void> LibraryModel::importArtistCustomArt(const QMimeData& drop, const QString& artistName,
                                                  std::optional<qint64> browseArtistId)
{
    const DroppedPicture picture = droppedPicture(drop);
    if (picture.isEmpty())
        return QtFuture::makeReadyFuture();
    return importCustomArt({false, artistName, browseArtistId}, [picture] { return encodeDroppedPicture(picture); });
}

QFuture<void> LibraryModel::importGenreCustomArt(const QString& filePath, const QString& genreName)
{
    return importCustomArt({true, genreName, std::nullopt}, [filePath] {
        using namespace CustomArtImageEncoding;
        return GenreCustomArtStore::jpegData(decodeFile(filePath), kMaxDimension, kQuality);
    });
}

QFuture<void> LibraryModel::importGenreCustomArt(const QMimeData& drop, const QString& genreName)
{
    const DroppedPicture picture = droppedPicture(drop);
    if (picture.isEmpty()) {
        // A link alone (a picture dragged out of a web page) would need a download: say so.
        if (picture.hasRemoteLink)
            setLastError(kRemotePictureMessage);
        return QtFuture::makeReadyFuture();
    }
    return importCustomArt({true, genreName, std::nullopt}, [picture] { return encodeDroppedPicture(picture); });
}

bool LibraryModel::hasCustomArtistArt(const QString& artistName, std::optional<qint64> browseArtistId) const
{
    return ArtistCustomArtStore::loadData(artistName, browseArtistId).has_value();
}

void LibraryModel::pickArtistCustomArt(const QString& artistName, std::optional<qint64> browseArtistId)
{
    const std::optional<QString> file = m_imageFilePicker ? m_imageFilePicker() : chooseImageFileWithDialog();
    if (file)
        importArtistCustomArt(*file, artistName, browseArtistId);
}

void LibraryModel::pickGenreCustomArt(const QString& genreName)
{
    const std::optional<QString> file = m_imageFilePicker ? m_imageFilePicker() : chooseImageFileWithDialog();
    if (file)
        importGenreCustomArt(*file, genreName);
}

void LibraryModel::clearCustomArtistArt(const QString& artistName, std::optional<qint64> browseArtistId)
{
    try {
        // With an id the name's older picture goes too, so it cannot come back as the fallback.
        ArtistCustomArtStore::removeAll(artistName, browseArtistId);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    setArtistCustomArtRevision(artistCustomArtRevision() + 1);
}

QFuture<std::optional<QByteArray>> LibraryModel::metadataEditorJPEG(const QMimeData& drop)
{
    const DroppedPicture picture = droppedPicture(drop);
    if (picture.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return runOnPool(m_customArtPool, [picture] { return encodeDroppedPicture(picture); });
}

void LibraryModel::clearCustomGenreArt(const QString& genreName)
{
    try {
        GenreCustomArtStore::remove(genreName);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    setGenreCustomArtRevision(genreCustomArtRevision() + 1);
}

} // namespace kavro
