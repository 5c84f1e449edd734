/*
 * Reads an SQLite database straight from its bytes, with the committed pages of its -wal laid over
 * it, and goes on when the header is damaged. Both constructors end in layOut, which settles the
 * page size, then the -wal, then the text encoding, each step relying on the one before. From then
 * on page() finds the bytes of a page, bTreePage() cuts them into cells, decodeRecord() turns a
 * payload into values and text() decodes a string. Page size, usable size and page count are
 * shared members that the parsing reads, so the layout trials set them before each attempt.
 */
#include "LibraryCore/Database/SqliteFilePages.h"

#include "LibraryCore/Database/WalChecksum.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <QFileInfo>

namespace kavro {

namespace {

using WalChecksum::be32;
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

const uchar* bytes(QByteArrayView view) { return reinterpret_cast<const uchar*>(view.data()); }

bool validPageSize(quint32 size) { return size >= 512 && size <= 65536 && std::has_single_bit(size); }

// SQLite's variable-length integer at view[at], at most nine bytes; its value and length, or
// nothing when it runs past the end.
std::optional<std::pair<quint64, int>> varint(QByteArrayView view, qsizetype at)
{
    // The first eight bytes give seven bits each and the ninth all eight, 64 in total. 0x81 0x01
    // reads as (1 << 7) | 1 = 129 with length 2.
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= view.size())
            return std::nullopt;
        const uchar byte = uchar(view[at + i]);
        if (i == 8)
            return std::make_pair((value << 8) | byte, 9);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return std::make_pair(value, i + 1);
    }
    return std::nullopt;
}

// The bytes a value of the serial type takes; a nine-byte type can claim up to 2^63.
quint64 contentSize(quint64 serialType)
{
    // Types below 10 have set sizes; from 12 on, even is a blob and odd a text, so 18 and 19 both
    // mean three bytes. Types 10 and 11 would wrap below zero here, so decodeRecordBytes turns
    // them away first.
    static constexpr quint64 fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (serialType < 10)
        return fixed[serialType];
    return (serialType - (serialType % 2 ? 13 : 12)) / 2;
}

// sizeof counts the closing zero byte, so the comparisons cover the full 16 bytes that open an
// SQLite file.
constexpr char kMagic[] = "SQLite format 3";

} // namespace

SqliteFilePages::SqliteFilePages(const QString& path, const QString& walPath, int fallbackPageSize) : m_file(path)
{
    // An early return skips layOut; while m_data is null, page() answers an empty view for every
    // number.
    if (!m_file.open(QIODevice::ReadOnly) || m_file.size() < 1)
        return;
    m_size = m_file.size();
    m_data = m_file.map(0, m_size);
    if (!m_data)
        return;
    const uchar* wal = nullptr;
    qint64 walSize = 0;
    if (!walPath.isEmpty() && QFileInfo::exists(walPath)) {
        m_walFile.setFileName(walPath);
        // A -wal shorter than its 32-byte header is passed over, and a failed mapping leaves wal
        // null; either way the file is read alone.
        if (m_walFile.open(QIODevice::ReadOnly) && m_walFile.size() >= 32) {
            walSize = m_walFile.size();
            wal = m_walFile.map(0, walSize);
        }
    }
    layOut(fallbackPageSize, wal, walSize);
}

SqliteFilePages::SqliteFilePages(QByteArray file, QByteArray wal, int fallbackPageSize)
    : m_fileBytes(std::move(file)), m_walBytes(std::move(wal))
{
    if (m_fileBytes.isEmpty())
        return;
    // These pointers lead into the member arrays, which therefore have to stay unchanged for as
    // long as pages are read.
    m_data = reinterpret_cast<const uchar*>(m_fileBytes.constData());
    m_size = m_fileBytes.size();
    layOut(fallbackPageSize, m_walBytes.size() >= 32 ? reinterpret_cast<const uchar*>(m_walBytes.constData()) : nullptr,
           m_walBytes.size());
}

// The order matters: the -wal's frames can be stepped through only once a page size stands, and
// page 1 is fetched after readWal so that a committed copy in the -wal is the one checked.
void SqliteFilePages::layOut(int fallbackPageSize, const uchar* wal, qint64 walSize)
{
    readHeader(fallbackPageSize);
    chooseLayout();
    if (wal)
        readWal(wal, walSize);
    // The header as the last transaction left it: page 1 may be in the -wal.
    const QByteArrayView first = page(1);
    // Bytes 21 to 23 are the payload fractions, which the file format fixes at 64, 32 and 32;
    // together with the magic they tell a real header from a page that merely starts like one.
    m_headerReadable = first.size() >= 100 && std::memcmp(first.data(), kMagic, sizeof kMagic) == 0 && bytes(first)[21] == 64
        && bytes(first)[22] == 32 && bytes(first)[23] == 32;
    if (m_headerReadable)
        chooseTextEncoding(be32(bytes(first) + 56));
}

void SqliteFilePages::readHeader(int fallbackPageSize)
{
    m_headerMagic = m_size >= 100 && std::memcmp(m_data, kMagic, sizeof kMagic) == 0;
    // The field has two bytes, too few for 65536, so the format stores that size as 1.
    m_statedPageSize = m_headerMagic ? (be16(m_data + 16) == 1 ? 65536 : be16(m_data + 16)) : 0;
    // A header gone takes the -wal's page size (readWal), else the caller's.
    m_pageSize = int(validPageSize(m_statedPageSize) ? m_statedPageSize
                     : validPageSize(quint32(fallbackPageSize)) ? quint32(fallbackPageSize)
                                                                : 4096);
    m_reservedBytes = m_headerMagic ? m_data[20] : 0;
    // SQLite needs at least 480 usable bytes in a page. A reserve that leaves less is disregarded:
    // 512 with 40 reserved would leave 472, so the full 512 is used.
    m_usableSize = m_pageSize - m_reservedBytes >= 480 ? m_pageSize - m_reservedBytes : m_pageSize;
    // The page count of the header holds only while the change counter it was written with does.
    const quint32 counted = m_headerMagic ? be32(m_data + 28) : 0;
    m_headerPageCount = m_headerMagic && counted > 0 && be32(m_data + 24) == be32(m_data + 92) ? counted : 0;
    // Without a valid header count the file's length decides, and a partial page at the end is not
    // counted.
    m_pageCount = m_headerPageCount > 0 ? m_headerPageCount : quint32(m_size / m_pageSize);
}

// Scores the layout now held in m_pageSize, m_usableSize and m_pageCount, which the caller sets
// first. A catalogue of one clean leaf naming one table and one index, both with sound roots,
// scores 2 + 2 + 2 = 6.
int SqliteFilePages::layoutScore() const
{
    // The catalogue's tree from page 1: each page of it that reads whole, and each tree it names
    // whose root reads as a page of its kind. At a wrong size the roots land on other pages.
    int score = 0;
    QList<quint32> stack{1};
    QSet<quint32> seen;
    // The seen set keeps a damaged tree that points back at itself from looping, and the limit of
    // 64 pages bounds the cost of each trial.
    while (!stack.isEmpty() && seen.size() < 64) {
        const quint32 n = stack.takeLast();
        if (seen.contains(n))
            continue;
        seen.insert(n);
        const std::optional<BTreePage> tree = bTreePage(n);
        if (!tree || (tree->type != PageType::tableLeaf && tree->type != PageType::tableInterior))
            continue;
        score += tree->unreadableCells == 0 ? 2 : 1;
        if (tree->type == PageType::tableInterior) {
            stack += tree->children;
            continue;
        }
        for (const Cell& cell : tree->cells) {
            const std::optional<Record> record = decodeRecord(cell.payload);
            // A catalogue row has five columns with the root page in the fourth. Views and
            // triggers have no root and store 0 there, so the lower bound of 2 passes over them
            // along with damaged rows.
            if (!record || record->size() != 5 || record->at(3).type != Value::Type::integer || record->at(3).integer < 2
                || record->at(3).integer > m_pageCount || record->at(0).bytes.isEmpty())
                continue;
            // The root is parsed without payloads: its cells and overflow chains are still
            // checked, but nothing is copied.
            const std::optional<BTreePage> root = bTreePage(quint32(record->at(3).integer), false);
            // "index" begins with an i in every encoding's first or second byte; "table" with a t.
            const bool index = record->at(0).bytes.contains('i');
            if (root && root->unreadableCells == 0
                && (index ? root->type == PageType::indexLeaf || root->type == PageType::indexInterior
                          : root->type == PageType::tableLeaf || root->type == PageType::tableInterior))
                score += 2;
        }
    }
    return score;
}

// Tries each candidate by setting the layout members and scoring them, then puts the winner back.
// Without the magic the size picked by readHeader stays.
void SqliteFilePages::chooseLayout()
{
    if (!m_headerMagic)
        return;
    // The header's page size and reserved bytes are two bytes each: when the file does not read at
    // them, the size (and reserve) whose pages read as b-tree pages is the file's. A header page
    // count that fits the file's length exactly settles it.
    struct Layout {
        int pageSize;
        int reserved;
    };
    QList<Layout> layouts;
    // The stated layout goes first, and a later one must score strictly higher to replace it, so a
    // tie keeps what the header says.
    if (validPageSize(m_statedPageSize))
        layouts.append({int(m_statedPageSize), m_reservedBytes});
    for (int size = 512; size <= 65536 && size <= m_size; size *= 2)
        for (const int reserved : {m_reservedBytes, 0})
            if (size - reserved >= 480 && std::none_of(layouts.cbegin(), layouts.cend(), [&](const Layout& l) {
                    return l.pageSize == size && l.reserved == reserved;
                }))
                layouts.append({size, reserved});
    int bestScore = -1;
    // This starting value survives only when there is no candidate at all, as with an invalid
    // stated size in a file shorter than 512 bytes.
    Layout best{m_pageSize, m_pageSize - m_usableSize};
    for (const Layout& layout : std::as_const(layouts)) {
        m_pageSize = layout.pageSize;
        m_usableSize = layout.pageSize - layout.reserved;
        m_pageCount = quint32(m_size / m_pageSize);
        // A header count of 10 at 4096 bytes fits a file of exactly 40960 bytes.
        const bool fits = m_headerPageCount > 0 && qint64(m_headerPageCount) * m_pageSize == m_size;
        const int score = layoutScore() + (fits ? 100000 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = layout;
            // Follows the best candidate so far, so after the loop it tells whether the winner
            // fits; readWal then refuses a -wal of another page size.
            m_layoutSettled = fits;
        }
    }
    m_pageSize = best.pageSize;
    m_usableSize = best.pageSize - best.reserved;
    // The trials counted pages by file length; a valid header count takes over again here.
    m_pageCount = m_headerPageCount > 0 ? m_headerPageCount : quint32(m_size / m_pageSize);
}

void SqliteFilePages::chooseTextEncoding(quint32 stated)
{
    // The encoding in which the catalogue's first words read as "table", "index", "view" or "trigger".
    const auto score = [&](int encoding) {
        // text() decodes by this member, so each trial has to set it, and the assignment after the
        // loop is needed to undo the last trial.
        m_textEncoding = encoding;
        int words = 0;
        const std::optional<BTreePage> first = bTreePage(1);
        QList<quint32> leaves;
        if (first && first->type == PageType::tableLeaf)
            leaves.append(1);
        else if (first && first->type == PageType::tableInterior)
            leaves = first->children.first(std::min<qsizetype>(first->children.size(), 8));
        for (const quint32 n : std::as_const(leaves)) {
            const std::optional<BTreePage> leaf = bTreePage(n);
            if (!leaf)
                continue;
            for (const Cell& cell : leaf->cells)
                if (const std::optional<Record> record = decodeRecord(cell.payload);
                    record && !record->isEmpty() && record->first().type == Value::Type::text)
                    if (const QString type = text(record->first());
                        type == u"table" || type == u"index" || type == u"view" || type == u"trigger")
                        ++words;
        }
        return words;
    };
    // The stated encoding is tried first and wins ties, so an empty catalogue, where each encoding
    // finds 0 words, keeps it.
    QList<int> encodings;
    if (stated >= 1 && stated <= 3)
        encodings.append(int(stated));
    for (int e = 1; e <= 3; ++e)
        if (!encodings.contains(e))
            encodings.append(e);
    int best = encodings.first();
    int bestScore = -1;
    for (const int encoding : std::as_const(encodings))
        if (const int words = score(encoding); words > bestScore) {
            bestScore = words;
            best = encoding;
        }
    m_textEncoding = best;
}

// Collects the newest committed copy of each page into m_walFrames and stops at the first frame
// that does not hold. Pages taken before that point remain valid.
void SqliteFilePages::readWal(const uchar* wal, qint64 size)
{
    m_wal = wal;
    WalChecksum::Sum sum;
    if (!WalChecksum::headerHolds(m_wal, sum))
        return;
    const quint32 walPageSize = be32(m_wal + 8);
    if (!validPageSize(walPageSize))
        return;
    if (walPageSize != quint32(m_pageSize)) {
        // The -wal's header is checksummed, the file's page size is two bytes: the -wal's size
        // stands unless the file's page count settled the file's own, or the file's own pages read
        // worse at it than at the size they were chosen by (then it is another file's -wal, and
        // its frames would put another library's rows in this one).
        if (m_layoutSettled)
            return;
        const int chosenPageSize = m_pageSize;
        const int chosenUsableSize = m_usableSize;
        const quint32 chosenPageCount = m_pageCount;
        // With no magic in the file there is nothing to weigh against, and the -wal's page size is
        // taken outright.
        const int chosenScore = m_headerMagic ? layoutScore() : -1;
        m_pageSize = int(walPageSize);
        m_usableSize = m_pageSize - m_reservedBytes >= 480 ? m_pageSize - m_reservedBytes : m_pageSize;
        m_pageCount = quint32(m_size / m_pageSize);
        if (m_headerMagic && layoutScore() < chosenScore) {
            m_pageSize = chosenPageSize;
            m_usableSize = chosenUsableSize;
            m_pageCount = chosenPageCount;
            return;
        }
    }
    const quint32 salt1 = be32(m_wal + 16);
    const quint32 salt2 = be32(m_wal + 20);
    // Each frame is a 24-byte header and one page. At 4096 bytes the first frame starts at 32 and
    // the second at 4152.
    const qint64 frameSize = 24 + qint64(m_pageSize);
    QHash<quint32, qint64> pending;
    for (qint64 at = 32; at + frameSize <= size; at += frameSize) {
        const uchar* frame = m_wal + at;
        // A -wal is reused from its start after a checkpoint, with new salts in its header; frames
        // whose salts differ are left over from an earlier round.
        if (be32(frame + 8) != salt1 || be32(frame + 12) != salt2)
            break;
        // The sum runs on from frame to frame, so a frame cannot be checked alone or out of order.
        // It covers the page number, the commit size and the page, but not the salts or the stored
        // checksum.
        sum.add(frame, 8);
        sum.add(frame + 24, m_pageSize);
        if (!sum.matches(frame + 16))
            break;
        const quint32 pageNumber = be32(frame);
        if (pageNumber == 0)
            break;
        // Frames wait here until a commit frame arrives, so a transaction cut short never reaches
        // m_walFrames. A later frame for the same page replaces the earlier one.
        pending.insert(pageNumber, at + 24);
        if (const quint32 committedSize = be32(frame + 4)) {
            // A whole transaction: its pages stand, and the file has the size it committed.
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                m_walFrames.insert(it.key(), it.value());
            pending.clear();
            m_pageCount = committedSize;
        }
    }
    // A later commit may have shrunk the database; pages past its final size are left out here, as
    // page() also refuses them.
    for (auto it = m_walFrames.cbegin(); it != m_walFrames.cend(); ++it)
        if (it.key() <= m_pageCount)
            m_walPages.insert(it.key());
}

// Pages count from 1, so page 3 at 4096 bytes starts at offset 8192. The view borrows the mapped
// or held bytes, and it is null for page 0, a number past the count, or a page the file ends
// within.
QByteArrayView SqliteFilePages::page(quint32 n) const
{
    if (!m_data || n == 0 || n > m_pageCount)
        return {};
    if (const auto frame = m_walFrames.constFind(n); frame != m_walFrames.cend())
        return QByteArrayView(reinterpret_cast<const char*>(m_wal + *frame), m_pageSize);
    const qint64 offset = qint64(n - 1) * m_pageSize;
    if (offset + m_pageSize > m_size)
        return {};
    return QByteArrayView(reinterpret_cast<const char*>(m_data + offset), m_pageSize);
}

QSet<quint32> SqliteFilePages::freelistPages() const
{
    QSet<quint32> pages;
    if (!m_headerReadable)
        return pages;
    quint32 trunk = be32(bytes(page(1)) + 32);
    // A trunk page holds the next trunk's number, a count of leaves, then the leaf numbers. The
    // check against pages already gathered ends a chain that loops.
    while (trunk != 0 && !pages.contains(trunk)) {
        const QByteArrayView view = page(trunk);
        // A trunk that reads as a b-tree page is a head or link written over: the list ends there.
        if (view.isNull() || bTreePage(trunk, false))
            break;
        pages.insert(trunk);
        const quint32 leaves = be32(bytes(view) + 4);
        // With 4096 usable bytes at most 1022 numbers fit after the first eight bytes, so a larger
        // count is damage and would read past the page.
        if (leaves > quint32(m_usableSize / 4 - 2))
            break;
        for (quint32 i = 0; i < leaves; ++i)
            pages.insert(be32(bytes(view) + 8 + 4 * i));
        trunk = be32(bytes(view));
    }
    return pages;
}

// Checks one cell's payload and its overflow chain, copying it only when out is given. On false,
// out and overflow may be partly filled, so the caller drops the cell.
bool SqliteFilePages::payload(QByteArrayView view, qsizetype at, quint64 size, bool tableLeaf, QList<quint32>& overflow,
                              QByteArray* out) const
{
    const qint64 usable = m_usableSize;
    const qint64 maxLocal = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    // No chain is longer than the file has pages.
    if (size > quint64(1) << 31 || size > quint64(m_pageCount + 1) * quint64(usable))
        return false;
    const qint64 total = qint64(size);
    qint64 local = total;
    if (total > maxLocal) {
        // SQLite keeps just enough in the cell to fill the last overflow page. With 4096 usable
        // bytes, a table row of 5000 exceeds 4061, so k = 489 + 4511 % 4092 = 908 stays local and
        // the other 4092 fill one page.
        const qint64 k = minLocal + (total - minLocal) % (usable - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    if (at + local > usable)
        return false;
    if (out) {
        out->reserve(total);
        out->append(reinterpret_cast<const char*>(bytes(view) + at), local);
    }
    if (local == total)
        return true;
    if (at + local + 4 > usable)
        return false;
    quint32 next = be32(bytes(view) + at + local);
    qint64 remaining = total - local;
    while (remaining > 0) {
        // Page 1 is never an overflow page, and a number met twice means the chain loops.
        if (next < 2 || next > m_pageCount || overflow.contains(next) || overflow.size() > qsizetype(m_pageCount))
            return false;
        const QByteArrayView chained = page(next);
        if (chained.isNull())
            return false;
        overflow.append(next);
        // An overflow page gives its first four bytes to the link, leaving usable - 4 for content.
        const qint64 take = std::min(remaining, usable - 4);
        if (out)
            out->append(chained.sliced(4, take));
        remaining -= take;
        next = be32(bytes(chained));
    }
    // The last page of a chain points nowhere; anything else is a page overwritten in its place.
    return next == 0;
}

std::optional<SqliteFilePages::BTreePage> SqliteFilePages::bTreePage(quint32 n, bool withPayloads) const
{
    // A page that cannot be held in memory is a page that gave nothing.
    try {
        return parseBTreePage(n, withPayloads);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Damage to the page's own header or right-most child gives nothing; damage to one cell is counted
// in unreadableCells and the others are kept. Without payloads the cells are checked just as
// strictly but come back with an empty payload.
std::optional<SqliteFilePages::BTreePage> SqliteFilePages::parseBTreePage(quint32 n, bool withPayloads) const
{
    const QByteArrayView view = page(n);
    if (view.isNull())
        return std::nullopt;
    // The 100-byte database header comes before the b-tree header on page 1, yet cell pointers
    // still count from the start of the page.
    const qsizetype header = n == 1 ? 100 : 0;
    const uchar* p = bytes(view);
    const uchar type = p[header];
    // 2 and 5 are the interior pages of indexes and tables, 10 and 13 their leaves.
    if (type != 2 && type != 5 && type != 10 && type != 13)
        return std::nullopt;
    const bool interior = type == 2 || type == 5;
    const qsizetype headerSize = interior ? 12 : 8;
    const qsizetype usable = m_usableSize;
    const int cellCount = be16(p + header + 3);
    const qsizetype pointersEnd = header + headerSize + 2 * qsizetype(cellCount);
    if (pointersEnd > usable)
        return std::nullopt;
    // As with the page size, 65536 does not fit two bytes and is stored as 0.
    const qsizetype contentStart = be16(p + header + 5) == 0 ? 65536 : be16(p + header + 5);
    if (cellCount > 0 && (contentStart < pointersEnd || contentStart > usable))
        return std::nullopt;
    if (p[header + 7] > 60) // fragmented free bytes; SQLite defragments before 60
        return std::nullopt;
    BTreePage out;
    out.type = PageType(type);
    const auto childInRange = [this](quint32 child) { return child >= 2 && child <= m_pageCount; };
    for (int i = 0; i < cellCount; ++i) {
        const qsizetype at = be16(p + header + headerSize + 2 * i);
        if (at < contentStart || at >= usable) {
            ++out.unreadableCells;
            continue;
        }
        // Cut to the usable size so that no varint is read out of the reserved bytes.
        const QByteArrayView cellView = view.first(usable);
        Cell cell;
        qsizetype cursor = at;
        bool ok = true;
        if (interior) {
            if (cursor + 4 > usable) {
                ++out.unreadableCells;
                continue;
            }
            cell.leftChild = be32(p + cursor);
            cursor += 4;
            ok = childInRange(cell.leftChild);
        }
        // Interior table cells hold a child and a key, with no payload. The other three kinds have
        // a payload size, followed by a rowid on table leaves alone.
        if (ok && type == 5) {
            const auto key = varint(cellView, cursor);
            ok = key.has_value();
            if (ok)
                cell.rowid = qint64(key->first);
        } else if (ok) {
            const auto size = varint(cellView, cursor);
            ok = size.has_value();
            if (ok) {
                cursor += size->second;
                if (type == 13) {
                    const auto rowid = varint(cellView, cursor);
                    ok = rowid.has_value();
                    if (ok) {
                        cell.rowid = qint64(rowid->first);
                        cursor += rowid->second;
                    }
                }
            }
            if (ok) {
                QList<quint32> overflow;
                ok = payload(view, cursor, size->first, type == 13, overflow, withPayloads ? &cell.payload : nullptr);
                if (ok)
                    out.overflowPages += overflow;
            }
        }
        if (!ok) {
            ++out.unreadableCells;
            continue;
        }
        // Appended only for cells that are kept, so children and cells stay in step, with the
        // right-most child as one extra at the end.
        if (interior)
            out.children.append(cell.leftChild);
        out.cells.append(std::move(cell));
    }
    // A page whose cells all fail most likely just has a fitting type byte. A leaf that states no
    // cells is still a valid, empty page.
    if (cellCount > 0 && out.cells.isEmpty())
        return std::nullopt;
    if (interior) {
        const quint32 rightMost = be32(p + header + 8);
        if (!childInRange(rightMost))
            return std::nullopt;
        out.children.append(rightMost);
    }
    return out;
}

std::optional<SqliteFilePages::Record> SqliteFilePages::decodeRecord(QByteArrayView payload)
{
    try {
        return decodeRecordBytes(payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A record is a header, whose size counts itself, followed by the values, and the two must fill
// the payload exactly. A header of 3, 1, 17 announces a one-byte integer and a two-byte text, so
// the whole has to be 6 bytes.
std::optional<SqliteFilePages::Record> SqliteFilePages::decodeRecordBytes(QByteArrayView payload)
{
    const auto headerSize = varint(payload, 0);
    if (!headerSize || headerSize->first < quint64(headerSize->second) || headerSize->first > quint64(payload.size()))
        return std::nullopt;
    const qsizetype headerEnd = qsizetype(headerSize->first);
    QList<quint64> types;
    qsizetype at = headerSize->second;
    const QByteArrayView header = payload.first(headerEnd);
    while (at < headerEnd) {
        const auto type = varint(header, at);
        // SQLite keeps types 10 and 11 for its own use, and they do not belong in a database file.
        if (!type || type->first == 10 || type->first == 11)
            return std::nullopt;
        types.append(type->first);
        at += type->second;
    }
    // Each size and the running total stay within the body, so no sum can wrap.
    const quint64 room = quint64(payload.size() - headerEnd);
    quint64 body = 0;
    for (const quint64 type : std::as_const(types)) {
        const quint64 size = contentSize(type);
        if (size > room - body)
            return std::nullopt;
        body += size;
    }
    if (body != room)
        return std::nullopt;
    Record record;
    record.reserve(types.size());
    const uchar* p = bytes(payload) + headerEnd;
    for (const quint64 type : std::as_const(types)) {
        Value value;
        const qint64 length = qint64(contentSize(type));
        if (type >= 1 && type <= 6) {
            // Starting from -1 when the top bit is set extends the sign: a single byte 0xFE
            // becomes -2.
            qint64 v = (p[0] & 0x80) ? -1 : 0;
            for (qint64 i = 0; i < length; ++i)
                v = qint64((quint64(v) << 8) | p[i]);
            value.type = Value::Type::integer;
            value.integer = v;
        } else if (type == 7) {
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | p[i];
            value.type = Value::Type::real;
            value.real = std::bit_cast<double>(bits);
        } else if (type == 8 || type == 9) {
            // Types 8 and 9 are the integers 0 and 1 themselves and take no bytes in the body.
            value.type = Value::Type::integer;
            value.integer = type == 9 ? 1 : 0;
        } else if (type >= 12) {
            value.type = type % 2 ? Value::Type::text : Value::Type::blob;
            // Text is kept in the database's own encoding; text() decodes it later. Type 0, NULL,
            // matches no branch and leaves the value as constructed.
            value.bytes = QByteArray(reinterpret_cast<const char*>(p), length);
        }
        p += length;
        record.append(std::move(value));
    }
    return record;
}

QString SqliteFilePages::text(const Value& value) const
{
    if (m_textEncoding == 1)
        return QString::fromUtf8(value.bytes);
    // An odd last byte is dropped, so five bytes give two units. Encoding 2 has the low byte
    // first, 3 the high byte.
    QList<char16_t> units(value.bytes.size() / 2);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const uchar a = uchar(value.bytes[2 * i]);
        const uchar b = uchar(value.bytes[2 * i + 1]);
        units[i] = m_textEncoding == 2 ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    return QString::fromUtf16(units.constData(), units.size());
}

} // namespace kavro
