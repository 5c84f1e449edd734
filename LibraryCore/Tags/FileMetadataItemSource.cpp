#include "LibraryCore/Tags/FileMetadataItemSource.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include <QSet>
#include <sys/stat.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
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
#include <libavutil/mem.h>
}

#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/ReadOnlyTagStream.h"
#include "LibraryCore/Tags/TagReadingError.h"

namespace kavro {

namespace {

namespace Keys = MetadataCommonKeys;

QString toQString(const TagLib::String& text)
{
    // Straight from TagLib's own characters: toWString() would copy them first.
    return QString::fromWCharArray(text.toCWString(), qsizetype(text.size()));
}

// A QString over a literal's own characters (the key spaces, the separators): a scan makes one
// per tag item, and none of them needs a copy.
QString literalText(QStringView literal)
{
    return QString::fromRawData(literal.data(), literal.size());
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
        if (strings->size() == 1)
            return toQString(strings->front());
        QStringList parts;
        parts.reserve(qsizetype(strings->size()));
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
    bool useDataValue(const std::function<void(const QByteArray&)>& use) const override
    {
        if (!data)
            return false;
        // TagLib's bytes are shared and never written through a const vector: valid for the call.
        use(QByteArray::fromRawData(data->data(), qsizetype(data->size())));
        return true;
    }
};

// Several values of one field (ID3v2.4 lists, MP4 string lists) read as one text; ";" is what
// the list rules split at.
constexpr QStringView kValueSeparator = u"; ";

MetadataItem makeItem(QStringView keySpace, const QString& key, std::shared_ptr<const MetadataItemValues> values)
{
    MetadataItem item;
    item.identifier = Keys::identifier(keySpace, key);
    item.keySpace = literalText(keySpace);
    item.commonKey = Keys::commonKeyFor(keySpace, key);
    item.values = std::move(values);
    return item;
}

std::shared_ptr<TagLibItemValues> textValues(const TagLib::StringList& strings, QStringView separator = kValueSeparator)
{
    auto values = std::make_shared<TagLibItemValues>();
    values->strings = strings;
    values->separator = literalText(separator);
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
            // A comment under a description is another program's field (iTunSMPB, iTunNORM), not the user's comment.
            if (!comment->description().isEmpty())
                key = QStringLiteral("COMM:") + toQString(comment->description());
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

// One atom's place in the file, as TagLib's atom tree reads it.
struct Mp4AtomPlace {
    long offset = 0;
    long length = 0; // 0: the header is not one TagLib takes, and its parse ends here
    char name[4] = {};

    bool is(const char (&wanted)[5]) const { return std::memcmp(name, wanted, 4) == 0; }
};

// The atom whose header starts at the file's position, by TagLib's own rules for a header (a
// length of 0 runs to the end of the file, 1 takes a 64-bit length, one past the end is invalid).
Mp4AtomPlace readMp4AtomPlace(TagLib::MP4::File& file)
{
    Mp4AtomPlace place;
    place.offset = file.tell();
    const TagLib::ByteVector header = file.readBlock(8);
    if (header.size() != 8)
        return place;
    long length = long(header.toUInt());
    if (length == 0) {
        length = file.length() - place.offset;
    } else if (length == 1) {
        const long long wide = file.readBlock(8).toLongLong();
        if (wide > std::numeric_limits<long>::max())
            return place;
        length = long(wide);
    }
    if (length < 8 || length > file.length() - place.offset)
        return place;
    place.length = length;
    std::memcpy(place.name, header.data() + 4, 4);
    return place;
}

// The first child of the container atom called `name`, or nothing. `meta` may or may not carry the
// four bytes of a full atom's version and flags before its children: told by what follows, as TagLib
// tells it.
std::optional<Mp4AtomPlace> findMp4Child(TagLib::MP4::File& file, const Mp4AtomPlace& parent, const char (&name)[5])
{
    long start = parent.offset + 8;
    if (parent.is("meta")) {
        file.seek(start);
        static constexpr const char* kFirstChildren[] = {"hdlr", "ilst", "mhdr", "ctry", "lang"};
        const TagLib::ByteVector next = file.readBlock(8);
        const bool fullAtom = next.size() < 8 || std::none_of(std::begin(kFirstChildren), std::end(kFirstChildren), [&](const char* child) {
                                  return std::memcmp(next.data() + 4, child, 4) == 0;
                              });
        if (fullAtom)
            start += 4;
    }
    for (long at = start; at < parent.offset + parent.length;) {
        file.seek(at);
        const Mp4AtomPlace child = readMp4AtomPlace(file);
        if (child.length == 0)
            return std::nullopt;
        if (child.is(name))
            return child;
        at = child.offset + child.length;
    }
    return std::nullopt;
}

// The keys of the file's ilst atoms in the order the file holds them, named as TagLib's item map
// names them ("©nam", "----:com.apple.iTunes:LABEL"). TagLib's map is sorted by key, which would
// put every freeform atom (MusicBrainz ids among them) before "©ART". Only the atoms on the way
// to ilst are read: a whole second atom tree cost more than TagLib's own read of the file. Where
// the way differs from TagLib's (a damaged file), its map has no items to put in order.
QList<TagLib::String> mp4KeysInFileOrder(TagLib::MP4::File& file)
{
    // A freeform atom starts with its "mean" and "name" atoms; more than this is no name.
    constexpr unsigned long kFreeformHeadBytes = 4096;
    QList<TagLib::String> keys;
    std::optional<Mp4AtomPlace> moov;
    for (long at = 0; at + 8 <= file.length();) {
        file.seek(at);
        const Mp4AtomPlace atom = readMp4AtomPlace(file);
        if (atom.length == 0)
            break;
        if (atom.is("moov")) {
            moov = atom;
            break;
        }
        at = atom.offset + atom.length;
    }
    std::optional<Mp4AtomPlace> ilst;
    if (moov) {
        if (const std::optional<Mp4AtomPlace> udta = findMp4Child(file, *moov, "udta")) {
            if (const std::optional<Mp4AtomPlace> meta = findMp4Child(file, *udta, "meta"))
                ilst = findMp4Child(file, *meta, "ilst");
        }
    }
    if (!ilst)
        return keys;
    for (long at = ilst->offset + 8; at < ilst->offset + ilst->length;) {
        file.seek(at);
        const Mp4AtomPlace atom = readMp4AtomPlace(file);
        if (atom.length == 0)
            break;
        at = atom.offset + atom.length;
        if (!atom.is("----")) {
            keys.append(TagLib::String(TagLib::ByteVector(atom.name, 4), TagLib::String::Latin1));
            continue;
        }
        if (atom.length <= 8)
            continue;
        file.seek(atom.offset + 8);
        const TagLib::ByteVector head = file.readBlock(std::min<unsigned long>(atom.length - 8, kFreeformHeadBytes));
        TagLib::String parts[2];
        unsigned int position = 0;
        for (int i = 0; i < 2; ++i) {
            if (position + 12 > head.size())
                break;
            const unsigned int length = head.toUInt(position);
            const TagLib::ByteVector name = head.mid(position + 4, 4);
            if (length < 12 || position + length > head.size() || name != (i == 0 ? "mean" : "name"))
                break;
            parts[i] = TagLib::String(head.mid(position + 12, length - 12), TagLib::String::UTF8);
            position += length;
            if (i == 1)
                keys.append("----:" + parts[0] + ":" + parts[1]);
        }
    }
    return keys;
}

// MP4 items keep no type tag in TagLib, so the kind is told by the atom.
void appendMp4Item(const QString& key, const TagLib::MP4::Item& atom, QList<MetadataItem>& items)
{
    if (key == u"covr") {
        for (const TagLib::MP4::CoverArt& cover : atom.toCoverArtList())
            items.append(makeItem(Keys::kKeySpaceITunes, key, dataValues(cover.data())));
        return;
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

// The items in the file's order; any TagLib read that the walk of the atoms did not name follows in key order.
void appendMp4Items(TagLib::MP4::File& file, QList<MetadataItem>& items)
{
    const TagLib::MP4::ItemMap map = file.tag()->itemMap();
    QSet<QString> appended;
    // The first keys as TagLib holds them: the map's own pass meets every key the file's order gave
    // again, and equal TagLib keys are equal names without converting them.
    constexpr size_t kKeysComparedAsTagLibs = 64;
    std::vector<TagLib::String> appendedKeys;
    const auto append = [&](const TagLib::String& key) {
        if (std::find(appendedKeys.begin(), appendedKeys.end(), key) != appendedKeys.end())
            return;
        const auto it = map.find(key);
        if (it == map.end())
            return;
        const QString name = toQString(key);
        if (appended.contains(name))
            return;
        appended.insert(name);
        if (appendedKeys.size() < kKeysComparedAsTagLibs)
            appendedKeys.push_back(key);
        appendMp4Item(name, it->second, items);
    };
    for (const TagLib::String& key : mp4KeysInFileOrder(file))
        append(key);
    for (auto it = map.begin(); it != map.end(); ++it)
        append(it->first);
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

// APE keys keep the case the tagger wrote; a picture's value is its file name, a NUL, then the image.
void appendApeItems(const TagLib::APE::Tag& tag, QList<MetadataItem>& items)
{
    const TagLib::APE::ItemListMap& map = tag.itemListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const TagLib::APE::Item& ape = it->second;
        const QString key = toQString(ape.key());
        std::shared_ptr<TagLibItemValues> values;
        if (ape.type() == TagLib::APE::Item::Binary) {
            TagLib::ByteVector data = ape.binaryData();
            if (key.startsWith(u"cover art", Qt::CaseInsensitive)) {
                const int nul = data.find(TagLib::ByteVector(1, '\0'));
                data = nul < 0 ? data : data.mid(unsigned(nul) + 1);
            }
            values = dataValues(data);
        } else {
            values = textValues(ape.values());
            values->carriesDate = Keys::commonKeyFor(Keys::kKeySpaceApe, key) == Keys::kCreationDate;
        }
        items.append(makeItem(Keys::kKeySpaceApe, key, std::move(values)));
    }
}

// The fixed fields of an ID3v1 tag that hold something (TagLib trims their padding).
void appendId3v1Items(const TagLib::ID3v1::Tag& tag, QList<MetadataItem>& items)
{
    const auto text = [&items](const char* key, const TagLib::String& value, std::optional<double> number = std::nullopt) {
        if (value.isEmpty())
            return;
        auto values = textValues(TagLib::StringList(value));
        values->number = number;
        items.append(makeItem(Keys::kKeySpaceId3v1, QString::fromLatin1(key), std::move(values)));
    };
    text("title", tag.title());
    text("artist", tag.artist());
    text("album", tag.album());
    if (tag.year() > 0)
        text("year", TagLib::String::number(int(tag.year())), tag.year());
    text("comment", tag.comment());
    if (tag.track() > 0)
        text("track", TagLib::String::number(int(tag.track())), tag.track());
    text("genre", tag.genre());
}

// The items of the tag formats TagLib reads for this file, or none when TagLib does not cover
// the container (then libavformat reads the tags).
std::optional<QList<MetadataItem>> readTagLibItems(TagLib::File* file)
{
    QList<MetadataItem> items;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        // ID3v2 first: the older tags only fill what it leaves out.
        if (mpeg->hasID3v2Tag())
            appendId3Items(*mpeg->ID3v2Tag(), items);
        if (mpeg->hasAPETag())
            appendApeItems(*mpeg->APETag(), items);
        if (mpeg->hasID3v1Tag())
            appendId3v1Items(*mpeg->ID3v1Tag(), items);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (mp4->hasMP4Tag())
            appendMp4Items(*mp4, items);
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

// The largest single block libavformat may allocate.
constexpr size_t kLibavMaxAllocation = 64 * 1024 * 1024;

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

// How much of a file's start (after an ID3v2 tag) and, for MPEG audio, of its end must hold more
// than zero bytes. No container begins with this many zeros, and MPEG audio ends in frames or a
// tag; a preallocated download that was never filled does, and the readers would scan it whole
// for a frame (minutes for a gigabyte).
constexpr qint64 kZeroWindowBytes = 256 * 1024;
// Below this a reader's scan of zeros ends well within a second: such files are not looked at (an
// extra open and read of every small file would cost a scan of many songs a tenth of its speed).
constexpr qint64 kZeroCheckMinimumBytes = 4 * 1024 * 1024;

bool allZero(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char byte) { return byte == 0; });
}

// True when the file's audio cannot start, or (MPEG audio) end, anywhere but in zero bytes.
bool isZeroFilled(const QString& path, qint64 size)
{
    if (size < kZeroCheckMinimumBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the readers say why
    qint64 start = 0;
    const QByteArray header = file.read(10);
    if (header.size() == 10 && header.startsWith("ID3")) {
        const auto byte = [&](int i) { return qint64(quint8(header[i]) & 0x7f); };
        start = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)) + ((quint8(header[5]) & 0x10) ? 10 : 0);
    }
    if (start >= file.size() || !file.seek(start))
        return false;
    const QByteArray head = file.read(kZeroWindowBytes);
    if (head.size() == std::min(kZeroWindowBytes, file.size() - start) && !head.isEmpty() && allZero(head))
        return true;
    const QString suffix = path.section(u'.', -1).toLower();
    if ((suffix != u"mp3" && suffix != u"mp2") || file.size() - start < 2 * kZeroWindowBytes)
        return false;
    return file.seek(file.size() - kZeroWindowBytes) && allZero(file.read(kZeroWindowBytes));
}

class FileMetadataAsset final : public MetadataAsset {
public:
    explicit FileMetadataAsset(QString path) : m_path(std::move(path)) {}

    double loadDuration() override
    {
        requireRegularFile(TagReadingError::Kind::DurationUnavailable);
        if (!m_zeroFilled) {
            // The size the stream TagLib reads has taken when it opened the file.
            if (!m_tagLibStream)
                m_tagLibStream = std::make_unique<ReadOnlyTagStream>(QFile::encodeName(m_path));
            m_zeroFilled = m_tagLibStream->isOpen() && isZeroFilled(m_path, m_tagLibStream->length());
        }
        if (*m_zeroFilled)
            throw TagReadingError(TagReadingError::Kind::DurationUnavailable,
                                  QStringLiteral("The file holds only zero bytes where its audio should be (an unfinished "
                                                 "download?), so it cannot be read."));
        // TagLib reads the length from the headers it parses anyway; libavformat's stream probe
        // (which decodes frames) is left for the formats and files TagLib cannot measure.
        if (TagLib::File* file = tagLibFile(true)) {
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
        requireRegularFile(TagReadingError::Kind::MetadataUnavailable);
        if (!m_items) {
            std::optional<QList<MetadataItem>> tagLibItems;
            if (TagLib::File* file = tagLibFile(false))
                tagLibItems = readTagLibItems(file);
            if (tagLibItems)
                m_items = std::move(*tagLibItems);
            else
                m_items = readFormatItems(openedContext(TagReadingError::Kind::MetadataUnavailable));
        }
        return *m_items;
    }

private:
    // A row's path may name a pipe, whose open would wait for a writer for ever (and hold the
    // thread reading covers or tags), or a device: only a regular file is opened. A path that is
    // not there is left to the readers' own words. A file found regular stays so for the asset:
    // the duration and the tags of one read asked the system twice.
    void requireRegularFile(TagReadingError::Kind kind)
    {
        if (m_foundRegular)
            return;
        struct stat status {};
        if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
            return;
        if (!S_ISREG(status.st_mode))
            throw TagReadingError(kind, QStringLiteral("It is a folder, a device or a pipe, not a sound file, so it cannot be read."));
        m_foundRegular = true;
    }

    // The file as TagLib reads it; null when TagLib does not know the format or cannot parse it.
    // Tags alone (a cover, say) skip the audio properties: over an MP3 with no frame near its start
    // they scan the whole file. Once opened with them (the duration first) the tags reuse that open.
    TagLib::File* tagLibFile(bool withAudioProperties)
    {
        if (!m_tagLibRef || (withAudioProperties && !m_tagLibHasAudioProperties)) {
            const bool streamRead = m_tagLibRef != nullptr; // a new FileRef starts on a stream of its own
            m_tagLibRef.reset();
            if (streamRead || !m_tagLibStream)
                m_tagLibStream = std::make_unique<ReadOnlyTagStream>(QFile::encodeName(m_path));
            m_tagLibRef = m_tagLibStream->isOpen()
                ? std::make_unique<TagLib::FileRef>(m_tagLibStream.get(), withAudioProperties, TagLib::AudioProperties::Fast)
                : std::make_unique<TagLib::FileRef>();
            m_tagLibHasAudioProperties = withAudioProperties;
        }
        return m_tagLibRef->isNull() ? nullptr : m_tagLibRef->file();
    }

    // Opens the file once; a file libavformat cannot open, or one without an audio stream
    // (a text file read as ANSI art, a lone image), is no media file.
    AVFormatContext& openedContext(TagReadingError::Kind failureKind)
    {
        struct stat status {};
        if (!m_context && !m_openFailure && (::stat(QFile::encodeName(m_path).constData(), &status) != 0 || !S_ISREG(status.st_mode)))
            m_openFailure = QStringLiteral("It is not a regular file."); // a FIFO would hold the open for ever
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
    std::unique_ptr<ReadOnlyTagStream> m_tagLibStream; // outlives the FileRef reading it
    std::unique_ptr<TagLib::FileRef> m_tagLibRef;
    bool m_tagLibHasAudioProperties = false;
    FormatContextPointer m_context;
    int m_audioStream = -1;
    std::optional<QString> m_openFailure;
    std::optional<bool> m_zeroFilled; // checked once, before the first duration read
    bool m_foundRegular = false;
    std::optional<QList<MetadataItem>> m_items;
};

} // namespace

std::unique_ptr<MetadataAsset> FileMetadataItemSource::openAsset(const QString& filePath) const
{
    static std::once_flag setUpLibav;
    std::call_once(setUpLibav, [] {
        // libavformat's warnings about odd but readable files would flood standard error during a scan.
        av_log_set_level(AV_LOG_ERROR);
        // A damaged header can claim gigabytes (a RIFF INFO chunk of 2 GB in a file of 300 bytes),
        // which libavformat would allocate and clear before finding nothing there; six reads at once
        // would take many gigabytes. No tag or stream header of an audio file comes near this, so
        // such a file fails to read instead. Only the tag reader uses libav in this process.
        av_max_alloc(kLibavMaxAllocation);
    });
    return std::make_unique<FileMetadataAsset>(filePath);
}

} // namespace kavro
