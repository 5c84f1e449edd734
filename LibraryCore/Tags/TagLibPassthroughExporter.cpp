/*
 * Writes changed tags into a copy of an audio file and leaves the source as it was.
 * createSession() reads the source's metadata items and detects its container; the session keeps
 * both, so it can later tell kept items from new ones. exportTo() then checks the type, copies the
 * file, rewrites the copy's tags and syncs it, in that order. split() compares the caller's list
 * with the source items by the identity of their value objects, and rewriteTags() turns the
 * difference into removals followed by additions. targetFor() maps an identifier to the field it
 * takes in ID3v2, MP4 or RIFF INFO.
 */
#include "LibraryCore/Tags/TagLibPassthroughExporter.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/TagFieldLookup.h"
#include "LibraryCore/Tags/TagFileReplacement.h"

namespace kavro {

namespace {

namespace Keys = MetadataCommonKeys;

// Picks the branch in rewriteTags(): a container added to writableTypes() needs a case there as
// well.
enum class Container { mpeg, mp4, wav, aiff, flac, ogg, other };

Container detectContainer(const QString& path)
{
    // The QByteArray owns the bytes constData() points to, so it must be a named variable that
    // outlives the call. The false skips the audio properties, which are not needed to tell the
    // container.
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), false);
    if (ref.isNull())
        return Container::other;
    TagLib::File* file = ref.file();
    if (dynamic_cast<TagLib::MPEG::File*>(file))
        return Container::mpeg;
    if (dynamic_cast<TagLib::MP4::File*>(file))
        return Container::mp4;
    if (dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return Container::wav;
    if (dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return Container::aiff;
    if (dynamic_cast<TagLib::FLAC::File*>(file))
        return Container::flac;
    // Ogg::File is the base class of TagLib's Vorbis, Opus, Speex and Ogg FLAC files, so one test
    // covers them. Ogg FLAC does not derive from FLAC::File and therefore ends here.
    if (dynamic_cast<TagLib::Ogg::File*>(file))
        return Container::ogg;
    return Container::other;
}

// The types a session writes; every other container offers only its own type, which is never
// written, so the writer's type rules decide that the format is unsupported.
QStringList writableTypes(Container container)
{
    namespace Types = PassthroughFileTypes;
    switch (container) {
    case Container::mpeg: return {Types::kMPEGLayer3.toString()};
    // Either type is accepted by exportTo(), and the choice does not alter the result: the
    // rewriting goes by the container alone.
    case Container::mp4: return {Types::kAppleM4A.toString(), Types::kMPEG4.toString()};
    case Container::wav: return {Types::kWAVE.toString()};
    case Container::aiff: return {Types::kAIFF.toString()};
    // An empty list makes exportTo() refuse the container before it copies anything.
    default: return {};
    }
}

// Differs from writableTypes() just for the containers that cannot be written, so a session may
// offer a type that its own exportTo() refuses.
QStringList offeredTypes(Container container)
{
    switch (container) {
    case Container::flac: return {QStringLiteral("org.xiph.flac")};
    case Container::ogg: return {QStringLiteral("org.xiph.ogg")};
    case Container::other: return {QStringLiteral("public.audio")};
    default: return writableTypes(container);
    }
}

TagLib::String tagLibString(const QString& text)
{
    // The length is passed along so that a NUL inside the text does not end the string early.
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(std::string(utf8.constData(), size_t(utf8.size())), TagLib::String::UTF8);
}

TagLib::ByteVector tagLibBytes(const QByteArray& bytes)
{
    // Picture data holds zero bytes, so the length is given explicitly; the ByteVector takes its
    // own copy.
    return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
}

bool isPng(const QByteArray& data)
{
    // Tests the eight-byte PNG signature. Both callers label data that fails the test as JPEG.
    return data.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"));
}

// Where a new item goes in each tag format.
struct FieldTarget {
    QString id3Frame;  // empty: not written into ID3v2
    QString mp4Atom;   // empty: not written into MP4
    QString riffField; // empty: not written into a WAV file's INFO chunk
};

// The table is asked first because its entries can name a field in several formats: "id3/TRCK"
// also reaches "trkn" in MP4 and "ITRK" in INFO. An identifier not listed there goes to its own
// format alone, and nullopt makes rewriteTags() skip the item.
std::optional<FieldTarget> targetFor(const QString& identifier)
{
    static const QHash<QString, FieldTarget> common{
        {QStringLiteral("common/title"), {QStringLiteral("TIT2"), QStringLiteral("\u00A9nam"), QStringLiteral("INAM")}},
        {QStringLiteral("common/artist"), {QStringLiteral("TPE1"), QStringLiteral("\u00A9ART"), QStringLiteral("IART")}},
        {QStringLiteral("common/albumName"), {QStringLiteral("TALB"), QStringLiteral("\u00A9alb"), QStringLiteral("IPRD")}},
        {QStringLiteral("common/creationDate"), {QStringLiteral("TDRC"), QStringLiteral("\u00A9day"), QStringLiteral("ICRD")}},
        {QStringLiteral("common/type"), {QStringLiteral("TCON"), QStringLiteral("\u00A9gen"), QStringLiteral("IGNR")}},
        {QStringLiteral("common/contributor"), {QStringLiteral("TCOM"), QStringLiteral("\u00A9wrt"), {}}},
        {QStringLiteral("common/artwork"), {QStringLiteral("APIC"), QStringLiteral("covr"), {}}},
        {QStringLiteral("id3/TRCK"), {QStringLiteral("TRCK"), QStringLiteral("trkn"), QStringLiteral("ITRK")}},
        {QStringLiteral("id3/TPOS"), {QStringLiteral("TPOS"), QStringLiteral("disk"), {}}},
    };
    if (const auto found = common.constFind(identifier); found != common.constEnd())
        return *found;
    const QString keySpace = identifier.section(u'/', 0, 0);
    // Takes everything after the first slash, so a description may contain slashes: "id3/TXXX:A/B"
    // gives the key "TXXX:A/B".
    const QString key = identifier.section(u'/', 1);
    // Accepts a plain four-character frame ID or a TXXX frame with its description. Other long
    // keys, such as "COMM:iTunSMPB", get no target, so such a comment can be removed or kept but
    // not added.
    if (keySpace == Keys::kKeySpaceId3 && (key.size() == 4 || key.startsWith(u"TXXX:")))
        return FieldTarget{key, {}, {}};
    if (keySpace == Keys::kKeySpaceITunes && !key.isEmpty())
        return FieldTarget{{}, key, {}};
    return std::nullopt;
}

// The version the file's ID3v2 tag has: a 2.3 tag stays 2.3 for the readers that take no other.
TagLib::ID3v2::Version versionOf(TagLib::ID3v2::Tag* tag)
{
    // A null tag gives 2.4, as does a tag of any version but 2.3.
    return tag && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// The string value comes first; a number is cut to its whole part, so 127.9 becomes "127". An item
// with neither gives an empty string.
QString textOf(const MetadataItem& item)
{
    if (std::optional<QString> text = item.loadStringValue())
        return *text;
    if (std::optional<double> number = item.loadNumberValue())
        return QString::number(qint64(*number));
    return {};
}

// ---- removing the items the writer left out ----

void removeId3(TagLib::ID3v2::Tag& tag, const QString& key)
{
    if (key.startsWith(u"TXXX:")) {
        const TagLib::String description = tagLibString(key.mid(5));
        // find() returns one frame per call, so the loop runs until no frame with this description
        // is left.
        while (auto* frame = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description))
            tag.removeFrame(frame);
        return;
    }
    // "COMM" is the user's comment (no description); "COMM:iTunSMPB" another program's.
    if (key == u"COMM" || key.startsWith(u"COMM:")) {
        const TagLib::String description = tagLibString(key.mid(5));
        // Iterates over a copy of the list, because removeFrame() changes the tag's own list
        // during the loop.
        const TagLib::ID3v2::FrameList comments = tag.frameList("COMM");
        for (TagLib::ID3v2::Frame* frame : comments) {
            const auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
            // A frame that is not a CommentsFrame has no description to compare and is removed
            // too. For the bare key "COMM", mid(5) is empty, which matches the comments without a
            // description.
            if (!comment || comment->description() == description)
                tag.removeFrame(frame);
        }
        return;
    }
    tag.removeFrames(TagLib::ByteVector(key.toLatin1().constData()));
}

// ---- adding new items ----

void addId3(TagLib::ID3v2::Tag& tag, const QString& frameId, const MetadataItem& item)
{
    const TagLib::ByteVector id(frameId.toLatin1().constData());
    if (frameId == u"APIC") {
        const std::optional<QByteArray> data = item.loadDataValue();
        // Without picture data nothing is added, though a removal made earlier in rewriteTags()
        // stands.
        if (!data || data->isEmpty())
            return;
        // Pictures already in the tag are not replaced here: they leave through removeId3(), when
        // the writer left out the source items of that identifier. The tag owns the new frame
        // after addFrame().
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setTextEncoding(TagLib::String::Latin1);
        picture->setMimeType(isPng(*data) ? "image/png" : "image/jpeg");
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setPicture(tagLibBytes(*data));
        tag.addFrame(picture);
        return;
    }
    // Several values of one field travel NUL-separated: ID3v2.4 keeps them so.
    TagLib::StringList values;
    for (const QString& value : textOf(item).split(QChar(0), Qt::SkipEmptyParts))
        values.append(tagLibString(value));
    if (frameId.startsWith(u"TXXX:")) {
        const TagLib::String description = tagLibString(frameId.mid(5));
        // Clears older frames of the same description first, so the tag ends up with one.
        while (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, description))
            tag.removeFrame(old);
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(description, values, TagLib::String::UTF8);
        tag.addFrame(frame);
        return;
    }
    if (frameId == u"COMM") {
        // Only the user's comment is replaced: a comment with a description is another program's
        // (iTunSMPB's gapless delay and padding, iTunNORM's volume) and stays.
        const TagLib::ID3v2::FrameList comments = tag.frameList("COMM");
        for (TagLib::ID3v2::Frame* old : comments) {
            const auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(old);
            if (!comment || comment->description().isEmpty())
                tag.removeFrame(old);
        }
        auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
        // "XXX" is the ID3v2 code for an unknown language.
        frame->setLanguage("XXX");
        frame->setText(tagLibString(textOf(item)));
        tag.addFrame(frame);
        return;
    }
    // From here on only text frames are written. A four-character ID such as "WOAR" passes
    // targetFor() but is ignored here, and a bare "TXXX" lacks the description that would identify
    // it.
    if (!frameId.startsWith(u'T') || frameId == u"TXXX")
        return;
    // Replaces all frames of this ID. If the added items hold both "common/title" and "id3/TIT2",
    // they meet in TIT2 and the later one wins.
    tag.removeFrames(id);
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    // Empty text splits into no values; the fallback then gives the frame one empty entry rather
    // than none.
    frame->setText(values.isEmpty() ? TagLib::StringList(tagLibString(textOf(item))) : values);
    tag.addFrame(frame);
}

// setItem() replaces the whole atom, so old values need no separate removal. ownCovers is the
// file's cover list as it stood before rewriteTags() removed anything.
void addMp4(TagLib::MP4::Tag& tag, const QString& atom, const MetadataItem& item, const TagLib::MP4::CoverArtList& ownCovers)
{
    const TagLib::String key = tagLibString(atom);
    if (atom == u"covr") {
        const std::optional<QByteArray> data = item.loadDataValue();
        if (!data || data->isEmpty())
            return;
        // The new cover takes the first picture's place (the cover, by custom); the file's others stay.
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(isPng(*data) ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG,
                                            tagLibBytes(*data)));
        // Skips just the first own cover: covers A, B, C and a new N give N, B, C.
        for (auto cover = ownCovers.begin(); cover != ownCovers.end(); ++cover) {
            if (cover != ownCovers.begin())
                covers.append(*cover);
        }
        tag.setItem(key, TagLib::MP4::Item(covers));
        return;
    }
    if (atom == u"trkn" || atom == u"disk") {
        const QString text = textOf(item);
        const std::optional<AudioMetadataReader::FractionalSlot> slot = AudioMetadataReader::parseFractionalSlot(text);
        bool isNumber = false;
        // When the parser yields no number, the part before the slash is tried, and text that is
        // not a number gives 0. "3/12" is stored as the pair 3 and 12; a missing total is stored
        // as 0.
        const int number = slot && slot->number ? *slot->number : text.section(u'/', 0, 0).trimmed().toInt(&isNumber);
        const int total = slot && slot->total ? *slot->total : 0;
        tag.setItem(key, TagLib::MP4::Item(number, total));
        return;
    }
    if (atom == u"tmpo") {
        // The tempo atom holds an integer, so text that is not a whole number becomes 0.
        tag.setItem(key, TagLib::MP4::Item(textOf(item).toInt()));
        return;
    }
    if (atom == u"cpil") {
        // Exactly "1" sets the flag; any other text, including an empty one, clears it.
        tag.setItem(key, TagLib::MP4::Item(textOf(item) == u"1"));
        return;
    }
    if (atom == u"\u00A9gen")
        tag.removeItem("gnre"); // the numeric genre would otherwise stand beside the new text
    // The remaining atoms are written as text, one entry for each NUL-separated value: "A", NUL,
    // "B" gives two entries.
    TagLib::StringList values;
    for (const QString& value : textOf(item).split(QChar(0), Qt::SkipEmptyParts))
        values.append(tagLibString(value));
    tag.setItem(key, TagLib::MP4::Item(values.isEmpty() ? TagLib::StringList(tagLibString(textOf(item))) : values));
}

// Serves one source file. Its source items are the reference against which exportTo() judges the
// list it is given.
class TagLibPassthroughSession final : public PassthroughExportSession {
public:
    TagLibPassthroughSession(QString sourcePath, Container container, QList<MetadataItem> sourceItems)
        : m_sourcePath(std::move(sourcePath)), m_container(container), m_sourceItems(std::move(sourceItems))
    {
    }

    QStringList supportedFileTypes() const override { return offeredTypes(m_container); }

    PassthroughExportOutcome exportTo(const QString& outputPath, const QString& outputFileType,
                                      const QList<MetadataItem>& metadata) override
    {
        // Checked before the copy, so a refused type leaves nothing at outputPath.
        if (!writableTypes(m_container).contains(outputFileType))
            return failed(QStringLiteral("Tags of this container cannot be written as %1.").arg(outputFileType));
        try {
            TagFileReplacement::copy(m_sourcePath, outputPath);
        } catch (const TagFileError& error) {
            return failed(error.description());
        }
        // An empty string means success. After a failure here or in sync(), this method does not
        // delete outputPath; that is left to the caller.
        const QString problem = rewriteTags(outputPath, metadata);
        if (!problem.isEmpty())
            return failed(problem);
        try {
            // Comes last so that the rewritten tags are synced along with the copied audio.
            TagFileReplacement::sync(outputPath);
        } catch (const TagFileError& error) {
            return failed(error.description());
        }
        return {PassthroughExportStatus::completed, std::nullopt};
    }

private:
    static PassthroughExportOutcome failed(const QString& detail)
    {
        return {PassthroughExportStatus::failed, detail};
    }

    // Identifiers of the source whose items were all left out, and the items that are new.
    void split(const QList<MetadataItem>& metadata, QSet<QString>& removed, QList<MetadataItem>& added) const
    {
        // Items are matched by the address of their values, not by content. A copy of a source
        // item counts as kept, while an item rebuilt with the same text counts as new and its
        // original as left out.
        QSet<const MetadataItemValues*> sourceValues;
        for (const MetadataItem& item : m_sourceItems)
            sourceValues.insert(item.values.get());
        QSet<const MetadataItemValues*> listed;
        for (const MetadataItem& item : metadata) {
            listed.insert(item.values.get());
            // An item without values cannot be matched to the source, so it counts as new.
            if (!item.values || !sourceValues.contains(item.values.get()))
                added.append(item);
        }
        QSet<QString> kept;
        for (const MetadataItem& item : m_sourceItems) {
            // Without an identifier there is no field to address, so such an item stays in the
            // file even when the writer left it out.
            if (!item.identifier)
                continue;
            if (item.values && listed.contains(item.values.get()))
                kept.insert(*item.identifier);
            else
                removed.insert(*item.identifier);
        }
        // One field holding both kept and dropped items stays: nothing is removed on a guess.
        removed.subtract(kept);
    }

    // Returns an empty string on success, otherwise the text for the failed outcome.
    QString rewriteTags(const QString& path, const QList<MetadataItem>& metadata) const
    {
        QSet<QString> removed;
        QList<MetadataItem> added;
        split(metadata, removed, added);
        const QByteArray name = QFile::encodeName(path);
        // Shared by all formats: a null pointer means the container has no such tag. WAV passes
        // two tags, so one item can be written twice.
        const auto apply = [&](TagLib::ID3v2::Tag* id3, TagLib::RIFF::Info::Tag* info, TagLib::MP4::Tag* mp4) {
            // Must be read before the removals: once "covr" is removed, the pictures after the
            // first could no longer be put back by addMp4().
            const TagLib::MP4::CoverArtList ownCovers =
                mp4 && mp4->contains("covr") ? mp4->item("covr").toCoverArtList() : TagLib::MP4::CoverArtList();
            // Removals come before additions because a replaced value often uses the same field;
            // the other way round, the new value would be deleted again.
            for (const QString& identifier : removed) {
                const QString keySpace = identifier.section(u'/', 0, 0);
                const QString key = identifier.section(u'/', 1);
                if (id3 && keySpace == Keys::kKeySpaceId3)
                    removeId3(*id3, key);
                else if (info && keySpace == Keys::kKeySpaceRiff)
                    info->removeField(TagLib::ByteVector(key.toLatin1().constData()));
                else if (mp4 && keySpace == Keys::kKeySpaceITunes)
                    mp4->removeItem(tagLibString(key));
            }
            for (const MetadataItem& item : added) {
                const std::optional<FieldTarget> target = item.identifier ? targetFor(*item.identifier) : std::nullopt;
                // An item without a target is skipped silently, and the export can still complete.
                if (!target)
                    continue;
                if (id3 && !target->id3Frame.isEmpty())
                    addId3(*id3, target->id3Frame, item);
                if (mp4 && !target->mp4Atom.isEmpty())
                    addMp4(*mp4, target->mp4Atom, item, ownCovers);
                // WAV readers often look only at INFO: the value goes there as well as into ID3v2.
                if (info && !target->riffField.isEmpty())
                    info->setFieldText(TagLib::ByteVector(target->riffField.toLatin1().constData()),
                                       tagLibString(textOf(item)));
            }
        };
        bool saved = false;
        switch (m_container) {
        case Container::mpeg: {
            TagLib::MPEG::File file(name.constData(), false);
            if (!file.isValid())
                return QStringLiteral("TagLib could not open the copy as MPEG audio.");
            // Read before the tag is edited and handed to save(), which would otherwise write
            // version 2.4.
            const TagLib::ID3v2::Version version = versionOf(file.ID3v2Tag(false));
            apply(file.ID3v2Tag(true), nullptr, nullptr);
            // Saves the ID3v2 tag alone. StripNone leaves ID3v1 and APE tags in place, and
            // DoNotDuplicate keeps TagLib from copying values between ID3v1 and ID3v2.
            saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
            break;
        }
        case Container::mp4: {
            TagLib::MP4::File file(name.constData(), false);
            if (!file.isValid())
                return QStringLiteral("TagLib could not open the copy as MPEG-4 audio.");
            apply(nullptr, nullptr, file.tag());
            saved = file.save();
            break;
        }
        case Container::wav: {
            TagLib::RIFF::WAV::File file(name.constData(), false);
            if (!file.isValid())
                return QStringLiteral("TagLib could not open the copy as WAVE audio.");
            // ID3v2Tag() returns an object even when the file has no such chunk, so hasID3v2Tag()
            // tells whether there is a version to keep.
            const TagLib::ID3v2::Version version = file.hasID3v2Tag() ? versionOf(file.ID3v2Tag()) : TagLib::ID3v2::v4;
            apply(file.ID3v2Tag(), file.InfoTag(), nullptr);
            // AllTags is needed because apply() may have changed both the ID3v2 and the INFO tag.
            saved = file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, version);
            break;
        }
        case Container::aiff: {
            TagLib::RIFF::AIFF::File file(name.constData(), false);
            if (!file.isValid())
                return QStringLiteral("TagLib could not open the copy as AIFF audio.");
            const TagLib::ID3v2::Version version = file.hasID3v2Tag() ? versionOf(file.tag()) : TagLib::ID3v2::v4;
            apply(file.tag(), nullptr, nullptr);
            saved = file.save(version);
            break;
        }
        default:
            // exportTo() already refuses these containers, since writableTypes() is empty for
            // them.
            return QStringLiteral("Tags of this container cannot be written.");
        }
        return saved ? QString() : QStringLiteral("TagLib could not save the tags of “%1”.").arg(QFileInfo(path).fileName());
    }

    QString m_sourcePath;
    Container m_container;
    // Holding the items also keeps their values alive, so the addresses compared in split() cannot
    // be reused by new items.
    QList<MetadataItem> m_sourceItems;
};

} // namespace

// Returns null when the path is not a regular file or its metadata cannot be loaded. An
// unsupported container still gets a session, whose exportTo() then reports the failure.
std::unique_ptr<PassthroughExportSession> TagLibPassthroughExporter::createSession(const QString& sourcePath,
                                                                                   MetadataAsset& sourceAsset) const
{
    if (!QFileInfo(sourcePath).isFile())
        return nullptr;
    QList<MetadataItem> items;
    try {
        items = sourceAsset.loadMetadata();
    } catch (const std::exception&) {
        return nullptr; // the session could not tell kept items from new ones
    }
    return std::make_unique<TagLibPassthroughSession>(sourcePath, detectContainer(sourcePath), std::move(items));
}

} // namespace kavro
