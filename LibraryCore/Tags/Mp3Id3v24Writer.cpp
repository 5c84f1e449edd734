#include "LibraryCore/Tags/Mp3Id3v24Writer.h"

#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Tags/AudioMetadataWriterError.h"
#include "LibraryCore/Tags/CanonicalEnrichment.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagFieldLookup.h"
#include "LibraryCore/Tags/TagFacetFields.h"
#include "LibraryCore/Tags/TagFileReplacement.h"

namespace kavro::MP3ID3MetadataWriter {

namespace {

constexpr qsizetype kId3v1Size = 128;
constexpr qint64 kMaxTagSizeField = 0x10000000;

QString failureText(Failure::Kind kind)
{
    switch (kind) {
    case Failure::Kind::couldNotReadFile: return QStringLiteral("Could not read MP3 file for ID3 write.");
    case Failure::Kind::couldNotEncodeUTF8: return QStringLiteral("Could not encode text for ID3 frame.");
    case Failure::Kind::tagTooLarge: return QStringLiteral("The ID3 tag would be too large to write.");
    case Failure::Kind::couldNotWriteTrailingTags:
        return QStringLiteral("Could not write the APE or ID3v1 tag at the end of the MP3 file.");
    }
    return {};
}

bool yearInRange(const std::optional<qint64>& year)
{
    return year && *year >= 1900 && *year <= 2100;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

quint8 at(QByteArrayView bytes, qsizetype index)
{
    return quint8(bytes[index]);
}

// Size of four whole bytes read as synchsafe (the top bits are not masked).
qint64 unmaskedSynchsafe(QByteArrayView bytes, qsizetype offset)
{
    return (qint64(at(bytes, offset)) << 21) | (qint64(at(bytes, offset + 1)) << 14)
        | (qint64(at(bytes, offset + 2)) << 7) | qint64(at(bytes, offset + 3));
}

qint64 bigEndian32(QByteArrayView bytes, qsizetype offset)
{
    return (qint64(at(bytes, offset)) << 24) | (qint64(at(bytes, offset + 1)) << 16)
        | (qint64(at(bytes, offset + 2)) << 8) | qint64(at(bytes, offset + 3));
}

// "n", or "n/total" when the old tag gave a total: the total belongs to the release, not to
// the patched number, so it is kept.
QString numberWithTotal(qint64 number, const std::optional<int>& total)
{
    QString text = QString::number(number);
    if (total)
        text += u'/' + QString::number(*total);
    return text;
}

// A TagLib file over bytes in memory, only so TagLib's ID3v2 parser can read the old tag.
class TagBytesFile final : public TagLib::File {
public:
    explicit TagBytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// TagLib keeps a parsed frame's header protected; its flags and version are read through this
// (naming the member through a derived class is what the language allows).
struct FrameHeaderAccess : TagLib::ID3v2::Frame {
    static Header* of(TagLib::ID3v2::Frame& frame)
    {
        constexpr auto header = &FrameHeaderAccess::header;
        return (frame.*header)();
    }
};

QString frameText(const TagLib::ID3v2::Frame& frame)
{
    return QString::fromStdWString(frame.toString().toWString());
}

std::optional<int> totalOf(const TagLib::ID3v2::Frame& frame)
{
    const std::optional<AudioMetadataReader::FractionalSlot> slot = AudioMetadataReader::parseFractionalSlot(frameText(frame));
    return slot ? slot->total : std::nullopt;
}

QByteArray bigEndianEncode(quint32 value)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char((value >> 24) & 0xFF);
    bytes[1] = char((value >> 16) & 0xFF);
    bytes[2] = char((value >> 8) & 0xFF);
    bytes[3] = char(value & 0xFF);
    return bytes;
}

void checkEncodable(const QString& value)
{
    // A lone surrogate has no UTF-8 or UTF-16 form; the encoder would quietly write a replacement.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            throw Failure(Failure::Kind::couldNotEncodeUTF8);
    }
}

// ID3v2.3 knows Latin-1 (0) and UTF-16 with a byte order mark (1).
char encodingFor(const QStringList& texts)
{
    for (const QString& text : texts) {
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return 1;
        }
    }
    return 0;
}

QByteArray encoded(const QString& text, char encoding)
{
    switch (encoding) {
    case 0: return text.toLatin1();
    case 3: return text.toUtf8();
    default: {
        QByteArray bytes("\xFF\xFE", 2);
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }
    }
}

QByteArray terminator(char encoding)
{
    return encoding == 1 || encoding == 2 ? QByteArray(2, '\0') : QByteArray(1, '\0');
}

// Several strings of one field, each apart by the encoding's terminator.
QByteArray encodedList(const QStringList& texts, char encoding)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < texts.size(); ++i)
        bytes += (i ? terminator(encoding) : QByteArray()) + encoded(texts.at(i), encoding);
    return bytes;
}

// The first string of an ID3 text field and where the next one starts.
std::pair<QString, qsizetype> firstString(QByteArrayView data, quint8 encoding)
{
    const bool wide = encoding == 1 || encoding == 2;
    qsizetype end = 0;
    if (wide) {
        while (end + 1 < data.size() && !(data[end] == 0 && data[end + 1] == 0))
            end += 2;
        if (end + 1 >= data.size())
            end = data.size();
    } else {
        end = data.indexOf('\0');
        if (end < 0)
            end = data.size();
    }
    QByteArrayView piece = data.first(end);
    const qsizetype next = qMin(data.size(), end + (wide ? 2 : 1));
    if (encoding == 0)
        return {QString::fromLatin1(piece), next};
    if (encoding == 3)
        return {QString::fromUtf8(piece), next};
    bool bigEndian = encoding == 2;
    if (encoding == 1 && piece.size() >= 2 && quint8(piece[0]) == 0xFE && quint8(piece[1]) == 0xFF) {
        bigEndian = true;
        piece = piece.sliced(2);
    } else if (encoding == 1 && piece.size() >= 2 && quint8(piece[0]) == 0xFF && quint8(piece[1]) == 0xFE) {
        piece = piece.sliced(2);
    }
    QString text;
    for (qsizetype i = 0; i + 1 < piece.size(); i += 2)
        text.append(QChar(bigEndian ? char16_t((quint8(piece[i]) << 8) | quint8(piece[i + 1]))
                                    : char16_t((quint8(piece[i + 1]) << 8) | quint8(piece[i]))));
    return {text, next};
}

// Every string of an ID3 text field.
QStringList allStrings(QByteArrayView data, quint8 encoding)
{
    QStringList out;
    while (!data.isEmpty()) {
        const auto [text, next] = firstString(data, encoding);
        out.append(text);
        data = data.sliced(next);
    }
    return out;
}

// A frame of a 2.3 or 2.4 tag as the tag holds it.
struct StoredFrame {
    QByteArray id;
    QByteArray bytes;               // header and body
    std::optional<QByteArray> body; // readable body; none when encrypted or not decodable here
    quint8 statusFlags = 0;
};

std::optional<QByteArray> decodedFrameBody(int version, quint8 formatFlags, QByteArrayView body);
QByteArray resynchronised(QByteArrayView data);

// Four characters that can name a frame: a capital or a digit first; a tagger's own frame may go
// on in lower case ("Tdsk"), and is carried too.
bool frameName(QByteArrayView id)
{
    const auto capital = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (id.size() != 4 || !capital(id[0]))
        return false;
    for (char c : id.sliced(1)) {
        if (!capital(c) && !(c >= 'a' && c <= 'z'))
            return false;
    }
    return true;
}

QList<StoredFrame> storedFrames(QByteArrayView tag, int version)
{
    QList<StoredFrame> out;
    const quint8 tagFlags = at(tag, 5);
    const qint64 size = qMin<qint64>(unmaskedSynchsafe(tag, 6), tag.size() - 10);
    // A 2.3 tag is unsynchronised as a whole: its frames are carried in the clear.
    const QByteArray frames = version == 3 && (tagFlags & 0x80) ? resynchronised(tag.sliced(10, size))
                                                               : tag.sliced(10, size).toByteArray();
    qint64 offset = 0;
    if (tagFlags & 0x40) { // the extended header describes the old tag alone
        if (frames.size() < 4)
            return out;
        offset = version == 4 ? unmaskedSynchsafe(frames, 0) : bigEndian32(frames, 0) + 4;
    }
    while (offset >= 0 && frames.size() - offset >= 10) {
        const QByteArray id = frames.mid(offset, 4);
        if (!frameName(QByteArrayView(frames).sliced(offset, 4)))
            break; // padding, or bytes that are no frame
        qint64 frameSize = version == 4 ? unmaskedSynchsafe(frames, offset + 4) : bigEndian32(frames, offset + 4);
        // Old iTunes wrote 2.4 sizes as plain numbers: where the synchsafe reading lands on no
        // frame and the plain one does, the plain one is the frame's (as TagLib and mutagen read it).
        bool plainSize = false;
        if (version == 4) {
            const qint64 plain = bigEndian32(frames, offset + 4);
            const auto landsOnFrame = [&](qint64 end) {
                if (end == frames.size())
                    return true;
                if (end < 0 || end + 4 > frames.size())
                    return false;
                return frames.at(end) == '\0' /* padding */ || frameName(QByteArrayView(frames).sliced(end, 4));
            };
            const bool notSynchsafe = (at(frames, offset + 4) | at(frames, offset + 5) | at(frames, offset + 6) | at(frames, offset + 7)) & 0x80;
            if (plain != frameSize && (notSynchsafe || !landsOnFrame(offset + 10 + frameSize)) && landsOnFrame(offset + 10 + plain)) {
                frameSize = plain;
                plainSize = true;
            }
        }
        if (offset + 10 + frameSize > frames.size())
            break;
        StoredFrame frame{id, frames.mid(offset, 10 + frameSize), std::nullopt, at(frames, offset + 8)};
        if (plainSize) // the new tag says the size as 2.4 readers read it
            frame.bytes.replace(4, 4, synchsafeEncode(quint32(frameSize)));
        // A 2.4 tag marked unsynchronised as a whole: each frame says so itself in the new tag.
        if (version == 4 && (tagFlags & 0x80))
            frame.bytes[9] = char(quint8(frame.bytes[9]) | 0x02);
        frame.body = decodedFrameBody(version, quint8(frame.bytes[9]), QByteArrayView(frame.bytes).sliced(10));
        out.append(frame);
        offset += 10 + frameSize;
    }
    return out;
}

// A TXXX that other taggers keep beside a facet's own frame ("LABEL" beside TPUB, "ALBUM ARTIST"
// beside TPE2, "COMMENT" beside COMM): the reading takes the facet from it too, so it goes with the
// change, else a cleared value comes back.
bool shadowsAFacet(const QString& description, const TrackCanonicalTagPatch& facets)
{
    QString name = description.toLower();
    name.remove(u' ').remove(u'_');
    for (const TagFacetFields::Field& field : TagFacetFields::setIn(facets)) {
        if (field.id3.startsWith(u"TXXX:"))
            continue; // the facet's own frame
        if (name == field.facetKey.toLower() || name == field.mp4.section(u':', -1).toLower())
            return true;
    }
    return false;
}

// The 2.4 identifier of a 2.3 frame whose field 2.4 keeps under another name.
QByteArray modernId(const QByteArray& id)
{
    if (id == "TYER" || id == "TDAT" || id == "TIME")
        return "TDRC";
    if (id == "TORY")
        return "TDOR";
    if (id == "IPLS")
        return "TIPL";
    return id;
}

// The description of a TXXX or COMM frame.
QString descriptionOf(const StoredFrame& frame)
{
    if (!frame.body || frame.body->isEmpty())
        return {};
    const QByteArrayView body(*frame.body);
    if (frame.id == "TXXX")
        return firstString(body.sliced(1), quint8(body[0])).first;
    if (frame.id == "COMM" && body.size() >= 4)
        return firstString(body.sliced(4), quint8(body[0])).first;
    return {};
}

std::optional<int> totalOfText(const StoredFrame& frame)
{
    if (!frame.body || frame.body->isEmpty())
        return std::nullopt;
    const QString text = firstString(QByteArrayView(*frame.body).sliced(1), quint8(frame.body->at(0))).first;
    const std::optional<AudioMetadataReader::FractionalSlot> slot = AudioMetadataReader::parseFractionalSlot(text);
    return slot ? slot->total : std::nullopt;
}

// The picture type of an APIC frame (3 the front cover, 0 "other").
std::optional<int> pictureType(const StoredFrame& frame)
{
    if (!frame.body || frame.body->size() < 3)
        return std::nullopt;
    const qsizetype mimeEnd = frame.body->indexOf('\0', 1);
    if (mimeEnd < 0 || mimeEnd + 1 >= frame.body->size())
        return std::nullopt;
    return quint8(frame.body->at(mimeEnd + 1));
}

// In 2.3 a date is a year (TYER) and a day and month (TDAT, "DDMM").
QByteArray dateFrames(const QString& date, int version)
{
    if (version != 3)
        return textFrame("TDRC", date);
    QByteArray frames = textFrame("TYER", date.left(4), 3);
    if (date.size() >= 10 && date.at(4) == u'-' && date.at(7) == u'-')
        frames += textFrame("TDAT", date.mid(8, 2) + date.mid(5, 2), 3);
    return frames;
}

struct ChosenPicture {
    QString source = QStringLiteral("none");
    std::optional<QByteArray> data;
    bool isNew = false; // from the patch or beside the file, replacing the file's own pictures
};

ChosenPicture choosePicture(const QString& filePath, const TrackMetadataPatch& patch, MetadataAsset& asset,
                            const QByteArray& oldTag)
{
    if (patch.embeddedCoverArtReplacementJPEG && !patch.embeddedCoverArtReplacementJPEG->isEmpty())
        return {QStringLiteral("editorReplacement"), patch.embeddedCoverArtReplacementJPEG, true};
    if (patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false)
        && !AudioMetadataReader::assetHasEmbeddedRasterArtwork(asset)) {
        if (patch.prefetchedCoverArtJPEGForEmbedIfMissing && !patch.prefetchedCoverArtJPEGForEmbedIfMissing->isEmpty())
            return {QStringLiteral("kavroArtworkCache"), patch.prefetchedCoverArtJPEGForEmbedIfMissing, true};
        if (std::optional<QByteArray> sibling = ArtworkExtractor::siblingCoverJPEG(filePath))
            return {QStringLiteral("siblingDisk"), std::move(sibling), true};
    }
    if (std::optional<QByteArray> own = AudioMetadataReader::embeddedRasterArtworkDataPreferringLargest(asset))
        return {QStringLiteral("avfoundation"), std::move(own), false};
    if (std::optional<QByteArray> own = extractAPICPictureDataFromID3TagPrefix(oldTag))
        return {QStringLiteral("id3Binary"), std::move(own), false};
    return {};
}

// A 2.2 tag (three-letter frames) read by TagLib, its frames in their 2.4 form.
OldTagCarryOver carriedInTheNewForm(const QByteArray& oldTag, const QSet<QByteArray>& replaced, const TrackCanonicalTagPatch& facets,
                                    bool replacePictures)
{
    OldTagCarryOver carried;
    TagLib::ByteVectorStream stream(TagLib::ByteVector(oldTag.constData(), unsigned(oldTag.size())));
    TagBytesFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0);
    for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
        auto* header = FrameHeaderAccess::of(*frame);
        const QByteArray id(frame->frameID().data(), qsizetype(frame->frameID().size()));
        if (id == "TRCK")
            carried.trackTotal = totalOf(*frame);
        else if (id == "TPOS")
            carried.discTotal = totalOf(*frame);
        // Frames with no 2.4 identifier, frames whose owner asked for them to be dropped when the
        // tag changes (TagLib also marks 2.3 frames without a 2.4 form so: TDAT, TIME, RVAD ...),
        // and encrypted frames, whose method registration cannot be carried meaningfully.
        if (id.size() != 4 || header->tagAlterPreservation() || header->encryption())
            continue;
        if (replaced.contains(id) || (replacePictures && id == "APIC"))
            continue;
        const auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        const auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
        const QString description = user      ? QString::fromStdString(user->description().to8Bit(true))
                                    : comment ? QString::fromStdString(comment->description().to8Bit(true))
                                              : QString();
        if (TagFacetFields::replacesId3Frame(facets, QString::fromLatin1(id), description))
            continue;
        header->setVersion(4); // renders the body in its 2.4 form
        const TagLib::ByteVector rendered = frame->render();
        if (rendered.size() <= 10)
            continue; // an empty frame is not allowed in a tag
        const QByteArray body(rendered.data() + 10, qsizetype(rendered.size()) - 10);
        carried.frames.append(wrapFrame(id, body));
        carried.carriesPicture = carried.carriesPicture || id == "APIC";
    }
    return carried;
}

TagLib::String tagLibString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(std::string(utf8.constData(), size_t(utf8.size())), TagLib::String::UTF8);
}

// The field names an APEv2 or ID3v1 tag keeps the facets under (TagLib's property names).
const char* propertyOf(QStringView facetKey)
{
    static const QHash<QString, const char*> names{
        {QStringLiteral("albumArtist"), "ALBUMARTIST"}, {QStringLiteral("artists"), "ARTISTS"},
        {QStringLiteral("label"), "LABEL"}, {QStringLiteral("bpm"), "BPM"}, {QStringLiteral("subtitle"), "SUBTITLE"},
        {QStringLiteral("grouping"), "GROUPING"}, {QStringLiteral("comment"), "COMMENT"},
        {QStringLiteral("conductor"), "CONDUCTOR"}, {QStringLiteral("remixer"), "REMIXER"},
        {QStringLiteral("producer"), "PRODUCER"}, {QStringLiteral("engineer"), "ENGINEER"},
        {QStringLiteral("mixer"), "MIXER"}, {QStringLiteral("arranger"), "ARRANGER"},
        {QStringLiteral("titleSort"), "TITLESORT"}, {QStringLiteral("artistSort"), "ARTISTSORT"},
        {QStringLiteral("albumSort"), "ALBUMSORT"}, {QStringLiteral("albumArtistSort"), "ALBUMARTISTSORT"},
        {QStringLiteral("isCompilation"), "COMPILATION"}, {QStringLiteral("originalReleaseDate"), "ORIGINALDATE"},
    };
    return names.value(facetKey.toString(), nullptr);
}

// The fields of a trailing tag the change sets, by TagLib's property name, each with its values
// (none clears it). `own` gives the tag's present text of a field, whose total a new number keeps.
QList<std::pair<QByteArray, QStringList>> trailingChanges(const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                                                          const std::function<QString(const char*)>& own)
{
    QList<std::pair<QByteArray, QStringList>> changes;
    const auto put = [&](const char* key, const QStringList& values) {
        QStringList kept;
        for (const QString& value : values) {
            if (!isBlank(value))
                kept.append(value.trimmed());
        }
        changes.append({QByteArray(key), kept});
    };
    const auto slot = [&](const char* key, qint64 number, const std::optional<qint64>& total) {
        std::optional<int> kept = total ? std::optional<int>(int(*total)) : std::nullopt;
        if (const auto parsed = AudioMetadataReader::parseFractionalSlot(own(key)); !kept && parsed)
            kept = parsed->total;
        put(key, {numberWithTotal(number, kept)});
    };
    if (patch.title)
        put("TITLE", {*patch.title});
    if (patch.artist)
        put("ARTIST", {*patch.artist});
    if (patch.album)
        put("ALBUM", {*patch.album});
    if (patch.trackNumber)
        slot("TRACKNUMBER", *patch.trackNumber, facets.trackTotal);
    if (patch.discNumber)
        slot("DISCNUMBER", *patch.discNumber, facets.discTotal);
    if (facets.releaseDate)
        put("DATE", {*facets.releaseDate});
    else if (yearInRange(patch.year))
        put("DATE", {QString::number(*patch.year)});
    if (facets.genres)
        put("GENRE", *facets.genres);
    else if (patch.genre)
        put("GENRE", {*patch.genre});
    if (facets.performers)
        put("COMPOSER", *facets.performers);
    else if (patch.composer)
        put("COMPOSER", {*patch.composer});
    for (const TagFacetFields::Field& field : TagFacetFields::setIn(facets)) {
        if (const char* key = propertyOf(field.facetKey)) {
            const QStringList values = TagFacetFields::entries(facets, field);
            put(key, field.kind == TagFacetFields::Kind::flag && values.value(0) != u"1" ? QStringList() : values);
        }
    }
    return changes;
}

QString fromTagLib(const TagLib::String& text)
{
    return QString::fromStdWString(text.toWString());
}

// ID3v1 holds Latin-1 alone: a character beyond it is written as "?", as readers expect.
void followChange(TagLib::ID3v1::Tag& tag, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets)
{
    TagLib::PropertyMap properties = tag.properties();
    const auto own = [&](const char* key) {
        return properties.contains(key) && !properties[key].isEmpty() ? fromTagLib(properties[key].front()) : QString();
    };
    for (const auto& [key, values] : trailingChanges(patch, facets, own)) {
        TagLib::StringList list;
        // ID3v1 has a track byte and no room for the total ("3/10" is track 3), and a year alone.
        const bool number = key == "TRACKNUMBER" || key == "DISCNUMBER";
        for (const QString& value : values)
            list.append(tagLibString(QString::fromLatin1((number ? value.section(u'/', 0, 0) : key == "DATE" ? value.left(4) : value).toLatin1())));
        if (list.isEmpty())
            properties.erase(key.constData());
        else
            properties.replace(key.constData(), list);
    }
    tag.setProperties(properties); // the fields ID3v1 has no room for are left out
}

// An APE item keeps its own name ("Title" stays "Title"); only the items the change sets are touched.
void followChange(TagLib::APE::Tag& tag, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets)
{
    static const QHash<QByteArray, QByteArray> apeNames{{"TRACKNUMBER", "TRACK"}, {"DISCNUMBER", "DISC"}, {"DATE", "YEAR"},
                                                        {"ALBUMARTIST", "ALBUM ARTIST"}, {"REMIXER", "MIXARTIST"}};
    const auto itemOf = [&](const char* key) -> std::optional<TagLib::APE::Item> {
        const TagLib::String name(apeNames.value(key, key).constData());
        for (const auto& [itemKey, item] : tag.itemListMap()) {
            if (itemKey.upper() == name.upper())
                return item;
        }
        return std::nullopt;
    };
    const auto own = [&](const char* key) {
        const std::optional<TagLib::APE::Item> item = itemOf(key);
        return item && !item->values().isEmpty() ? fromTagLib(item->values().front()) : QString();
    };
    for (const auto& [key, values] : trailingChanges(patch, facets, own)) {
        const std::optional<TagLib::APE::Item> item = itemOf(key.constData());
        const TagLib::String name = item ? item->key() : TagLib::String(apeNames.value(key, key).constData());
        if (values.isEmpty()) {
            if (item)
                tag.removeItem(name);
            continue;
        }
        TagLib::StringList list;
        for (const QString& value : values)
            list.append(tagLibString(value));
        tag.setItem(name, TagLib::APE::Item(name, list));
    }
}

// A trailing APEv2 or ID3v1 tag takes the change as well: else a reader that prefers it (or falls
// back to it, as Kavro's own does for a cleared field) finds the old value there.
QByteArray withTrailingTagsFollowing(const QByteArray& content, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets)
{
    TagLib::ByteVectorStream stream(TagLib::ByteVector(content.constData(), unsigned(content.size())));
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return content;
    int tags = 0;
    if (file.hasAPETag()) {
        followChange(*file.APETag(), patch, facets);
        tags |= TagLib::MPEG::File::APE;
    }
    if (file.hasID3v1Tag()) {
        followChange(*file.ID3v1Tag(), patch, facets);
        tags |= TagLib::MPEG::File::ID3v1;
    }
    if (!tags)
        return content;
    if (!file.save(tags, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate))
        throw Failure(Failure::Kind::couldNotWriteTrailingTags);
    const TagLib::ByteVector* written = stream.data();
    return QByteArray(written->data(), qsizetype(written->size()));
}

} // namespace

Failure::Failure(Kind kind) : Error(failureText(kind)), m_kind(kind) {}

QByteArray synchsafeEncode(quint32 value)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char((value >> 21) & 0x7F);
    bytes[1] = char((value >> 14) & 0x7F);
    bytes[2] = char((value >> 7) & 0x7F);
    bytes[3] = char(value & 0x7F);
    return bytes;
}

QByteArray wrapFrame(QByteArrayView fourCC, const QByteArray& body, int version)
{
    if (body.size() > qsizetype(kMaxSynchsafe))
        throw Failure(Failure::Kind::tagTooLarge);
    QByteArray frame;
    frame.reserve(10 + body.size());
    frame.append(fourCC.first(qMin<qsizetype>(4, fourCC.size())));
    frame.append(version == 3 ? bigEndianEncode(quint32(body.size())) : synchsafeEncode(quint32(body.size())));
    frame.append('\0');
    frame.append('\0');
    frame.append(body);
    return frame;
}

QByteArray textFrame(QByteArrayView id, const QString& value, int version)
{
    checkEncodable(value);
    if (version != 3)
        return wrapFrame(id, '\x03' + value.toUtf8(), version);
    const QStringList values = value.split(QChar(0));
    const char encoding = encodingFor(values);
    return wrapFrame(id, encoding + encodedList(values, encoding), version);
}

QByteArray userTextFrame(const QString& description, const QString& value, int version)
{
    if (version != 3) {
        const QByteArray text = textFrame("TXXX", value);
        // 0x03, the description and its NUL, then the value: the text frame's body with the description in front.
        return wrapFrame("TXXX", '\x03' + description.toUtf8() + '\0' + text.mid(11));
    }
    checkEncodable(description);
    checkEncodable(value);
    const QStringList fields = QStringList{description} + value.split(QChar(0));
    const char encoding = encodingFor(fields);
    return wrapFrame("TXXX", encoding + encodedList(fields, encoding), 3);
}

QByteArray commentFrame(const QString& text, int version, QByteArrayView language)
{
    const QByteArray lang = language.size() == 3 ? language.toByteArray() : QByteArray("XXX");
    if (version != 3) {
        const QByteArray body = textFrame("COMM", text).mid(11);
        // 0x03, the language, an empty description and its NUL, then the text.
        return wrapFrame("COMM", '\x03' + lang + '\0' + body);
    }
    checkEncodable(text);
    const char encoding = encodingFor({text});
    return wrapFrame("COMM", encoding + lang + encoded({}, encoding) + terminator(encoding) + encoded(text, encoding), 3);
}

QByteArray apicFrame(const QByteArray& imageData, int version)
{
    static const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray mime = QByteArrayLiteral("image/jpeg");
    if (imageData.size() >= 3 && imageData.startsWith("\xFF\xD8\xFF"))
        mime = QByteArrayLiteral("image/jpeg");
    else if (imageData.size() >= 8 && imageData.startsWith(png))
        mime = QByteArrayLiteral("image/png");
    QByteArray body;
    body.reserve(mime.size() + 4 + imageData.size());
    body.append('\0');
    body.append(mime);
    body.append('\0');
    body.append('\x03');
    body.append('\0');
    body.append(imageData);
    return wrapFrame("APIC", body, version);
}

OldTagCarryOver carryOverOldTag(const QByteArray& oldTag, const TrackMetadataPatch& patch, bool replacePictures)
{
    return carryOverOldTag(oldTag, patch, TrackCanonicalTagPatch{}, replacePictures);
}

OldTagCarryOver carryOverOldTag(const QByteArray& oldTag, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                                bool replacePictures)
{
    OldTagCarryOver carried;
    if (oldTag.size() < 10 || !oldTag.startsWith("ID3"))
        return carried;
    const int majorVersion = at(oldTag, 3);
    if (majorVersion < 2 || majorVersion > 4)
        return carried; // a layout TagLib cannot read: nothing can be carried

    QSet<QByteArray> replaced;
    if (patch.title)
        replaced << "TIT2";
    if (patch.artist)
        replaced << "TPE1";
    if (patch.album)
        replaced << "TALB";
    if (patch.trackNumber)
        replaced << "TRCK";
    if (patch.discNumber)
        replaced << "TPOS";
    if (yearInRange(patch.year))
        replaced << "TDRC" << "TYER";
    if (patch.genre) // a blank genre clears the old one, as the passthrough route does
        replaced << "TCON";
    if (patch.composer)
        replaced << "TCOM";
    if (majorVersion == 2)
        return carriedInTheNewForm(oldTag, replaced, facets, replacePictures);

    // Every frame the change leaves goes into the new tag as the old one holds it, in its version:
    // frames that only 2.3 knows (RVAD, TSIZ, EQUA ...) stay.
    carried.version = majorVersion;
    const QList<StoredFrame> frames = storedFrames(oldTag, majorVersion);
    bool hasFrontCover = false;
    for (const StoredFrame& frame : frames)
        hasFrontCover = hasFrontCover || (frame.id == "APIC" && pictureType(frame) == 3);
    // The roles of the involved people the change names: only they change in the old list.
    QStringList changedRoles;
    for (const TagFacetFields::Field& field : TagFacetFields::setIn(facets)) {
        if (field.id3.startsWith(u"TIPL:"))
            changedRoles.append(field.facetKey);
    }
    QSet<QString> placedRoles;
    bool commentReplaced = false;
    for (const StoredFrame& frame : frames) {
        if (frame.id == "TRCK")
            carried.trackTotal = totalOfText(frame);
        else if (frame.id == "TPOS")
            carried.discTotal = totalOfText(frame);
        // The frame's owner asked for it to be dropped when the tag changes.
        if (frame.statusFlags & (majorVersion == 3 ? 0x80 : 0x40))
            continue;
        const QByteArray id = modernId(frame.id);
        if (id == "TIPL" && !changedRoles.isEmpty() && frame.body && !frame.body->isEmpty()) {
            const QStringList pairs = allStrings(QByteArrayView(*frame.body).sliced(1), quint8(frame.body->at(0)));
            QStringList people = carried.people.value_or(QStringList());
            for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
                const QString role = AudioMetadataReader::creditRoleFacet(pairs.at(i));
                if (!changedRoles.contains(role)) {
                    people << pairs.at(i) << pairs.at(i + 1);
                    continue;
                }
                if (placedRoles.contains(role))
                    continue;
                placedRoles.insert(role);
                // The role keeps the file's own name for it ("DJ-mix" stays "DJ-mix").
                const QStringList name = TagFacetFields::entries(facets, *TagFacetFields::field(role));
                if (!name.isEmpty())
                    people << pairs.at(i) << name.first();
            }
            carried.people = people;
            continue;
        }
        // The comment the library reads is the tag's first one without a description: only it is
        // replaced; another language's comment stays.
        if (id == "COMM" && descriptionOf(frame).isEmpty() && facets.comment) {
            if (commentReplaced) {
                carried.frames.append(frame.bytes);
                continue;
            }
            commentReplaced = true;
            if (frame.body && frame.body->size() >= 4)
                carried.commentLanguage = frame.body->mid(1, 3);
            continue;
        }
        if (replaced.contains(id) || TagFacetFields::replacesId3Frame(facets, QString::fromLatin1(id), descriptionOf(frame))
            || (id == "TXXX" && shadowsAFacet(descriptionOf(frame), facets)))
            continue;
        // A new cover takes the place of the front cover (else of a picture of no stated kind); a
        // back cover or an artist's photo stays.
        if (replacePictures && frame.id == "APIC" && pictureType(frame) == (hasFrontCover ? 3 : 0))
            continue;
        carried.frames.append(frame.bytes);
        carried.carriesPicture = carried.carriesPicture || frame.id == "APIC";
    }
    if (carried.people) {
        for (const QString& role : std::as_const(changedRoles)) {
            const TagFacetFields::Field field = *TagFacetFields::field(role);
            const QStringList name = TagFacetFields::entries(facets, field);
            if (!placedRoles.contains(role) && !name.isEmpty())
                *carried.people << field.id3.mid(5) << name.first();
        }
    }
    return carried;
}

QByteArray buildID3v24Tag(const TrackMetadataPatch& patch, const std::optional<QByteArray>& apicImageData,
                          const OldTagCarryOver& carryOver)
{
    return buildID3v24Tag(patch, TrackCanonicalTagPatch{}, apicImageData, carryOver);
}

QByteArray buildID3v24Tag(const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                          const std::optional<QByteArray>& apicImageData, const OldTagCarryOver& carryOver)
{
    const int version = carryOver.version == 3 ? 3 : 4;
    const auto total = [](const std::optional<qint64>& facet, const std::optional<int>& carried) {
        return facet ? std::optional<int>(int(*facet)) : carried;
    };
    QByteArray frames;
    if (patch.title)
        frames += textFrame("TIT2", *patch.title, version);
    if (patch.artist)
        frames += textFrame("TPE1", *patch.artist, version);
    if (patch.album)
        frames += textFrame("TALB", *patch.album, version);
    if (patch.trackNumber)
        frames += textFrame("TRCK", numberWithTotal(*patch.trackNumber, total(facets.trackTotal, carryOver.trackTotal)), version);
    if (patch.discNumber)
        frames += textFrame("TPOS", numberWithTotal(*patch.discNumber, total(facets.discTotal, carryOver.discTotal)), version);
    // A list or a date among the facets stands for its narrow field.
    if (yearInRange(patch.year) && !facets.releaseDate)
        frames += dateFrames(QString::number(*patch.year), version);
    if (patch.genre && !isBlank(*patch.genre) && !facets.genres)
        frames += textFrame("TCON", patch.genre->trimmed(), version);
    if (patch.composer && !isBlank(*patch.composer) && !facets.performers)
        frames += textFrame("TCOM", patch.composer->trimmed(), version);
    for (const TagFacetFields::WrittenField& field : TagFacetFields::id3Fields(facets)) {
        const QString values = field.values.join(QChar(0)); // several values are kept apart by NUL
        if (field.id == u"TIPL" && carryOver.people)
            continue; // the old list with the changed roles put in, below
        if (field.id.startsWith(u"TXXX:"))
            frames += userTextFrame(field.id.mid(5), values, version);
        else if (field.id == u"COMM")
            frames += commentFrame(values, version, carryOver.commentLanguage);
        else if (field.id == u"TDRC")
            frames += dateFrames(values, version);
        else if (version == 3 && field.id == u"TDOR")
            frames += textFrame("TORY", values.left(4), version);
        else if (version == 3 && field.id == u"TIPL")
            frames += textFrame("IPLS", values, version);
        else
            frames += textFrame(field.id.toLatin1(), values, version);
    }
    if (carryOver.people && !carryOver.people->isEmpty())
        frames += textFrame(version == 3 ? "IPLS" : "TIPL", carryOver.people->join(QChar(0)), version);
    for (const QByteArray& frame : carryOver.frames)
        frames += frame;
    if (apicImageData && !apicImageData->isEmpty())
        frames += apicFrame(*apicImageData, version);
    if (frames.size() > qsizetype(kMaxSynchsafe))
        throw Failure(Failure::Kind::tagTooLarge);

    QByteArray tag;
    tag.reserve(10 + frames.size());
    tag.append("ID3");
    tag.append(char(version));
    tag.append("\x00\x00", 2);
    tag.append(synchsafeEncode(quint32(frames.size())));
    tag.append(frames);
    return tag;
}

PayloadRange audioPayloadRange(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    PayloadRange range{0, n};
    if (n > 9 && bytes.first(3) == QByteArrayView("ID3")) {
        // A 2.4 tag may end in a footer of ten bytes beyond its size.
        const qint64 size = unmaskedSynchsafe(bytes, 6) + (at(bytes, 3) == 4 && (at(bytes, 5) & 0x10) ? 10 : 0);
        if (size <= kMaxTagSizeField && n >= size + 10)
            range.start = qsizetype(size + 10);
    }
    if (n - range.start >= kId3v1Size && bytes.sliced(n - kId3v1Size, 3) == QByteArrayView("TAG"))
        range.end = n - kId3v1Size;
    return range;
}

std::optional<QByteArray> parseAPICFrameBodyPictureData(QByteArrayView body)
{
    if (body.isEmpty() || (at(body, 0) != 0x00 && at(body, 0) != 0x03))
        return std::nullopt;
    const qsizetype mimeEnd = body.indexOf('\0', 1);
    if (mimeEnd < 0 || mimeEnd + 1 >= body.size())
        return std::nullopt;
    const qsizetype descriptionStart = mimeEnd + 2; // after the terminator and the picture type
    const qsizetype descriptionEnd = body.indexOf('\0', descriptionStart);
    if (descriptionEnd < 0 || descriptionEnd + 1 >= body.size())
        return std::nullopt;
    return body.sliced(descriptionEnd + 1).toByteArray();
}

namespace {

// Reverses unsynchronisation: every 0xFF 0x00 pair stands for 0xFF.
QByteArray resynchronised(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        if (quint8(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0')
            ++i;
    }
    return out;
}

// A zlib stream of a known decompressed size; none when it does not inflate to exactly that.
std::optional<QByteArray> inflated(QByteArrayView compressed, qint64 size)
{
    if (size <= 0 || size > kMaxTagSizeField)
        return std::nullopt;
    QByteArray framed(4, '\0');
    framed[0] = char((size >> 24) & 0xFF);
    framed[1] = char((size >> 16) & 0xFF);
    framed[2] = char((size >> 8) & 0xFF);
    framed[3] = char(size & 0xFF);
    framed.append(compressed.data(), compressed.size());
    QByteArray data = qUncompress(framed);
    if (data.size() != size)
        return std::nullopt;
    return data;
}

// The body of a frame as its flags leave it readable; none for what cannot be decoded here
// (encryption, or a compressed v2.4 frame without its data length).
std::optional<QByteArray> decodedFrameBody(int version, quint8 formatFlags, QByteArrayView body)
{
    if (version == 3) {
        const bool compressed = formatFlags & 0x80;
        if (formatFlags & 0x40) // encrypted
            return std::nullopt;
        qsizetype skip = 0;
        qint64 inflatedSize = 0;
        if (compressed) {
            if (body.size() < 4)
                return std::nullopt;
            inflatedSize = bigEndian32(body, 0);
            skip += 4;
        }
        if (formatFlags & 0x20) // grouping identity
            skip += 1;
        if (body.size() < skip)
            return std::nullopt;
        body = body.sliced(skip);
        return compressed ? inflated(body, inflatedSize) : std::optional<QByteArray>(body.toByteArray());
    }
    qsizetype skip = 0;
    if (formatFlags & 0x40) // grouping identity
        skip += 1;
    if (formatFlags & 0x04) // encrypted
        return std::nullopt;
    qint64 dataLength = 0;
    if (formatFlags & 0x01) {
        if (body.size() < skip + 4)
            return std::nullopt;
        dataLength = unmaskedSynchsafe(body, skip);
        skip += 4;
    }
    if (body.size() < skip)
        return std::nullopt;
    QByteArray data = body.sliced(skip).toByteArray();
    if (formatFlags & 0x02)
        data = resynchronised(data);
    if (formatFlags & 0x08)
        return inflated(data, dataLength);
    return data;
}

} // namespace

std::optional<QByteArray> extractAPICPictureDataFromID3TagPrefix(QByteArrayView bytes)
{
    if (bytes.size() < 10 || bytes.first(3) != QByteArrayView("ID3"))
        return std::nullopt;
    const int version = at(bytes, 3);
    if (version != 3 && version != 4)
        return std::nullopt;
    const quint8 tagFlags = at(bytes, 5);
    const qint64 size = unmaskedSynchsafe(bytes, 6);
    if (size > kMaxTagSizeField || bytes.size() < size + 10)
        return std::nullopt;
    // A v2.3 tag is unsynchronised as a whole; v2.4 marks each frame instead.
    const QByteArray frames = version == 3 && (tagFlags & 0x80) ? resynchronised(bytes.sliced(10, size))
                                                               : bytes.sliced(10, size).toByteArray();
    qint64 offset = 0;
    if (tagFlags & 0x40) { // extended header
        if (frames.size() < 4)
            return std::nullopt;
        offset = version == 4 ? unmaskedSynchsafe(frames, 0) : bigEndian32(frames, 0) + 4;
    }
    const qint64 tagEnd = frames.size();
    for (;;) {
        if (offset < 0 || tagEnd - offset < 10)
            return std::nullopt;
        const QByteArrayView id = QByteArrayView(frames).sliced(offset, 4);
        if (id == QByteArrayView("\0\0\0\0", 4))
            return std::nullopt;
        for (char c : id) {
            if (quint8(c) > 0x7F)
                return std::nullopt;
        }
        const qint64 frameSize = version == 4 ? unmaskedSynchsafe(frames, offset + 4) : bigEndian32(frames, offset + 4);
        const qint64 frameEnd = offset + 10 + frameSize;
        if (frameEnd > tagEnd)
            return std::nullopt;
        if (id == QByteArrayView("APIC")) {
            const std::optional<QByteArray> body =
                decodedFrameBody(version, at(frames, offset + 9), QByteArrayView(frames).sliced(offset + 10, frameSize));
            if (body) {
                if (std::optional<QByteArray> picture = parseAPICFrameBodyPictureData(*body))
                    return picture;
            }
        }
        offset = frameEnd;
    }
}

std::optional<QByteArray> extractAPICPictureFromFileIfPresent(const QString& filePath, qint64 headerPeekMaxBytes)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(qMax<qint64>(0, headerPeekMaxBytes));
    file.close();
    if (head.size() <= 9)
        return std::nullopt;
    return extractAPICPictureDataFromID3TagPrefix(head);
}

void writeTagsReplacingFile(const QString& requestedPath, const TrackMetadataPatch& patch,
                            const TagWriteEnvironment& environment)
{
    writeTagsReplacingFile(requestedPath, patch, TrackCanonicalTagPatch{}, environment);
}

void writeTagsReplacingFile(const QString& requestedPath, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                            const TagWriteEnvironment& environment)
{
    if (patch.isEmpty() && facets.isEmpty())
        return;
    // Through a symbolic link the real file is rewritten and the link stays as it is.
    const QString filePath = TagFileReplacement::resolvedTarget(requestedPath);
    QByteArray bytes;
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(Failure::Kind::couldNotReadFile);
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Failure(Failure::Kind::couldNotReadFile);
    }
    const PayloadRange range = audioPayloadRange(bytes);
    const QByteArray oldTag = bytes.first(range.start);

    const std::unique_ptr<MetadataAsset> asset = environment.resolvedItemSource().openAsset(filePath);
    const ChosenPicture picture = choosePicture(filePath, patch, *asset, oldTag);
    const QString name = QFileInfo(filePath).fileName();
    KavroPerf::info(QStringLiteral("MP3ID3MetadataWriter: apicSource=") + picture.source + QStringLiteral(" apicBytes=")
                    + QString::number(picture.data ? picture.data->size() : 0) + QStringLiteral(" file=") + name);

    const OldTagCarryOver carried = carryOverOldTag(oldTag, patch, facets, picture.isNew);
    // The file's own pictures travel as their frames; one is written anew only when none could be
    // carried (or when the patch brings a new one).
    const std::optional<QByteArray> apic = picture.isNew || !carried.carriesPicture ? picture.data : std::nullopt;
    QByteArray content = buildID3v24Tag(patch, facets, apic, carried);
    content.append(QByteArrayView(bytes).sliced(range.start, range.end - range.start));
    content.append(QByteArrayView(bytes).sliced(range.end));
    const bool trailingTags = range.end < bytes.size()
        || (range.end - range.start >= 32 && QByteArrayView(bytes).sliced(range.end - 32, 8) == QByteArrayView("APETAGEX"));
    bytes.clear();
    if (trailingTags)
        content = withTrailingTagsFollowing(content, patch, facets);

    const QString suffix = QFileInfo(filePath).suffix().toLower();
    const TagFileReplacement::TemporaryPathClaim claim(filePath, TagFileReplacement::kMp3Id3TemporaryPrefix,
                                                      suffix.isEmpty() ? QStringLiteral("mp3") : suffix);
    const QString& temporaryPath = claim.path();
    TagFileReplacement::removeLeftoversBeside(filePath);
    TagFileReplacement::removeStale(temporaryPath);
    TagFileReplacement::writeDurably(temporaryPath, content, filePath);
    try {
        if (environment.beforeReplace)
            environment.beforeReplace(temporaryPath);
        TagFileReplacement::replace(temporaryPath, filePath);
    } catch (const TagFileError& error) {
        TagFileReplacement::discard(temporaryPath);
        if (error.kind() == TagFileError::Kind::CannotReplace)
            throw AudioMetadataWriterError::replaceFailed(error.description());
        throw;
    } catch (...) {
        TagFileReplacement::discard(temporaryPath);
        throw;
    }
}

} // namespace kavro::MP3ID3MetadataWriter
