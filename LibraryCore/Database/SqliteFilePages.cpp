#include "LibraryCore/Database/SqliteFilePages.h"

#include <bit>
#include <cstring>
#include <QFileInfo>

namespace kavro {

namespace {

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]); }
quint32 le32(const uchar* p) { return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]); }
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

const uchar* bytes(QByteArrayView view) { return reinterpret_cast<const uchar*>(view.data()); }

bool validPageSize(quint32 size) { return size >= 512 && size <= 65536 && std::has_single_bit(size); }

// SQLite's variable-length integer at view[at], at most nine bytes; its value and length, or
// nothing when it runs past the end.
std::optional<std::pair<quint64, int>> varint(QByteArrayView view, qsizetype at)
{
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

qint64 contentSize(quint64 serialType)
{
    static constexpr qint64 fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (serialType < 10)
        return fixed[serialType];
    return qint64((serialType - (serialType % 2 ? 13 : 12)) / 2);
}

constexpr char kMagic[] = "SQLite format 3";
constexpr quint32 kWalMagic = 0x377f0682;

} // namespace

SqliteFilePages::SqliteFilePages(const QString& path, const QString& walPath, int fallbackPageSize) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly) || m_file.size() < 1)
        return;
    m_size = m_file.size();
    m_data = m_file.map(0, m_size);
    if (!m_data)
        return;
    readHeader(fallbackPageSize);
    if (!walPath.isEmpty() && QFileInfo::exists(walPath))
        readWal(walPath);
    // The header as the last transaction left it: page 1 may be in the -wal.
    const QByteArrayView first = page(1);
    m_headerReadable = first.size() >= 100 && std::memcmp(first.data(), kMagic, sizeof kMagic) == 0
        && (be16(bytes(first) + 16) == 1 ? 65536 : be16(bytes(first) + 16)) == m_pageSize && bytes(first)[21] == 64
        && bytes(first)[22] == 32 && bytes(first)[23] == 32;
    if (m_headerReadable) {
        m_usableSize = m_pageSize - bytes(first)[20];
        const quint32 encoding = be32(bytes(first) + 56);
        m_textEncoding = encoding >= 1 && encoding <= 3 ? int(encoding) : 1;
    }
    if (m_usableSize < 480)
        m_usableSize = m_pageSize;
}

void SqliteFilePages::readHeader(int fallbackPageSize)
{
    const bool magic = m_size >= 100 && std::memcmp(m_data, kMagic, sizeof kMagic) == 0;
    const quint32 stated = magic ? (be16(m_data + 16) == 1 ? 65536 : be16(m_data + 16)) : 0;
    // A header gone takes the -wal's page size (readWal), else the caller's.
    m_pageSize = int(validPageSize(stated) ? stated : validPageSize(quint32(fallbackPageSize)) ? quint32(fallbackPageSize) : 4096);
    m_usableSize = m_pageSize;
    // The page count of the header holds only while the change counter it was written with does.
    const quint32 counted = magic ? be32(m_data + 28) : 0;
    const bool countValid = magic && counted > 0 && be32(m_data + 24) == be32(m_data + 92);
    m_pageCount = countValid ? counted : quint32(m_size / m_pageSize);
}

void SqliteFilePages::readWal(const QString& walPath)
{
    m_walFile.setFileName(walPath);
    if (!m_walFile.open(QIODevice::ReadOnly) || m_walFile.size() < 32)
        return;
    const qint64 size = m_walFile.size();
    m_wal = m_walFile.map(0, size);
    if (!m_wal)
        return;
    const quint32 magic = be32(m_wal);
    if ((magic & ~1u) != kWalMagic)
        return;
    const bool bigEndian = magic & 1;
    quint32 s1 = 0;
    quint32 s2 = 0;
    const auto checksum = [&](const uchar* p, qsizetype n) {
        for (qsizetype i = 0; i + 8 <= n; i += 8) {
            s1 += (bigEndian ? be32(p + i) : le32(p + i)) + s2;
            s2 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s1;
        }
    };
    checksum(m_wal, 24);
    if (s1 != be32(m_wal + 24) || s2 != be32(m_wal + 28))
        return;
    const quint32 walPageSize = be32(m_wal + 8);
    if (!validPageSize(walPageSize))
        return;
    if (walPageSize != quint32(m_pageSize)) {
        // A file whose own header is gone takes the -wal's page size; otherwise the two must agree.
        const bool fileHeaderValid = m_size >= 100 && std::memcmp(m_data, kMagic, sizeof kMagic) == 0
            && validPageSize(be16(m_data + 16) == 1 ? 65536 : be16(m_data + 16));
        if (fileHeaderValid)
            return;
        m_pageSize = int(walPageSize);
        m_usableSize = m_pageSize;
        m_pageCount = quint32(m_size / m_pageSize);
    }
    const quint32 salt1 = be32(m_wal + 16);
    const quint32 salt2 = be32(m_wal + 20);
    const qint64 frameSize = 24 + qint64(m_pageSize);
    QHash<quint32, qint64> pending;
    for (qint64 at = 32; at + frameSize <= size; at += frameSize) {
        const uchar* frame = m_wal + at;
        if (be32(frame + 8) != salt1 || be32(frame + 12) != salt2)
            break;
        checksum(frame, 8);
        checksum(frame + 24, m_pageSize);
        if (s1 != be32(frame + 16) || s2 != be32(frame + 20))
            break;
        const quint32 pageNumber = be32(frame);
        if (pageNumber == 0)
            break;
        pending.insert(pageNumber, at + 24);
        if (const quint32 committedSize = be32(frame + 4)) {
            // A whole transaction: its pages stand, and the file has the size it committed.
            for (auto it = pending.cbegin(); it != pending.cend(); ++it)
                m_walFrames.insert(it.key(), it.value());
            pending.clear();
            m_pageCount = committedSize;
        }
    }
    for (auto it = m_walFrames.cbegin(); it != m_walFrames.cend(); ++it)
        if (it.key() <= m_pageCount)
            m_walPages.insert(it.key());
}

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
    while (trunk != 0 && !pages.contains(trunk)) {
        const QByteArrayView view = page(trunk);
        if (view.isNull())
            break;
        pages.insert(trunk);
        const quint32 leaves = be32(bytes(view) + 4);
        if (leaves > quint32(m_usableSize / 4 - 2))
            break;
        for (quint32 i = 0; i < leaves; ++i)
            pages.insert(be32(bytes(view) + 8 + 4 * i));
        trunk = be32(bytes(view));
    }
    return pages;
}

bool SqliteFilePages::payload(QByteArrayView view, qsizetype at, quint64 size, bool tableLeaf, QList<quint32>& overflow,
                              QByteArray* out) const
{
    const qint64 usable = m_usableSize;
    const qint64 maxLocal = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    if (size > quint64(1) << 31)
        return false;
    const qint64 total = qint64(size);
    qint64 local = total;
    if (total > maxLocal) {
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
        if (next < 2 || next > m_pageCount || overflow.contains(next) || overflow.size() > qsizetype(m_pageCount))
            return false;
        const QByteArrayView chained = page(next);
        if (chained.isNull())
            return false;
        overflow.append(next);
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
    const QByteArrayView view = page(n);
    if (view.isNull())
        return std::nullopt;
    const qsizetype header = n == 1 ? 100 : 0;
    const uchar* p = bytes(view);
    const uchar type = p[header];
    if (type != 2 && type != 5 && type != 10 && type != 13)
        return std::nullopt;
    const bool interior = type == 2 || type == 5;
    const qsizetype headerSize = interior ? 12 : 8;
    const qsizetype usable = m_usableSize;
    const int cellCount = be16(p + header + 3);
    const qsizetype pointersEnd = header + headerSize + 2 * qsizetype(cellCount);
    if (pointersEnd > usable)
        return std::nullopt;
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
        if (interior)
            out.children.append(cell.leftChild);
        out.cells.append(std::move(cell));
    }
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
    const auto headerSize = varint(payload, 0);
    if (!headerSize || headerSize->first < quint64(headerSize->second) || headerSize->first > quint64(payload.size()))
        return std::nullopt;
    const qsizetype headerEnd = qsizetype(headerSize->first);
    QList<quint64> types;
    qsizetype at = headerSize->second;
    const QByteArrayView header = payload.first(headerEnd);
    while (at < headerEnd) {
        const auto type = varint(header, at);
        if (!type || type->first == 10 || type->first == 11)
            return std::nullopt;
        types.append(type->first);
        at += type->second;
    }
    qint64 body = 0;
    for (const quint64 type : std::as_const(types)) {
        body += contentSize(type);
        if (headerEnd + body > payload.size())
            return std::nullopt;
    }
    if (headerEnd + body != payload.size())
        return std::nullopt;
    Record record;
    record.reserve(types.size());
    const uchar* p = bytes(payload) + headerEnd;
    for (const quint64 type : std::as_const(types)) {
        Value value;
        const qint64 length = contentSize(type);
        if (type >= 1 && type <= 6) {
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
            value.type = Value::Type::integer;
            value.integer = type == 9 ? 1 : 0;
        } else if (type >= 12) {
            value.type = type % 2 ? Value::Type::text : Value::Type::blob;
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
    QList<char16_t> units(value.bytes.size() / 2);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const uchar a = uchar(value.bytes[2 * i]);
        const uchar b = uchar(value.bytes[2 * i + 1]);
        units[i] = m_textEncoding == 2 ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    return QString::fromUtf16(units.constData(), units.size());
}

} // namespace kavro
