#include "LibraryCore/Tags/FileMetadataItemSource.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <QDate>
#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/privateframe.h>
#include <taglib/speexfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/TagReadingError.h"

namespace kavro {

namespace {

namespace Keys = MetadataCommonKeys;

QString toQString(const TagLib::String& text)
{
    return QString::fromStdWString(text.toWString());
}

QByteArray toQByteArray(const TagLib::ByteVector& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Dates written as ISO 8601 ("2004-05-17", "2004-05-17T10:00:00Z"); a bare year is no date.
std::optional<QDateTime> isoDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0), Qt::UTC);
        return std::nullopt;
    }
    if (trimmed.size() < 10)
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    if (moment.timeSpec() == Qt::LocalTime)
        moment.setTimeSpec(Qt::UTC); // tags carry no zone: read the wall time as UTC
    return moment.toUTC();
}

// Values kept in TagLib's own (shared, immutable) form and converted when asked for.
class TagLibItemValues final : public MetadataItemValues {
public:
    std::optional<TagLib::StringList> strings;
    QString separator;
    std::optional<TagLib::ByteVector> data;
    std::optional<double> number;
    bool carriesDate = false;

    std::optional<QString> loadStringValue() const override
    {
        if (!strings || strings->isEmpty())
            return std::nullopt;
        QStringList parts;
        for (const TagLib::String& part : *strings)
            parts.append(toQString(part));
        return parts.join(separator);
    }
    std::optional<double> loadNumberValue() const override { return number; }
    std::optional<QDateTime> loadDateValue() const override
    {
        if (!carriesDate)
            return std::nullopt;
        const std::optional<QString> text = loadStringValue();
        return text ? isoDate(*text) : std::nullopt;
    }
    std::optional<QByteArray> loadDataValue() const override
    {
        return data ? std::optional<QByteArray>(toQByteArray(*data)) : std::nullopt;
    }
};

// Several values of one field (ID3v2.4 lists, MP4 string lists) read as one text; ";" is what
// the list rules split at.
constexpr QStringView kValueSeparator = u"; ";

MetadataItem makeItem(QStringView keySpace, const QString& key, std::shared_ptr<const MetadataItemValues> values)
{
    MetadataItem item;
    item.identifier = Keys::identifier(keySpace, key);
    item.keySpace = keySpace.toString();
    item.commonKey = Keys::commonKeyFor(keySpace, key);
    item.values = std::move(values);
    return item;
}

std::shared_ptr<TagLibItemValues> textValues(const TagLib::StringList& strings, QStringView separator = kValueSeparator)
{
    auto values = std::make_shared<TagLibItemValues>();
    values->strings = strings;
    values->separator = separator.toString();
    return values;
}

std::shared_ptr<TagLibItemValues> dataValues(const TagLib::ByteVector& data)
{
    auto values = std::make_shared<TagLibItemValues>();
    values->data = data;
    return values;
}

// ID3v1 genre numbers ("17", or "(17)" already split by TagLib) become their names.
TagLib::StringList genreNames(const TagLib::StringList& fields)
{
    TagLib::StringList names;
    for (const TagLib::String& field : fields) {
        bool isNumber = false;
        const int number = QString::fromStdWString(field.toWString()).toInt(&isNumber);
        const TagLib::String name = isNumber ? TagLib::ID3v1::genre(number) : field;
        const TagLib::String chosen = name.isEmpty() ? field : name;
        if (!names.contains(chosen))
            names.append(chosen);
    }
    return names;
}

bool isId3DateFrame(const QString& frameId)
{
    return frameId == u"TDRC" || frameId == u"TYER" || frameId == u"TDOR" || frameId == u"TDRL"
        || frameId == u"TDEN" || frameId == u"TDTG";
}

void appendId3Items(const TagLib::ID3v2::Tag& tag, QList<MetadataItem>& items)
{
    using namespace TagLib::ID3v2;
    for (Frame* frame : tag.frameList()) {
        const QString frameId = QString::fromLatin1(frame->frameID().data(), qsizetype(frame->frameID().size()));
        QString key = frameId;
        std::shared_ptr<TagLibItemValues> values;
        if (auto* user = dynamic_cast<UserTextIdentificationFrame*>(frame)) {
            key = QStringLiteral("TXXX:") + toQString(user->description());
            TagLib::StringList fields = user->fieldList();
            if (!fields.isEmpty())
                fields.erase(fields.begin()); // the description
            values = textValues(fields);
        } else if (auto* text = dynamic_cast<TextIdentificationFrame*>(frame)) {
            if (frameId == u"TIPL" || frameId == u"TMCL" || frameId == u"IPLS")
                values = textValues(text->fieldList(), QStringView(u"\u0000", 1)); // role, name, role, name ...
            else if (frameId == u"TCON")
                values = textValues(genreNames(text->fieldList()));
            else
                values = textValues(text->fieldList());
            values->carriesDate = isId3DateFrame(frameId);
        } else if (auto* picture = dynamic_cast<AttachedPictureFrame*>(frame)) {
            values = dataValues(picture->picture());
        } else if (auto* comment = dynamic_cast<CommentsFrame*>(frame)) {
            values = textValues(TagLib::StringList(comment->text()));
        } else if (auto* lyrics = dynamic_cast<UnsynchronizedLyricsFrame*>(frame)) {
            values = textValues(TagLib::StringList(lyrics->text()));
        } else if (auto* link = dynamic_cast<UrlLinkFrame*>(frame)) {
            values = textValues(TagLib::StringList(link->url()));
        } else if (auto* priv = dynamic_cast<PrivateFrame*>(frame)) {
            values = dataValues(priv->data());
        } else if (auto* object = dynamic_cast<GeneralEncapsulatedObjectFrame*>(frame)) {
            values = dataValues(object->object());
        } else if (auto* ufid = dynamic_cast<UniqueFileIdentifierFrame*>(frame)) {
            values = dataValues(ufid->identifier());
        } else if (auto* unknown = dynamic_cast<UnknownFrame*>(frame)) {
            values = dataValues(unknown->data());
        } else {
            const TagLib::String shown = frame->toString();
            values = shown.isEmpty() ? std::make_shared<TagLibItemValues>() : textValues(TagLib::StringList(shown));
        }
        items.append(makeItem(Keys::kKeySpaceId3, key, std::move(values)));
    }
}

// MP4 items keep no type tag in TagLib, so the kind is told by the atom.
void appendMp4Items(const TagLib::MP4::Tag& tag, QList<MetadataItem>& items)
{
    const TagLib::MP4::ItemMap map = tag.itemMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = toQString(it->first);
        const TagLib::MP4::Item& atom = it->second;
        if (key == u"covr") {
            for (const TagLib::MP4::CoverArt& cover : atom.toCoverArtList())
                items.append(makeItem(Keys::kKeySpaceITunes, key, dataValues(cover.data())));
            continue;
        }
        std::shared_ptr<TagLibItemValues> values;
        if (key == u"trkn" || key == u"disk") {
            const TagLib::MP4::Item::IntPair pair = atom.toIntPair();
            QString text = QString::number(pair.first);
            if (pair.second > 0)
                text += u'/' + QString::number(pair.second);
            values = textValues(TagLib::StringList(TagLib::String(text.toStdWString())));
            values->number = pair.first;
        } else if (!atom.toStringList().isEmpty()) {
            values = textValues(atom.toStringList());
            values->carriesDate = key == u"\u00A9day";
        } else if (!atom.toByteVectorList().isEmpty()) {
            values = dataValues(atom.toByteVectorList().front());
        } else {
            // TagLib keeps the numeric kinds in one union, so read the one the atom is parsed as.
            values = std::make_shared<TagLibItemValues>();
            const auto isOneOf = [&key](std::initializer_list<QStringView> names) {
                return std::find(names.begin(), names.end(), key) != names.end();
            };
            if (isOneOf({u"cpil", u"pgap", u"pcst", u"hdvd", u"shwm"}))
                values->number = atom.toBool() ? 1 : 0;
            else if (isOneOf({u"tmpo", u"\u00A9mvi", u"\u00A9mvc"}))
                values->number = atom.toInt();
            else if (isOneOf({u"tvsn", u"tves", u"cnID", u"sfID", u"atID", u"geID", u"cmID"}))
                values->number = double(atom.toUInt());
            else if (key == u"plID")
                values->number = double(atom.toLongLong());
            else if (isOneOf({u"stik", u"rtng", u"akID"}))
                values->number = atom.toByte();
        }
        items.append(makeItem(Keys::kKeySpaceITunes, key, std::move(values)));
    }
}

void appendFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, QList<MetadataItem>& items)
{
    for (const TagLib::FLAC::Picture* picture : pictures)
        items.append(makeItem(Keys::kKeySpaceXiph, QStringLiteral("METADATA_BLOCK_PICTURE"), dataValues(picture->data())));
}

void appendXiphItems(TagLib::Ogg::XiphComment& comment, QList<MetadataItem>& items)
{
    const TagLib::Ogg::FieldListMap fields = comment.fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString key = toQString(it->first);
        const bool carriesDate = Keys::commonKeyFor(Keys::kKeySpaceXiph, key) == Keys::kCreationDate;
        for (const TagLib::String& value : it->second) {
            auto values = textValues(TagLib::StringList(value));
            values->carriesDate = carriesDate;
            items.append(makeItem(Keys::kKeySpaceXiph, key, std::move(values)));
        }
    }
    appendFlacPictures(comment.pictureList(), items);
}

void appendInfoItems(const TagLib::RIFF::Info::Tag& tag, QList<MetadataItem>& items)
{
    const TagLib::RIFF::Info::FieldListMap fields = tag.fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString key = QString::fromLatin1(it->first.data(), qsizetype(it->first.size()));
        auto values = textValues(TagLib::StringList(it->second));
        values->carriesDate = key == u"ICRD";
        items.append(makeItem(Keys::kKeySpaceRiff, key, std::move(values)));
    }
}

// The items of the tag formats TagLib reads for this file, or none when TagLib does not cover
// the container (then libavformat reads the tags).
std::optional<QList<MetadataItem>> readTagLibItems(TagLib::File* file)
{
    QList<MetadataItem> items;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        if (mpeg->hasID3v2Tag())
            appendId3Items(*mpeg->ID3v2Tag(), items);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (mp4->hasMP4Tag())
            appendMp4Items(*mp4->tag(), items);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        if (flac->hasXiphComment())
            appendXiphItems(*flac->xiphComment(), items);
        appendFlacPictures(flac->pictureList(), items);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        if (wav->hasID3v2Tag())
            appendId3Items(*wav->ID3v2Tag(), items);
        if (wav->hasInfoTag())
            appendInfoItems(*wav->InfoTag(), items);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        if (aiff->hasID3v2Tag())
            appendId3Items(*aiff->tag(), items);
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        appendXiphItems(*vorbis->tag(), items);
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        appendXiphItems(*opus->tag(), items);
    } else if (auto* speex = dynamic_cast<TagLib::Ogg::Speex::File*>(file)) {
        appendXiphItems(*speex->tag(), items);
    } else if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file)) {
        if (oggFlac->hasXiphComment())
            appendXiphItems(*oggFlac->tag(), items);
    } else {
        return std::nullopt;
    }
    return items;
}

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextCloser>;

QString avErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

class FileMetadataAsset final : public MetadataAsset {
public:
    explicit FileMetadataAsset(QString path) : m_path(std::move(path)) {}

    double loadDuration() override
    {
        // TagLib reads the length from the headers it parses anyway; libavformat's stream probe
        // (which decodes frames) is left for the formats and files TagLib cannot measure.
        if (TagLib::File* file = tagLibFile()) {
            if (const TagLib::AudioProperties* properties = file->audioProperties()) {
                if (properties->lengthInMilliseconds() > 0)
                    return properties->lengthInMilliseconds() / 1000.0;
            }
        }
        AVFormatContext& context = openedContext(TagReadingError::Kind::DurationUnavailable);
        if (context.duration != AV_NOPTS_VALUE && context.duration >= 0)
            return double(context.duration) / AV_TIME_BASE;
        const AVStream* stream = context.streams[m_audioStream];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            return double(stream->duration) * av_q2d(stream->time_base);
        return std::numeric_limits<double>::quiet_NaN();
    }

    QList<MetadataItem> loadMetadata() override
    {
        if (!m_items) {
            std::optional<QList<MetadataItem>> tagLibItems;
            if (TagLib::File* file = tagLibFile())
                tagLibItems = readTagLibItems(file);
            if (tagLibItems)
                m_items = std::move(*tagLibItems);
            else
                m_items = readFormatItems(openedContext(TagReadingError::Kind::MetadataUnavailable));
        }
        return *m_items;
    }

private:
    // The file as TagLib reads it, opened once; null when TagLib does not know the format or cannot parse it.
    TagLib::File* tagLibFile()
    {
        if (!m_tagLibRef) {
            const QByteArray encodedPath = QFile::encodeName(m_path);
            m_tagLibRef = std::make_unique<TagLib::FileRef>(encodedPath.constData(), true, TagLib::AudioProperties::Fast);
        }
        return m_tagLibRef->isNull() ? nullptr : m_tagLibRef->file();
    }

    // Opens the file once; a file libavformat cannot open, or one without an audio stream
    // (a text file read as ANSI art, a lone image), is no media file.
    AVFormatContext& openedContext(TagReadingError::Kind failureKind)
    {
        if (!m_context && !m_openFailure) {
            AVFormatContext* raw = nullptr;
            const int opened = avformat_open_input(&raw, QFile::encodeName(m_path).constData(), nullptr, nullptr);
            if (opened < 0) {
                m_openFailure = QStringLiteral("Cannot open the file as media: %1").arg(avErrorText(opened));
            } else {
                FormatContextPointer context(raw);
                const int probed = avformat_find_stream_info(context.get(), nullptr);
                const int audio = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
                if (probed < 0)
                    m_openFailure = QStringLiteral("Cannot read the media streams: %1").arg(avErrorText(probed));
                else if (audio < 0)
                    m_openFailure = QStringLiteral("The file holds no audio stream.");
                else {
                    m_audioStream = audio;
                    m_context = std::move(context);
                }
            }
        }
        if (!m_context)
            throw TagReadingError(failureKind, *m_openFailure);
        return *m_context;
    }

    static QList<MetadataItem> readFormatItems(const AVFormatContext& context)
    {
        const QStringView keySpace = qstrcmp(context.iformat->name, "caf") == 0 ? Keys::kKeySpaceCaf : Keys::kKeySpaceLavf;
        QList<MetadataItem> items;
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(context.metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            auto values = std::make_shared<StoredMetadataItemValues>();
            values->stringValue = QString::fromUtf8(entry->value);
            const QString key = QString::fromUtf8(entry->key);
            if (Keys::commonKeyFor(keySpace, key) == Keys::kCreationDate)
                values->dateValue = isoDate(*values->stringValue);
            items.append(makeItem(keySpace, key, std::move(values)));
        }
        for (unsigned i = 0; i < context.nb_streams; ++i) {
            const AVStream* stream = context.streams[i];
            if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0)
                continue;
            auto values = std::make_shared<StoredMetadataItemValues>();
            values->dataValue = QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
            items.append(makeItem(keySpace, QStringLiteral("attached_pic"), std::move(values)));
        }
        return items;
    }

    QString m_path;
    std::unique_ptr<TagLib::FileRef> m_tagLibRef;
    FormatContextPointer m_context;
    int m_audioStream = -1;
    std::optional<QString> m_openFailure;
    std::optional<QList<MetadataItem>> m_items;
};

} // namespace

std::unique_ptr<MetadataAsset> FileMetadataItemSource::openAsset(const QString& filePath) const
{
    // libavformat's warnings about odd but readable files would flood standard error during a scan.
    static std::once_flag quietLibav;
    std::call_once(quietLibav, [] { av_log_set_level(AV_LOG_ERROR); });
    return std::make_unique<FileMetadataAsset>(filePath);
}

} // namespace kavro
