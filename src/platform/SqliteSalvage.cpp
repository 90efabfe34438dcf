// Reading a damaged database page by page. The file format is SQLite's published
// one: a header on page 1, b-tree pages (table and index, leaf and interior),
// overflow chains for long rows, a freelist, and the write-ahead log's frames,
// which replace the pages they name once their commit is whole.
#include "platform/SqliteSalvage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace SqliteSalvage {
namespace {

quint32 be32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
// Used by the log's checksum alone; the numbers of the file format itself are big-endian.
quint32 le32(const uchar* p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}
int be16(const uchar* p)
{
    return (int(p[0]) << 8) | int(p[1]);
}

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
// 992. Zero would pass that test too, but the lower bound has already turned it away.
bool validPageSize(quint32 size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The pages as the last whole commit left them. Read with plain reads, page by
// page: a page the disk cannot give back is missing, not a reason to stop.
class Pages
{
public:
    // The log goes first: readFile takes the page size and the page count from it when it holds a
    // whole commit.
    explicit Pages(const QString& path)
    {
        readLog(path + QStringLiteral("-wal"));
        readFile(path);
    }

    quint32 count() const { return m_count; }
    int usable() const { return m_usable; }
    bool headerValid() const { return m_headerValid; }

    // The bytes of page n, counted from 1, or null when n is out of range or its bytes could not
    // be read. The log is asked before the file, since a committed frame is newer than the page it
    // names. The pointer is good for as long as this object lives.
    const uchar* page(quint32 n) const
    {
        if (n < 1 || n > m_count)
            return nullptr;
        if (const auto logged = m_logged.constFind(n); logged != m_logged.cend())
            return reinterpret_cast<const uchar*>(m_log.constData()) + *logged;
        // The log's last commit may have made the database longer than the file is. With 10 pages
        // by the log and 8 in the file, page 9 can come from the log only.
        if (n - 1 >= m_fileAt.size())
            return nullptr;
        const qsizetype at = m_fileAt[n - 1];
        if (at == missingPage)
            return nullptr;
        if (at == holePage)
            return zeros().data();
        return reinterpret_cast<const uchar*>(m_file.constData()) + at;
    }

private:
    // A running sum: s1 and s2 go in with the result so far, so each frame's checksum also vouches
    // for everything before it. From 0 and 0, the words 1 and 2 give s1 = 1 and s2 = 3; the words
    // 3 and 4 after them give 7 and 14.
    static void checksum(const uchar* a, qsizetype n, bool bigEndian, quint32& s1, quint32& s2)
    {
        for (qsizetype i = 0; i + 8 <= n; i += 8) {
            s1 += (bigEndian ? be32(a + i) : le32(a + i)) + s2;
            s2 += (bigEndian ? be32(a + i + 4) : le32(a + i + 4)) + s1;
        }
    }

    // Frames count from the log's header up to the last whole commit whose
    // checksums hold; later frames (a commit cut short) are not part of the database.
    void readLog(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        m_log = f.readAll();
        const auto* h = reinterpret_cast<const uchar*>(m_log.constData());
        if (m_log.size() < 32)
            return;
        const quint32 magic = be32(h);
        const quint32 pageSize = be32(h + 8);
        if ((magic != 0x377f0682 && magic != 0x377f0683) || !validPageSize(pageSize))
            return;
        // The magic's last bit tells in which byte order the words are summed. The header's own
        // fields are big-endian either way.
        const bool bigEndian = magic & 1;
        quint32 s1 = 0, s2 = 0;
        checksum(h, 24, bigEndian, s1, s2);
        if (s1 != be32(h + 24) || s2 != be32(h + 28))
            return;
        const quint32 salt1 = be32(h + 16), salt2 = be32(h + 20);
        // Frames wait here until a commit frame is reached. What is still waiting when the loop
        // ends is dropped, so half a transaction never shows through page().
        QHash<quint32, qsizetype> pending;
        // Each frame is a header of 24 bytes and one page. With pages of 4096 bytes, frames begin
        // at 32, 4152 and 8272; a last frame that is cut short fails the condition and is not
        // looked at.
        for (qsizetype at = 32; at + 24 + pageSize <= m_log.size(); at += 24 + pageSize) {
            const uchar* frame = h + at;
            // SQLite writes a reset log over from its start with new salts, so a frame with other
            // salts is left from an earlier round.
            if (be32(frame + 8) != salt1 || be32(frame + 12) != salt2)
                break;
            // Of the frame's header only the first 8 bytes, page number and commit size, are
            // summed; the salts and the checksum itself are not.
            checksum(frame, 8, bigEndian, s1, s2);
            checksum(frame + 24, pageSize, bigEndian, s1, s2);
            if (s1 != be32(frame + 16) || s2 != be32(frame + 20) || be32(frame) == 0)
                break;
            pending.insert(be32(frame), at + 24);
            // A size other than zero marks a commit and is the length of the database in pages
            // after it. The insert replaces earlier positions of the same pages, so the newest
            // committed frame is the one page() finds.
            if (const quint32 size = be32(frame + 4)) {
                m_logged.insert(pending);
                pending.clear();
                m_logCount = size;
                m_pageSize = int(pageSize);
            }
        }
    }

    void readFile(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        uchar header[100] = {};
        const bool haveHeader = fd >= 0 && ::pread(fd, header, sizeof header, 0) == qint64(sizeof header);
        // 16 bytes are compared: the 15 characters and the zero that ends them, which is part of
        // the format's magic.
        m_headerValid = haveHeader && std::memcmp(header, "SQLite format 3", 16) == 0;
        // The field has 16 bits and cannot hold 65536, so the format writes 1 for it.
        const quint32 declared = m_headerValid ? (be16(header + 16) == 1 ? 65536u : quint32(be16(header + 16))) : 0;
        // A log with a whole commit has given the page size under its checksum, so the header
        // counts only without one. With neither, the size stays at the 4096 the member starts
        // with.
        if (m_logged.isEmpty() && validPageSize(declared))
            m_pageSize = int(declared);
        const qint64 size = fd >= 0 ? qint64(::lseek(fd, 0, SEEK_END)) : 0;
        const quint32 filePages = quint32(std::max<qint64>(size, 0) / m_pageSize);
        // The header's page count holds only if the change counter at 24 equals the one noted at
        // 92 when the count was written; a writer that did not keep the count leaves them
        // different. It is also capped by the file's real length, so a file cut short does not
        // promise pages it lacks.
        if (!m_logged.isEmpty())
            m_count = m_logCount;
        else if (m_headerValid && be32(header + 92) == be32(header + 24) && be32(header + 28) > 0)
            m_count = std::min(be32(header + 28), filePages);
        else
            m_count = filePages;
        const quint32 fromFile = std::min(m_count, filePages);
        m_fileAt.assign(fromFile, missingPage);
        // A page that lies wholly in a hole of a sparse file is zeros: not read, not
        // held (a huge file of nothing costs neither time nor memory).
        const qint64 end = qint64(fromFile) * m_pageSize;
        const auto dataFrom = [&](qint64 at) -> qint64 {
            const off_t found = ::lseek(fd, off_t(at), SEEK_DATA);
            return found >= 0 ? qint64(found) : errno == ENXIO ? end : at; // no holes known: all data
        };
        const auto holeFrom = [&](qint64 at) -> qint64 {
            const off_t found = at < end ? ::lseek(fd, off_t(at), SEEK_HOLE) : -1;
            return found >= 0 ? qint64(found) : end;
        };
        // `data` and `hole` bound the stretch of data at or after the current page, and both only
        // move forward. With pages of 4096 and a hole from 8192 to 16384, i = 0 and 1 are read; at
        // i = 2 data moves to 16384, so i = 2 and 3 become holePage and i = 4 is read again.
        qint64 data = fd >= 0 ? dataFrom(0) : end;
        qint64 hole = holeFrom(data);
        for (quint32 i = 0; i < fromFile; ++i) {
            const qint64 from = qint64(i) * m_pageSize;
            while (data < end && hole <= from) {
                data = dataFrom(hole);
                hole = holeFrom(data);
            }
            // A page that is only partly in a hole fails this test and is read like any other.
            if (data >= from + m_pageSize) {
                m_fileAt[i] = holePage;
                continue;
            }
            const qsizetype at = m_file.size();
            m_file.resize(at + m_pageSize);
            // A failed or short read gives its space in m_file back and leaves the entry at
            // missingPage, so half a page is never handed out.
            if (::pread(fd, m_file.data() + at, size_t(m_pageSize), off_t(from)) == m_pageSize)
                m_fileAt[i] = at;
            else
                m_file.resize(at);
        }
        if (fd >= 0)
            ::close(fd);
        // Bytes kept at the end of each page for extensions, as page 1 says.
        const uchar* first = page(1);
        // page(1) prefers the log's copy, so this verdict replaces the one made from the file's
        // bytes: a file with a ruined header counts as valid when the log holds a whole page 1.
        const bool firstValid = first && std::memcmp(first, "SQLite format 3", 16) == 0;
        m_headerValid = firstValid;
        // Byte 20 is the number of reserved bytes: 32 of them leave 4064 of 4096 usable. A value
        // of 128 or more is taken for damage and ignored. Cell bounds and overflow sizes are all
        // worked out from m_usable, so a wrong value here would misplace every long row.
        m_usable = m_pageSize - (firstValid && first[20] < 128 ? first[20] : 0);
    }

    static constexpr qsizetype missingPage = -1; // the disk could not give it back
    static constexpr qsizetype holePage = -2;    // zeros, in a hole of the file
    static const std::array<uchar, 65536>& zeros()
    {
        static const std::array<uchar, 65536> page{};
        return page;
    }

    QByteArray m_file;               // the pages read, one after another
    // Offsets and not pointers, because m_file grows while the pages are read and may move.
    std::vector<qsizetype> m_fileAt; // where each page of the file is in m_file
    QByteArray m_log;
    QHash<quint32, qsizetype> m_logged; // page -> where its newest committed frame's data begins
    quint32 m_logCount = 0;
    int m_pageSize = 4096;
    int m_usable = 4096;
    quint32 m_count = 0;
    bool m_headerValid = false;
};

// Reads SQLite's variable-length integer and leaves p behind it; false when the bytes end first.
// Seven bits come from each byte whose high bit says that more follow: 0x81 0x00 is 1 * 128 + 0 =
// 128. A ninth byte gives all its eight bits, which makes 64.
bool varint(const uchar*& p, const uchar* end, quint64& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar byte = *p++;
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

struct Column
{
    enum Type { Null, Int, Real, Text, Blob } type = Null;
    qint64 integer = 0;
    QByteArray bytes;
};
using Row = QList<Column>;

// A record in SQLite's format: a header of serial types, then the values. Any
// inconsistency (a type that does not exist, a value past the end, bytes left
// over) makes the row unreadable.
std::optional<Row> decodeRecord(const QByteArray& payload)
{
    const auto* begin = reinterpret_cast<const uchar*>(payload.constData());
    const uchar* end = begin + payload.size();
    const uchar* p = begin;
    quint64 headerSize = 0;
    if (!varint(p, end, headerSize) || headerSize < 1 || headerSize > quint64(payload.size()))
        return std::nullopt;
    // Two cursors run side by side: p through the serial types in the header, body through the
    // values they describe. The header's size includes the varint that holds it, hence the count
    // from `begin`.
    const uchar* headerEnd = begin + headerSize;
    const uchar* body = headerEnd;
    Row row;
    while (p < headerEnd) {
        quint64 type = 0;
        if (!varint(p, headerEnd, type))
            return std::nullopt;
        Column c;
        quint64 size = 0;
        if (type == 0) {
            c.type = Column::Null;
        } else if (type <= 6) {
            static constexpr int sizes[] = {0, 1, 2, 3, 4, 6, 8};
            size = quint64(sizes[type]);
            c.type = Column::Int;
        } else if (type == 7) {
            // The number is skipped and not decoded: no shape that shapeOf knows has a Real
            // column, so such a row is turned down there.
            size = 8;
            c.type = Column::Real;
        } else if (type == 8 || type == 9) {
            c.type = Column::Int;
            c.integer = type == 9 ? 1 : 0;
        } else if (type >= 12) {
            // Odd types are text and even ones blobs: type 23 is a text of (23 - 12) / 2 = 5
            // bytes, type 22 a blob of 5.
            size = (type - 12) / 2;
            c.type = type % 2 ? Column::Text : Column::Blob;
        } else {
            return std::nullopt;
        }
        // Compared with what is left, not added to body first: a damaged type can ask for a size
        // that would carry the pointer far past the end.
        if (size > quint64(end - body))
            return std::nullopt;
        if (c.type == Column::Int && size > 0) {
            // Starts from all ones when the first byte has its sign bit set, so short integers
            // keep their sign: FF FE goes from -1 to -1 and then to -2.
            qint64 v = (body[0] & 0x80) ? -1 : 0;
            for (quint64 i = 0; i < size; ++i)
                v = qint64(quint64(v) << 8) | body[i];
            c.integer = v;
        } else if (c.type == Column::Text || c.type == Column::Blob) {
            c.bytes = QByteArray(reinterpret_cast<const char*>(body), qsizetype(size));
        }
        body += size;
        row.append(std::move(c));
    }
    if (body != end)
        return std::nullopt;
    return row;
}

// The tables of the defaults database, told apart by the shape of their rows.
enum class Table { None, Schema, Values, Chunks, Records };

bool is(const Row& r, int i, Column::Type t)
{
    return r[i].type == t;
}
bool bytesLike(const Row& r, int i)
{
    return is(r, i, Column::Blob) || is(r, i, Column::Text);
}

// The column types alone decide, and no row fits two shapes: Values and Chunks differ in column 1,
// Text against Int, and a schema row of five columns begins with Text where a record begins with
// Null.
Table shapeOf(const Row& r)
{
    if (r.size() == 5 && is(r, 0, Column::Text) && is(r, 1, Column::Text) && is(r, 2, Column::Text)
        && is(r, 3, Column::Int) && (is(r, 4, Column::Text) || is(r, 4, Column::Null)))
        return Table::Schema;
    if (r.size() == 3 && is(r, 0, Column::Text) && is(r, 1, Column::Text) && bytesLike(r, 2))
        return Table::Values;
    if (r.size() == 3 && is(r, 0, Column::Text) && is(r, 1, Column::Int) && bytesLike(r, 2))
        return Table::Chunks;
    // seq is the row id (stored as NULL); stamp, open and owner came later, so old rows lack them
    if (r.size() >= 4 && r.size() <= 7 && is(r, 0, Column::Null) && is(r, 1, Column::Text) && is(r, 2, Column::Text)
        && bytesLike(r, 3) && (r.size() < 5 || is(r, 4, Column::Int) || is(r, 4, Column::Null))
        && (r.size() < 6 || is(r, 5, Column::Int))
        && (r.size() < 7 || is(r, 6, Column::Text) || is(r, 6, Column::Null)))
        return Table::Records;
    return Table::None;
}

Table tableNamed(const QByteArray& name)
{
    if (name == "defaults")
        return Table::Values;
    if (name == "chunks")
        return Table::Chunks;
    if (name == "records")
        return Table::Records;
    return Table::None;
}

struct BtreePage
{
    const uchar* data = nullptr;
    int header = 0; // where the page's header begins (100 on page 1)
    uchar type = 0;
    int cells = 0;
    quint32 rightmost = 0;

    bool leaf() const { return type == 10 || type == 13; }
    bool table() const { return type == 5 || type == 13; }
    // The array of cell offsets follows the page's header, 8 bytes long on a leaf and 12 on an
    // interior page. btreePage has made sure the array lies on the page; where an offset points is
    // for the caller to check.
    int cellOffset(int i) const { return be16(data + header + (leaf() ? 8 : 12) + 2 * i); }
};

// Sorts the pages into trees, freelist and overflow chains and collects rows on the way. The
// freelist is read first, then the schema; the tables are found through the schema when it is
// whole and by the look of their rows otherwise. Leaves that no tree led to come last. m_state is
// shared by all steps and keeps a page from being walked twice, so one object serves one run().
class Salvager
{
public:
    // One entry more than there are pages, so that page numbers, which begin at 1, index m_state
    // directly.
    explicit Salvager(const Pages& pages) : m_pages(pages), m_state(pages.count() + 1, Unseen) {}

    Rows run()
    {
        Rows rows;
        rows.readable = m_pages.count() > 0;
        if (!rows.readable)
            return rows;
        readFreelist();
        const bool schemaKnown = readSchema();
        if (schemaKnown)
            readBySchema();
        else
            readByShape();
        rows.values = std::move(m_values);
        rows.chunks = std::move(m_chunks);
        // Rows from orphaned leaves come after those of the tree, so only sorting brings back the
        // order of seq.
        std::sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) { return a.seq < b.seq; });
        rows.records = std::move(m_records);
        rows.valueCount = count(Table::Values, rows.values.size());
        rows.recordCount = count(Table::Records, rows.records.size());
        return rows;
    }

private:
    // Unseen pages are the ones still open to walk() and readOrphans(); the other states take a
    // page out of their reach.
    enum State : uchar { Unseen, InTree, Free, Overflow };

    struct Tree
    {
        QList<quint32> leaves;
        qsizetype entries = 0; // cells of every page (an index's entries)
        bool damaged = false;
    };

    struct SchemaEntry
    {
        QByteArray type, name, table, sql;
        quint32 root = 0;
    };

    std::optional<BtreePage> btreePage(quint32 n) const
    {
        const uchar* data = m_pages.page(n);
        if (!data)
            return std::nullopt;
        BtreePage p;
        p.data = data;
        p.header = n == 1 ? 100 : 0;
        p.type = data[p.header];
        // The format's four kinds of b-tree page: 2 and 5 are interior pages of an index and a
        // table, 10 and 13 their leaves. Any other byte means that this is no b-tree page.
        if (p.type != 2 && p.type != 5 && p.type != 10 && p.type != 13)
            return std::nullopt;
        p.cells = be16(data + p.header + 3);
        const int headerSize = p.leaf() ? 8 : 12;
        // The whole offset array must fit, or cellOffset would read past the page: a leaf with 100
        // cells needs 8 + 200 bytes, plus 100 on page 1.
        if (p.header + headerSize + 2 * p.cells > m_pages.usable())
            return std::nullopt;
        if (!p.leaf())
            p.rightmost = be32(data + p.header + 8);
        return p;
    }

    bool inRange(quint32 n) const { return n >= 1 && n <= m_pages.count(); }

    // Every page of the tree under `root`, each taken once; a page that is not
    // what its parent says it is marks the tree damaged and is skipped.
    Tree walk(quint32 root, bool table)
    {
        Tree tree;
        QList<std::pair<quint32, int>> stack{{root, 0}};
        while (!stack.isEmpty()) {
            const auto [n, depth] = stack.takeLast();
            // A page already seen means a loop or two parents with one child. The depth limit
            // stops a damaged chain of interior pages that is longer than a real tree gets.
            if (!inRange(n) || m_state[n] != Unseen || depth > 40) {
                tree.damaged = true;
                continue;
            }
            const std::optional<BtreePage> p = btreePage(n);
            if (!p || p->table() != table) {
                tree.damaged = true;
                continue;
            }
            m_state[n] = InTree;
            // Interior pages of an index hold entries of their own which their leaves do not
            // repeat, so an index's rows are the cells of all its pages. For a table the sum means
            // nothing, as its interior cells are only keys.
            tree.entries += p->cells;
            if (p->leaf()) {
                tree.leaves.append(n);
                continue;
            }
            // The stack gives back the last one pushed, so the rightmost child goes in first and
            // the cells from last to first: the leaves then come out in key order.
            stack.append({p->rightmost, depth + 1});
            for (int i = p->cells - 1; i >= 0; --i) {
                const int at = p->cellOffset(i);
                if (at + 4 > m_pages.usable()) {
                    tree.damaged = true;
                    continue;
                }
                stack.append({be32(p->data + at), depth + 1});
            }
        }
        return tree;
    }

    // The whole payload of a cell: the part on its page and the rest along its
    // overflow chain.
    std::optional<QByteArray> payload(const BtreePage& p, const uchar* at, quint64 size, bool table)
    {
        // SQLite's own rule for how much of a long payload stays on the page; it has to match
        // exactly, or the overflow page number is read from the wrong place. With 4096 usable
        // bytes a table leaf keeps up to 4061. A payload of 5000 gives k = 489 + 4511 % 4092 =
        // 908, which stays, and the other 4092 fill one overflow page. For 4100, k is 4100 and too
        // long, so 489 stay.
        const qint64 u = m_pages.usable();
        const qint64 maxLocal = table ? u - 35 : (u - 12) * 64 / 255 - 23;
        const qint64 minLocal = (u - 12) * 32 / 255 - 23;
        // A size from a damaged cell can be any 64-bit number. The limit, SQLite's default for a
        // row, is checked before memory is reserved or the size is cast to a signed type.
        if (size > 1'000'000'000)
            return std::nullopt;
        qint64 local = qint64(size);
        if (local > maxLocal) {
            const qint64 k = minLocal + (qint64(size) - minLocal) % (u - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const qint64 offset = at - p.data;
        const bool overflows = local < qint64(size);
        if (offset + local + (overflows ? 4 : 0) > u)
            return std::nullopt;
        QByteArray out(reinterpret_cast<const char*>(at), local);
        if (!overflows)
            return out;
        out.reserve(qsizetype(size));
        quint32 next = be32(at + local);
        qint64 remaining = qint64(size) - local;
        QList<quint32> chain;
        while (remaining > 0) {
            // Page 1, a page of a tree or a free page cannot belong to a chain, and a page met
            // twice in this chain is a loop. Any of these gives up the row instead of filling it
            // with foreign bytes.
            if (!inRange(next) || next == 1 || m_state[next] == InTree || m_state[next] == Free || chain.contains(next))
                return std::nullopt;
            const uchar* page = m_pages.page(next);
            if (!page)
                return std::nullopt;
            // The first 4 bytes of an overflow page name the next one, so it carries usable() - 4
            // bytes of the row. The loop ends by the bytes still due, not by a zero page number.
            const qint64 take = std::min(remaining, u - 4);
            out.append(reinterpret_cast<const char*>(page + 4), take);
            remaining -= take;
            chain.append(next);
            next = be32(page);
        }
        // Marked only once the whole chain was read. The pages of a chain that broke off stay
        // Unseen, as nothing shows that they belong to it.
        for (quint32 n : std::as_const(chain))
            m_state[n] = Overflow;
        return out;
    }

    // Every row of a table leaf page that still parses, with its row id; false
    // when some cell did not.
    template <typename Visit> bool leafRows(quint32 n, Visit visit)
    {
        const std::optional<BtreePage> p = btreePage(n);
        if (!p || p->type != 13)
            return false;
        bool whole = true;
        const uchar* end = p->data + m_pages.usable();
        for (int i = 0; i < p->cells; ++i) {
            const int offset = p->cellOffset(i);
            // Cells lie behind the offset array. An offset that points into the header or the
            // array is damage, and only that cell is skipped.
            const int first = p->header + 8 + 2 * p->cells;
            if (offset < first || offset >= m_pages.usable()) {
                whole = false;
                continue;
            }
            const uchar* cursor = p->data + offset;
            quint64 size = 0, rowid = 0;
            std::optional<Row> row;
            if (varint(cursor, end, size) && varint(cursor, end, rowid))
                if (const std::optional<QByteArray> bytes = payload(*p, cursor, size, true))
                    row = decodeRecord(*bytes);
            if (!row) {
                whole = false;
                continue;
            }
            // The row id is stored in the cell and not in the record. For records it is the seq,
            // whose column holds only a NULL.
            visit(qint64(rowid), *row);
        }
        return whole;
    }

    void readFreelist()
    {
        const uchar* first = m_pages.page(1);
        if (!first || !m_pages.headerValid())
            return;
        quint32 trunk = be32(first + 32);
        // A trunk page holds the next trunk's number, its count of leaves and then the leaves, 4
        // bytes each: 4096 / 4 - 2 = 1022 at most. A larger count is damage and ends the reading.
        const int perTrunk = m_pages.usable() / 4 - 2;
        // A trunk that was seen before ends the loop, so a freelist that runs in a circle stops.
        for (int guard = 0; trunk && inRange(trunk) && m_state[trunk] == Unseen && guard < 1'000'000; ++guard) {
            const uchar* page = m_pages.page(trunk);
            m_state[trunk] = Free;
            if (!page)
                return;
            const quint32 leaves = be32(page + 4);
            if (leaves > quint32(perTrunk))
                return;
            for (quint32 i = 0; i < leaves; ++i)
                if (const quint32 leaf = be32(page + 8 + 4 * i); inRange(leaf) && m_state[leaf] == Unseen)
                    m_state[leaf] = Free;
            trunk = be32(page);
        }
    }

    // The schema's rows (page 1's tree); false when it cannot be read whole or
    // does not name the three tables.
    bool readSchema()
    {
        if (!m_pages.headerValid())
            return false;
        Tree tree = walk(1, true);
        bool whole = !tree.damaged;
        // leafRows stands before `&& whole`: the other way round, the first bad leaf would keep
        // all later ones from being read. The loop in readBySchema and readTree use the same
        // order.
        for (quint32 leaf : std::as_const(tree.leaves))
            whole =
                leafRows(leaf,
                         [&](qint64, const Row& r) {
                             if (shapeOf(r) != Table::Schema)
                                 return;
                             // r[4] is NULL for an index SQLite made itself, for a key or a UNIQUE
                             // column; its sql is then empty.
                             m_schema.append({r[0].bytes, r[1].bytes, r[2].bytes, r[4].bytes, quint32(r[3].integer)});
                         })
                && whole;
        int tables = 0;
        for (const SchemaEntry& e : std::as_const(m_schema))
            if (e.type == "table" && tableNamed(e.name) != Table::None && inRange(e.root))
                ++tables;
        // False sends run() to readByShape, although the schema's rows may be partly known: a
        // table missing from them would otherwise be left out without a word.
        return whole && tables == 3;
    }

    void readBySchema()
    {
        QList<Table> damaged;
        for (const SchemaEntry& e : std::as_const(m_schema)) {
            const Table t = tableNamed(e.name);
            if (e.type != "table" || t == Table::None)
                continue;
            const Tree tree = walk(e.root, true);
            bool whole = !tree.damaged;
            for (quint32 leaf : tree.leaves)
                whole = leafRows(leaf,
                                 [&](qint64 rowid, const Row& r) {
                                     // A row of another shape marks the table as having lost rows,
                                     // but does not send readBySchema looking for orphans: only a
                                     // damaged tree or an unreadable cell does.
                                     if (shapeOf(r) == t)
                                         take(t, rowid, r);
                                     else
                                         m_lost[t] = true;
                                 })
                        && whole;
            if (!whole) {
                damaged.append(t);
                m_lost[t] = true;
            }
        }
        // An index names every row of its table (unless it is partial): when the
        // table lost rows, an intact index still tells how many there were.
        for (const SchemaEntry& e : std::as_const(m_schema)) {
            const Table t = tableNamed(e.table);
            if (e.type != "index" || t == Table::None || !inRange(e.root))
                continue;
            const Tree tree = walk(e.root, false);
            if (!tree.damaged && !e.sql.toUpper().contains(" WHERE ")) {
                // When there are several whole indexes the largest counts. If 90 of 100 records
                // could be read, an intact index with 100 entries lets count() report 90 of 100.
                m_indexed[t] = std::max(m_indexed[t], tree.entries);
                m_hasIndex[t] = true;
            }
        }
        // Last, after every table and index was walked: only now does Unseen mean that no tree led
        // to the page.
        if (!damaged.isEmpty())
            readOrphans(damaged);
    }

    // Without a schema: every table tree is found from its pages. A tree's root is
    // a table page no other page points to; its table is the one its rows look like.
    void readByShape()
    {
        // Children of index pages are gathered too. The set must be complete before the next loop,
        // or a page whose parent has a higher number would pass for a root.
        QSet<quint32> pointedTo;
        for (quint32 n = 2; n <= m_pages.count(); ++n) {
            const std::optional<BtreePage> p = btreePage(n);
            if (!p || p->leaf() || m_state[n] != Unseen)
                continue;
            pointedTo.insert(p->rightmost);
            for (int i = 0; i < p->cells; ++i)
                if (const int at = p->cellOffset(i); at + 4 <= m_pages.usable())
                    pointedTo.insert(be32(p->data + at));
        }
        PerTable<int> trees;
        for (quint32 n = 2; n <= m_pages.count(); ++n) {
            const std::optional<BtreePage> p = btreePage(n);
            if (!p || !p->table() || m_state[n] != Unseen || pointedTo.contains(n))
                continue;
            const Tree tree = walk(n, true);
            const auto [table, whole] = readTree(tree);
            if (table == Table::None)
                continue;
            ++trees[table];
            if (tree.damaged || !whole)
                m_lost[table] = true;
        }
        // Exactly one tree is expected of each table. Two mean that one broke apart; none may mean
        // a lost table or an empty one, whose tree has no rows to tell it by, and both count as
        // possibly lost.
        for (Table t : {Table::Values, Table::Chunks, Table::Records})
            if (trees[t] != 1)
                m_lost[t] = true;
        readOrphans({Table::Values, Table::Chunks, Table::Records});
        // No index is read on this path, so nothing can tell the total of a table that lost rows.
        // Chunks are left out because run() reports no count for them.
        for (Table t : {Table::Values, Table::Records})
            m_unknownTotal[t] = m_lost[t];
    }

    using ShapedRows = QList<std::tuple<qint64, Row, Table>>;

    // The table most of the rows look like, among `tables` (None when none does).
    static Table mostCommon(const ShapedRows& rows, const QList<Table>& tables)
    {
        std::array<int, 5> votes{};
        for (const auto& row : rows)
            ++votes[size_t(std::get<2>(row))];
        Table best = Table::None;
        // On a tie the table named earlier in `tables` wins, as a later one needs strictly more
        // votes.
        for (Table t : tables)
            if (votes[size_t(t)] > 0 && (best == Table::None || votes[size_t(t)] > votes[size_t(best)]))
                best = t;
        return best;
    }

    // The rows of one tree, all of the table most of them belong to.
    std::pair<Table, bool> readTree(const Tree& tree)
    {
        ShapedRows rows;
        bool whole = true;
        for (quint32 leaf : tree.leaves)
            whole = leafRows(leaf, [&](qint64 rowid, const Row& r) { rows.append({rowid, r, shapeOf(r)}); }) && whole;
        const Table best = mostCommon(rows, {Table::Values, Table::Chunks, Table::Records});
        for (const auto& [rowid, row, table] : std::as_const(rows)) {
            // With no known shape in the tree, best is None: take() then does nothing with the
            // rows, and readByShape passes the tree over.
            if (table == best)
                take(best, rowid, row);
            else
                whole = false;
        }
        return {best, whole};
    }

    // Table leaf pages that no walk reached (their parent was damaged), read for
    // the tables that lost some of their tree. Pages on the freelist or in an
    // overflow chain are not candidates.
    void readOrphans(const QList<Table>& tables)
    {
        for (quint32 n = 2; n <= m_pages.count(); ++n) {
            if (m_state[n] != Unseen)
                continue;
            const std::optional<BtreePage> p = btreePage(n);
            if (!p || p->type != 13)
                continue;
            m_state[n] = InTree;
            ShapedRows rows;
            leafRows(n, [&](qint64 rowid, const Row& r) { rows.append({rowid, r, shapeOf(r)}); });
            // Only tables that lost something stand for election. A leaf whose rows look like none
            // of them gives None and adds nothing.
            const Table best = mostCommon(rows, tables);
            for (const auto& [rowid, row, table] : std::as_const(rows))
                if (table == best && best != Table::None)
                    take(best, rowid, row);
        }
    }

    // One readable row; the first one read of each key wins.
    void take(Table t, qint64 rowid, const Row& r)
    {
        switch (t) {
        case Table::Values:
            if (!m_valueKeys.contains(r[0].bytes)) {
                m_valueKeys.insert(r[0].bytes);
                m_values.append({r[0].bytes, r[1].bytes, r[2].bytes});
            }
            return;
        case Table::Chunks: {
            // The zero byte keeps the parts of the key apart: without it, "a1" with seq 2 and "a"
            // with seq 12 would both be "a12".
            const QByteArray key = r[0].bytes + '\0' + QByteArray::number(r[1].integer);
            if (!m_chunkKeys.contains(key)) {
                m_chunkKeys.insert(key);
                m_chunks.append({r[0].bytes, r[1].integer, r[2].bytes});
            }
            return;
        }
        case Table::Records: {
            const QByteArray key = r[1].bytes + '\0' + r[2].bytes;
            // A record must be new by its seq and by its collection and id. Both are checked
            // before either is noted, so a row turned down for one does not block the other for a
            // later row.
            if (m_recordSeqs.contains(rowid) || m_recordKeys.contains(key))
                return;
            m_recordSeqs.insert(rowid);
            m_recordKeys.insert(key);
            Record record{rowid, r[1].bytes, r[2].bytes, r[3].bytes, std::nullopt, 0, std::nullopt};
            // Rows written before a column was added are shorter, and their record keeps the
            // defaults set above: no stamp, open 0 and no owner.
            if (r.size() > 4 && r[4].type == Column::Int)
                record.stamp = r[4].integer;
            if (r.size() > 5)
                record.open = r[5].integer;
            if (r.size() > 6 && r[6].type == Column::Text)
                record.owner = r[6].bytes;
            m_records.append(std::move(record));
            return;
        }
        case Table::Schema:
        case Table::None: return;
        }
    }

    Count count(Table t, qsizetype read) const
    {
        Count c;
        c.read = read;
        // The larger of the two, so the total is never below what was read, even when the index
        // holds fewer entries or there is none.
        c.total = std::max(read, m_indexed[t]);
        // The total is known when the table lost nothing, or when it did but an intact index
        // counted its rows.
        c.totalKnown = !m_unknownTotal[t] && (!m_lost[t] || m_hasIndex[t]);
        return c;
    }

    // The pages belong to the caller and must live until run() has returned; read() keeps them in
    // a local of its own.
    const Pages& m_pages;
    std::vector<State> m_state;
    QList<SchemaEntry> m_schema;
    template <typename T> struct PerTable
    {
        std::array<T, 5> at{};
        T& operator[](Table t) { return at[size_t(t)]; }
        T operator[](Table t) const { return at[size_t(t)]; }
    };
    PerTable<bool> m_lost;         // the table lost rows, or may have
    PerTable<bool> m_unknownTotal; // and nothing tells how many it had
    PerTable<qsizetype> m_indexed; // entries of its largest intact whole index
    PerTable<bool> m_hasIndex;
    QList<Value> m_values;
    QList<Chunk> m_chunks;
    QList<Record> m_records;
    QSet<QByteArray> m_valueKeys, m_chunkKeys, m_recordKeys;
    QSet<qint64> m_recordSeqs;
};

bool exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    qCWarning(lcDefaults) << "salvage:" << sql << "failed:" << (err ? err : "?");
    sqlite3_free(err);
    return false;
}

// SQLITE_STATIC makes SQLite use the bytes where they are, without a copy, so `b` must stay
// unchanged until stepOnce has run and cleared the bindings.
void bindBytes(sqlite3_stmt* s, int i, const QByteArray& b, bool text)
{
    if (text)
        sqlite3_bind_text64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_STATIC, SQLITE_UTF8);
    else
        sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_STATIC);
}

// A row passed over by INSERT OR IGNORE also ends in SQLITE_DONE and counts as success. Clearing
// the bindings matters for the next row: a parameter it does not bind is then NULL and not the
// last row's value.
bool stepOnce(sqlite3_stmt* s)
{
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

} // namespace

Rows read(const QString& path)
{
    const Pages pages(path);
    return Salvager(pages).run();
}

// Builds a database at `target` from the schema statements, the rows and `extra`, a further value
// that is left out when its key is empty. True only when all of it is written, closed and synced;
// after a failure the target is removed. Whatever stood at that name before is deleted first.
bool write(const Rows& rows, const QString& target, const QList<const char*>& schema, const Value& extra)
{
    // The side files go as well: a journal or log left by an earlier attempt would be taken for
    // the new file's.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    const QByteArray native = QFile::encodeName(target);
    // Made here so that it belongs to its owner alone (0600) from the start; O_EXCL refuses a file
    // that is still there. SQLite then opens it without the right to create one.
    const int created = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (created < 0) {
        qCWarning(lcDefaults) << "salvage: cannot create" << target << ":" << strerror(errno);
        return false;
    }
    ::close(created);
    sqlite3* db = nullptr;
    sqlite3_stmt* value = nullptr;
    sqlite3_stmt* chunk = nullptr;
    sqlite3_stmt* record = nullptr;
    // Written without a journal and synced once at the end: until it is renamed
    // into place, a file cut short is only a scratch file made again next time.
    bool ok =
        sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
        && exec(db, "PRAGMA journal_mode=OFF") && exec(db, "PRAGMA synchronous=OFF") && exec(db, "BEGIN");
    for (const char* statement : schema)
        ok = ok && exec(db, statement);
    ok = ok
         && sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO defaults (key, kind, value) VALUES (?1, ?2, ?3)", -1, &value,
                               nullptr)
                == SQLITE_OK
         && sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO chunks (key, seq, bytes) VALUES (?1, ?2, ?3)", -1, &chunk,
                               nullptr)
                == SQLITE_OK
         && sqlite3_prepare_v2(db,
                               "INSERT OR IGNORE INTO records (seq, collection, id, value, stamp, open, owner) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               -1, &record, nullptr)
                == SQLITE_OK;
    const auto putValue = [&](const Value& v) {
        bindBytes(value, 1, v.key, true);
        bindBytes(value, 2, v.kind, true);
        // Bound as a blob, also when the damaged file held the bytes as text; shapeOf accepts both
        // in this column.
        bindBytes(value, 3, v.bytes, false);
        return stepOnce(value);
    };
    for (const Value& v : rows.values)
        ok = ok && putValue(v);
    if (ok && !extra.key.isEmpty())
        ok = putValue(extra);
    for (const Chunk& c : rows.chunks) {
        if (!ok)
            break;
        bindBytes(chunk, 1, c.key, true);
        sqlite3_bind_int64(chunk, 2, c.seq);
        bindBytes(chunk, 3, c.bytes, false);
        ok = stepOnce(chunk);
    }
    for (const Record& r : rows.records) {
        if (!ok)
            break;
        sqlite3_bind_int64(record, 1, r.seq);
        bindBytes(record, 2, r.collection, true);
        bindBytes(record, 3, r.id, true);
        bindBytes(record, 4, r.bytes, false);
        // Without a stamp, or below without an owner, the parameter stays unbound and the column
        // becomes NULL.
        if (r.stamp)
            sqlite3_bind_int64(record, 5, *r.stamp);
        sqlite3_bind_int64(record, 6, r.open);
        if (r.owner)
            bindBytes(record, 7, *r.owner, true);
        ok = stepOnce(record);
    }
    ok = ok && exec(db, "COMMIT");
    if (!ok && db)
        qCWarning(lcDefaults) << "salvage: cannot write" << target << ":" << sqlite3_errmsg(db);
    // Before the close, which SQLite refuses with SQLITE_BUSY while statements remain. Those never
    // prepared are null, and finalizing null does nothing.
    for (sqlite3_stmt* s : {value, chunk, record})
        sqlite3_finalize(s);
    // The close stands first so that it runs after a failure too.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (ok) {
        // With synchronous=OFF SQLite did not sync anything itself. The bytes must be on disk
        // before the caller renames the file, or a power cut could leave the final name on an
        // incomplete file.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (!ok)
        QFile::remove(target);
    return ok;
}

} // namespace SqliteSalvage
