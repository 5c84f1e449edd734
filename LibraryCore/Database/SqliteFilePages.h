// The pages of an SQLite database file read directly, without SQLite, for salvaging what a damaged
// file still holds: the file as its -wal leaves it (the frames of the last whole transaction stand in
// for the file's own pages), its b-tree pages and the records in their cells. Nothing here trusts
// the file: a page, cell or record that does not parse is unreadable, and no read goes past a page
// or the file. Read-only; one object per file, used from one thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace kavro {

class SqliteFilePages {
public:
    // One value of a record, as SQLite stores it.
    struct Value {
        enum class Type { null, integer, real, text, blob };
        Type type = Type::null;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes; // text in the file's encoding, or the blob

        friend bool operator==(const Value&, const Value&) = default;
    };
    using Record = QList<Value>;

    enum class PageType : quint8 { indexInterior = 2, tableInterior = 5, indexLeaf = 10, tableLeaf = 13 };

    struct Cell {
        quint32 leftChild = 0; // interior cells
        qint64 rowid = 0;      // table cells: the row's id (leaf) or the key (interior)
        QByteArray payload;    // leaf and index cells, with its overflow pages followed
    };

    struct BTreePage {
        PageType type = PageType::tableLeaf;
        QList<quint32> children; // interior pages: the cells' left children in order, then the right-most
        QList<Cell> cells;       // the cells that parsed
        int unreadableCells = 0; // cells whose bytes or overflow chain do not hold together
        QList<quint32> overflowPages;
    };

    // Maps the file and, when walPath names an existing file, its -wal. fallbackPageSize serves
    // when neither the file's header nor the -wal's gives a page size. A header whose page size or
    // reserved bytes the file does not read at gives way to the layout whose pages read as b-tree
    // pages, and a text encoding to the one in which the catalogue reads.
    SqliteFilePages(const QString& path, const QString& walPath, int fallbackPageSize);
    // The same over bytes in memory (the file's, and its -wal's or none).
    SqliteFilePages(QByteArray file, QByteArray wal, int fallbackPageSize);

    bool isOpen() const { return m_data != nullptr; }
    bool headerReadable() const { return m_headerReadable; }
    int pageSize() const { return m_pageSize; }
    quint32 pageCount() const { return m_pageCount; }
    // 1 UTF-8, 2 UTF-16le, 3 UTF-16be (UTF-8 when the header cannot say).
    int textEncoding() const { return m_textEncoding; }
    // Pages the -wal holds a committed version of.
    const QSet<quint32>& walPages() const { return m_walPages; }
    // The pages on the free list, as far as the list can be read (none when the header cannot be).
    QSet<quint32> freelistPages() const;

    // Page n (1-based) as the last transaction left it, or a null view outside the file.
    QByteArrayView page(quint32 n) const;
    // Page n parsed as a b-tree page, or nothing when it is not one. Without payloads the cells'
    // bytes and overflow chains are checked but not copied.
    std::optional<BTreePage> bTreePage(quint32 n, bool withPayloads = true) const;

    // The fields of a record, or nothing when its header and body do not agree.
    static std::optional<Record> decodeRecord(QByteArrayView payload);
    // The value as text; text stored as UTF-16 is converted.
    QString text(const Value& value) const;

private:
    void layOut(int fallbackPageSize, const uchar* wal, qint64 walSize);
    void readHeader(int fallbackPageSize);
    void chooseLayout();
    int layoutScore() const;
    void chooseTextEncoding(quint32 stated);
    void readWal(const uchar* wal, qint64 size);
    std::optional<BTreePage> parseBTreePage(quint32 n, bool withPayloads) const;
    static std::optional<Record> decodeRecordBytes(QByteArrayView payload);
    bool payload(QByteArrayView page, qsizetype at, quint64 size, bool tableLeaf, QList<quint32>& overflow, QByteArray* out) const;

    QFile m_file;
    QFile m_walFile;
    QByteArray m_fileBytes;
    QByteArray m_walBytes;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    const uchar* m_wal = nullptr;
    bool m_headerMagic = false;
    bool m_headerReadable = false;
    quint32 m_statedPageSize = 0;
    int m_reservedBytes = 0;
    quint32 m_headerPageCount = 0; // 0: the header's count does not hold
    bool m_layoutSettled = false;  // the header's page count fits the file at the chosen size
    int m_pageSize = 4096;
    int m_usableSize = 4096;
    quint32 m_pageCount = 0;
    int m_textEncoding = 1;
    QHash<quint32, qint64> m_walFrames; // page -> offset of its newest committed frame's data
    QSet<quint32> m_walPages;
};

} // namespace kavro
