// A seeded mutational fuzzer of the damaged-file salvage's readers (the page and record decoders,
// the -wal reader and the catalogue's column-list reader), built with AddressSanitizer and
// UndefinedBehaviorSanitizer. Its corpus is a real library file: each run puts page 1 and a few
// pages of it (sometimes with a -wal of their frames) into a small file, damages it as disks and
// editors do (bits, bytes, 16- and 32-bit fields, nine-byte varints, zeroed and copied spans, a cut
// end) and reads every page, cell and record of it; catalogue texts and record payloads are damaged
// and read on their own. A sanitizer's stop prints the seed and the run that replays it.
// Usage: salvage-decoder-fuzz LIBRARY [--seed N] [--runs N] [--run K] (seed 128, or KAVRO_FUZZ_SEED)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include "FuzzReplay.h"
#include "LibraryCore/Database/SqlColumnList.h"
#include "LibraryCore/Database/SqliteFilePages.h"

using kavro::SqliteFilePages;

namespace {

quint64 g_seed = 0;
} // namespace

// Every sanitizer's stop is an abort, so the replay line is printed however the fuzzer is run.
extern "C" const char* __asan_default_options() { return "abort_on_error=1:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace {

struct Corpus {
    int pageSize = 4096;
    QList<QByteArray> pages;
    QList<QByteArray> payloads; // the cells' records
    QStringList catalogue;      // the CREATE texts
};

Corpus readCorpus(const QString& path)
{
    Corpus corpus;
    const SqliteFilePages file(path, QString(), 4096);
    corpus.pageSize = file.pageSize();
    for (quint32 n = 1; n <= file.pageCount(); ++n) {
        corpus.pages.append(file.page(n).toByteArray());
        if (const auto page = file.bTreePage(n))
            for (const SqliteFilePages::Cell& cell : page->cells) {
                if (cell.payload.isEmpty())
                    continue;
                corpus.payloads.append(cell.payload);
                // The catalogue's rows, wherever its tree keeps them.
                if (const auto record = SqliteFilePages::decodeRecord(cell.payload); record && record->size() == 5
                    && record->at(4).type == SqliteFilePages::Value::Type::text && file.text(record->at(4)).startsWith(u"CREATE"))
                    corpus.catalogue.append(file.text(record->at(4)));
            }
    }
    return corpus;
}

class Mutator {
public:
    explicit Mutator(quint64 seed) : m_random(seed) {}

    quint64 below(quint64 n) { return n == 0 ? 0 : m_random() % n; }
    bool chance(int inOf) { return below(quint64(inOf)) == 0; }

    void damage(QByteArray& bytes, const QList<QByteArray>& donors)
    {
        const int edits = 1 + int(below(6));
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(below(quint64(bytes.size())));
            switch (below(9)) {
            case 0: bytes[at] = char(bytes[at] ^ char(1 << below(8))); break;
            case 1: bytes[at] = char(below(256)); break;
            case 2: {
                static constexpr uchar values[] = {0, 1, 0x7f, 0x80, 0xff, 2, 5, 10, 13};
                bytes[at] = char(values[below(sizeof values)]);
                break;
            }
            case 3: put(bytes, at, interesting(), 2); break;
            case 4: put(bytes, at, interesting(), 4); break;
            case 5: // a nine-byte varint claiming the largest sizes
                for (qsizetype i = at; i < bytes.size() && i < at + 9; ++i)
                    bytes[i] = char(i < at + 8 ? 0xff : below(256));
                break;
            case 6: {
                const qsizetype length = qsizetype(below(quint64(std::min<qsizetype>(bytes.size() - at, 512)))) + 1;
                std::fill(bytes.begin() + at, bytes.begin() + at + length, '\0');
                break;
            }
            case 7:
                if (!donors.isEmpty()) {
                    const QByteArray& donor = donors[qsizetype(below(quint64(donors.size())))];
                    if (donor.isEmpty())
                        break;
                    const qsizetype from = qsizetype(below(quint64(donor.size())));
                    const qsizetype length = std::min({donor.size() - from, bytes.size() - at, qsizetype(below(256)) + 1});
                    std::copy(donor.cbegin() + from, donor.cbegin() + from + length, bytes.begin() + at);
                }
                break;
            case 8: // a b-tree page's header fields
                put(bytes, at - at % 4096 + qsizetype(below(12)), interesting(), below(2) ? 2 : 4);
                break;
            }
        }
        if (chance(12))
            bytes.truncate(qsizetype(below(quint64(bytes.size()))));
    }

    void damageText(QString& text)
    {
        static const QStringList pieces{u"\""_qs, u"'"_qs, u"["_qs, u"`"_qs, u"("_qs, u")"_qs, u","_qs, u";"_qs,
                                        u"/*"_qs, u"--"_qs, u" PRIMARY KEY "_qs, u" AS "_qs, u" WITHOUT ROWID"_qs,
                                        u" GENERATED ALWAYS AS (1)"_qs, u"; ATTACH 'x' AS y"_qs, u" CONSTRAINT c CHECK("_qs};
        const int edits = 1 + int(below(4));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(below(quint64(text.size() + 1)));
            switch (below(3)) {
            case 0: text.insert(at, pieces[qsizetype(below(quint64(pieces.size())))]); break;
            case 1: text.remove(at, qsizetype(below(16))); break;
            case 2: text.insert(at, QChar(char16_t(below(0x3000)))); break;
            }
        }
    }

private:
    quint32 interesting()
    {
        static constexpr quint32 values[] = {0, 1, 2, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff, 512, 1024,
                                             4096, 65536, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe};
        return below(4) == 0 ? quint32(m_random()) : values[below(sizeof values / sizeof values[0])];
    }
    static void put(QByteArray& bytes, qsizetype at, quint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            if (at + i >= 0 && at + i < bytes.size())
                bytes[at + i] = char(value >> (8 * (width - 1 - i)));
    }

    std::mt19937_64 m_random;
};

quint32 be32(const char* p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | quint32(uchar(p[3]));
}
void putBe32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A -wal holding the pages as frames of one transaction, with the checksums SQLite writes, so the
// reader goes past its header into the frames.
QByteArray walOf(const QList<QByteArray>& frames, int pageSize, quint32 committedSize)
{
    QByteArray wal(32, '\0');
    putBe32(wal, 0, 0x377f0683);
    putBe32(wal, 4, 3007000);
    putBe32(wal, 8, quint32(pageSize));
    putBe32(wal, 16, 0x1234);
    putBe32(wal, 20, 0x5678);
    quint32 s1 = 0;
    quint32 s2 = 0;
    const auto checksum = [&](const char* p, qsizetype n) {
        for (qsizetype i = 0; i + 8 <= n; i += 8) {
            s1 += be32(p + i) + s2;
            s2 += be32(p + i + 4) + s1;
        }
    };
    checksum(wal.constData(), 24);
    putBe32(wal, 24, s1);
    putBe32(wal, 28, s2);
    for (qsizetype f = 0; f < frames.size(); ++f) {
        QByteArray frame(24, '\0');
        putBe32(frame, 0, quint32(f + 1));
        putBe32(frame, 4, f + 1 == frames.size() ? committedSize : 0);
        putBe32(frame, 8, 0x1234);
        putBe32(frame, 12, 0x5678);
        QByteArray data = frames[f].leftJustified(pageSize, '\0', true);
        checksum(frame.constData(), 8);
        checksum(data.constData(), data.size());
        putBe32(frame, 16, s1);
        putBe32(frame, 20, s2);
        wal += frame + data;
    }
    return wal;
}

// Everything the salvage asks of a file: each page parsed with and without payloads, each cell's
// record decoded and its texts converted, the free list followed.
quint64 readAll(const SqliteFilePages& pages)
{
    quint64 seen = quint64(pages.pageCount()) + quint64(pages.freelistPages().size());
    for (quint32 n = 1; n <= std::min<quint32>(pages.pageCount(), 64); ++n) {
        (void)pages.bTreePage(n, false);
        if (const auto page = pages.bTreePage(n))
            for (const SqliteFilePages::Cell& cell : page->cells)
                if (const auto record = SqliteFilePages::decodeRecord(cell.payload))
                    for (const SqliteFilePages::Value& value : *record)
                        seen += value.type == SqliteFilePages::Value::Type::text ? quint64(pages.text(value).size()) : 1;
    }
    return seen;
}

void runOnce(const Corpus& corpus, quint64 seed)
{
    Mutator m(seed);
    switch (m.below(4)) {
    case 0:
    case 1: { // a small file of page 1 and a few others, damaged; sometimes a -wal of some of them
        QByteArray file = corpus.pages.value(0);
        const int extra = int(m.below(6));
        for (int i = 0; i < extra && corpus.pages.size() > 1; ++i)
            file += corpus.pages[qsizetype(1 + m.below(quint64(corpus.pages.size() - 1)))];
        // The header's page count stays true to the small file, so the layout is the file's own.
        if (file.size() >= 100)
            putBe32(file, 28, quint32(file.size() / corpus.pageSize));
        m.damage(file, corpus.pages);
        QByteArray wal;
        if (m.chance(3)) {
            QList<QByteArray> frames;
            const int count = 1 + int(m.below(3));
            for (int i = 0; i < count; ++i) {
                QByteArray frame = corpus.pages[qsizetype(m.below(quint64(corpus.pages.size())))];
                m.damage(frame, corpus.pages);
                frames.append(frame);
            }
            wal = walOf(frames, m.chance(6) ? corpus.pageSize * 2 : corpus.pageSize, quint32(m.below(12)));
            if (m.chance(4))
                m.damage(wal, {});
        }
        const SqliteFilePages pages(file, wal, m.chance(2) ? 4096 : int(m.below(70000)));
        (void)readAll(pages);
        break;
    }
    case 2: { // one record payload
        if (corpus.payloads.isEmpty())
            break;
        QByteArray payload = corpus.payloads[qsizetype(m.below(quint64(corpus.payloads.size())))];
        m.damage(payload, corpus.payloads);
        (void)SqliteFilePages::decodeRecord(payload);
        break;
    }
    case 3: { // one catalogue text
        if (corpus.catalogue.isEmpty())
            break;
        QString sql = corpus.catalogue[qsizetype(m.below(quint64(corpus.catalogue.size())))];
        m.damageText(sql);
        (void)kavro::SqlColumnList::read(sql);
        break;
    }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: salvage-decoder-fuzz LIBRARY [--seed N] [--runs N] [--run K]\n");
        return 2;
    }
    qint64 runs = 20000;
    qint64 only = -1;
    const char* fromEnvironment = std::getenv("KAVRO_FUZZ_SEED");
    g_seed = fromEnvironment ? std::strtoull(fromEnvironment, nullptr, 10) : 128;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray flag(argv[i]);
        const qint64 value = std::strtoll(argv[i + 1], nullptr, 10);
        if (flag == "--seed")
            g_seed = quint64(value);
        else if (flag == "--runs")
            runs = value;
        else if (flag == "--run")
            only = value;
    }
    const Corpus corpus = readCorpus(QString::fromLocal8Bit(argv[1]));
    if (corpus.pages.size() < 2 || corpus.payloads.isEmpty() || corpus.catalogue.isEmpty()) {
        std::fprintf(stderr, "salvage-decoder-fuzz: %s holds no library pages to start from\n", argv[1]);
        return 2;
    }
    fuzzReplay::install();
    std::printf("salvage-decoder-fuzz: seed %llu, %lld runs over %lld pages, %lld records, %lld catalogue texts\n",
                static_cast<unsigned long long>(g_seed), static_cast<long long>(only >= 0 ? 1 : runs),
                static_cast<long long>(corpus.pages.size()), static_cast<long long>(corpus.payloads.size()),
                static_cast<long long>(corpus.catalogue.size()));
    std::fflush(stdout);
    for (qint64 run = only >= 0 ? only : 0; run < (only >= 0 ? only + 1 : runs); ++run) {
        fuzzReplay::note("salvage-decoder-fuzz", "LIBRARY ", g_seed, run);
        runOnce(corpus, g_seed * 0x9e3779b97f4a7c15ULL + quint64(run));
    }
    std::printf("PASS salvage-decoder-fuzz (seed %llu)\n", static_cast<unsigned long long>(g_seed));
    return 0;
}
