// The data files through every operation that reads or writes them: the list rebuild, reading, storing,
// the marks, the re-tag and the archive. Each result is held against a model of the records written here
// from the rules of the format (DataFile.h); a refused operation must leave both files as they were;
// a stored record must read back as stored; an archive may lose or double no record.
//
// Input: operation, number, flags, three search entries, three tags, the length of the stored lines, the
// length of Delete1 plus one (0: no Delete1), the stored lines, Delete1, then Data1.

#include "Fuzz.h"

#include "DataFileRecords.h"
#include "USelectList.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <optional>

namespace {

using Lines = QList<QByteArray>;
const QByteArray sep = records::separator;
constexpr int sepLength = records::wholeSeparatorLength;

bool isHeader(const QByteArray &line) { return line.startsWith(sep); }

std::optional<int> number(const QByteArray &field) { return os::TryBytesToInt(field.begin(), field.end()); }

bool hasLoneCr(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return true;
    return false;
}

// The lines of a file by the rule of line ends, or nothing when its records are in doubt.
std::optional<Lines> modelLines(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Lines{};
    const bool crOnly = hasLoneCr(bytes) && !bytes.contains('\n');
    Lines raw = bytes.split(crOnly ? '\r' : '\n');
    if (bytes.endsWith(crOnly ? '\r' : '\n'))
        raw.removeLast(); // a line end at the very end adds no line
    Lines lines;
    for (QByteArray line : raw) {
        if (line.endsWith('\r'))
            line.chop(1);
        const Lines parts = line.split('\r');
        const QByteArray joined = parts.join();
        int headers = 0;
        std::optional<bool> firstText;
        for (const QByteArray &p : parts) {
            headers += isHeader(p);
            if (!firstText && !p.isEmpty())
                firstText = isHeader(p);
        }
        if (headers != int(isHeader(joined)) || (isHeader(joined) && !*firstText))
            return std::nullopt;
        lines << joined;
    }
    return lines;
}

QByteArray fileOf(const Lines &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

bool hasBom(const QByteArray &b)
{
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
}

// The lines of a file that the operations read, or nothing when they refuse it: its records are in doubt,
// or it begins with a byte-order mark, also one that lone CRs stood before.
std::optional<Lines> readableLines(const QByteArray &bytes)
{
    const auto lines = modelLines(bytes);
    if (hasBom(bytes) || !lines || hasBom(fileOf(*lines)))
        return std::nullopt;
    return lines;
}

// The first record numbered n: its header's index, -1 when none has it, nothing when a header before it
// has a number that is not an integer (the readers raise then).
std::optional<qsizetype> firstNumbered(const Lines &lines, int n)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isHeader(lines[i]))
            continue;
        const Lines f = lines[i].split(',');
        const auto k = f.size() > 1 ? number(f[1]) : std::nullopt;
        if (!k)
            return std::nullopt;
        if (*k == n)
            return i;
    }
    return -1;
}

bool encodable(const QString &text)
{
    try {
        os::Encode(text);
        return true;
    } catch (const os::EncodingError &) {
        return false;
    }
}

// Lines that hold a byte that is no part of a character of the code page: every writer refuses them.
bool notText(const Lines &lines) { return os::FirstNonCodePageByte(fileOf(lines)) >= 0; }

// Some header's number is not an integer: every store raises then.
bool badNumber(const Lines &lines)
{
    for (const QByteArray &l : lines) {
        const Lines f = l.split(',');
        if (isHeader(l) && !(f.size() > 1 && number(f[1])))
            return true;
    }
    return false;
}

struct Case {
    int op, n, check, del;
    bool andMode, hideDone;
    int search[3];
    int searchCount;
    QString tag;
    QStringList stored;
    std::optional<QByteArray> archive;
    QByteArray data;
};

// The list rebuild: the rows, and whether it stops at a field that is not an integer.
std::pair<std::vector<ListedRow>, bool> modelList(const Lines &lines, const Case &c)
{
    std::vector<ListedRow> rows;
    bool add = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isHeader(lines[i])) {
            if (add)
                rows.back().text = RowText(os::Decode(lines[i]), rows.back().entry[2] != 0), add = false;
            continue;
        }
        if (add)
            rows.back().text = RowText(QString(), rows.back().entry[2] != 0), add = false;
        const Lines f = lines[i].split(',');
        const auto no = f.size() > 1 ? number(f[1]) : std::nullopt;
        const auto done = f.size() > 2 ? number(f[2]) : std::nullopt;
        const auto del = f.size() >= 4 ? number(f[3]) : std::optional<int>(0);
        if (!no || !done || !del)
            return {rows, true};
        const QByteArray tagLine = i + 1 < lines.size() ? lines[++i] : QByteArray();
        std::vector<int> tags;
        for (const QByteArray &t : tagLine.split(',')) {
            const auto v = number(t);
            if (!v)
                return {rows, true};
            tags.push_back(*v);
        }
        if (!TagsMatch(c.search, c.searchCount, tags, c.andMode) || (c.hideDone && *done != 0))
            continue;
        rows.push_back({{*no, *done, *del}, QString(), *done == 1});
        add = true;
    }
    if (add)
        rows.back().text = RowText(QString(), rows.back().entry[2] != 0);
    return {rows, false};
}

void run(const Case &c)
{
    const QString dir = fuzz::Scratch();
    const QString data = dir + "Data1", archive = dir + "Delete1";
    fuzz::Write(data, c.data);
    if (c.archive)
        fuzz::Write(archive, *c.archive);
    const QByteArray archiveBefore = fuzz::Read(archive);
    const std::optional<Lines> lines = readableLines(c.data);
    auto unchanged = [&] {
        FUZZ_CHECK(fuzz::Read(data) == c.data, "Data1 changed: %s", fuzz::Quote(fuzz::Read(data)).constData());
        FUZZ_CHECK(fuzz::Read(archive) == archiveBefore, "Delete1 changed");
    };

    switch (c.op) {
    case 0: { // list
        std::vector<ListedRow> rows;
        bool stopped = false;
        int listedHighest = -1;
        try {
            listedHighest = ListRecords(records::DataFile(data, sepLength).form(), sepLength, c.search, c.searchCount,
                                        c.andMode, c.hideDone, rows)
                                .highest;
        } catch (const os::ConvertError &) {
            stopped = true;
        } catch (const os::FileError &) {
            FUZZ_CHECK(!lines, "a readable file refused");
            return;
        }
        FUZZ_CHECK(lines, "a file in doubt listed");
        // The next number's check reads the header lines only: it finds the highest number the lines hold.
        int highest = 0;
        for (const QByteArray &l : *lines) {
            const Lines f = l.split(',');
            if (isHeader(l) && f.size() > 1)
                if (const auto v = number(f[1]))
                    highest = std::max(highest, *v);
        }
        FUZZ_CHECK(records::HighestNumber(data, sepLength) == highest, "highest number %d, expected %d",
                   records::HighestNumber(data, sepLength), highest);
        // A listing that read every header gives the same highest number, which a writer after it then uses.
        FUZZ_CHECK(stopped || listedHighest == highest, "the listing's highest number %d, expected %d", listedHighest,
                   highest);
        const auto [expected, expectStop] = modelList(*lines, c);
        FUZZ_CHECK(stopped == expectStop && rows == expected, "rows %zu, expected %zu", rows.size(), expected.size());
        return;
    }
    case 1: { // read
        std::optional<records::RecordRead> r;
        QString error;
        try {
            r = records::ReadRecord(c.n, data, os::Now(), sepLength);
        } catch (const os::FileError &) {
            error = "FileError";
        } catch (const os::ConvertError &) {
            error = "ConvertError";
        } catch (const os::ListIndexError &) {
            error = "ListIndexError";
        }
        unchanged();
        if (!lines) {
            FUZZ_CHECK(error.contains("FileError"), "a file in doubt read");
            return;
        }
        const auto at = firstNumbered(*lines, c.n);
        if (!at) {
            FUZZ_CHECK(error.contains("ConvertError"), "a header number that is no integer passed");
            return;
        }
        if (*at < 0) {
            FUZZ_CHECK(error.isEmpty() && !r, "a record found that the model lacks");
            return;
        }
        if (*at + 2 >= lines->size()) {
            FUZZ_CHECK(error.contains("ListIndexError"), "a record without tag or title line read");
            return;
        }
        if (!error.isEmpty()) {
            FUZZ_CHECK(error.contains("ConvertError") && lines->at(*at).split(',').size() >= 5, "read failed");
            return;
        }
        FUZZ_CHECK(r && r->tag == os::Decode(lines->at(*at + 1)) && r->title == os::Decode(lines->at(*at + 2)),
                   "tag or title differs");
        QStringList details;
        for (qsizetype i = *at + 3; i < lines->size() && !isHeader(lines->at(i)); ++i)
            details << os::Decode(lines->at(i));
        FUZZ_CHECK(r->details == details, "details differ");
        return;
    }
    case 2: { // store
        const bool storable = encodable(c.stored.join(QLatin1Char('\n')) + c.tag);
        try {
            // A new record where none has the number, else the one that has it.
            if (records::Data_put(c.n, data, c.stored, c.tag, sepLength, records::Put::Replace) ==
                records::Outcome::Refused)
                records::Data_put(c.n, data, c.stored, c.tag, sepLength, records::Put::Add);
        } catch (const os::Error &) {
            unchanged();
            FUZZ_CHECK(!storable || !lines || badNumber(*lines) || notText(*lines), "a store refused without cause");
            return;
        }
        FUZZ_CHECK(storable && lines && !notText(*lines), "a store of what cannot be stored");
        Lines expected;
        bool add = true, replaced = false;
        Lines body{os::Encode(c.tag)};
        for (const QString &s : c.stored)
            body << os::Encode(s);
        for (const QByteArray &l : *lines) {
            if (!isHeader(l)) {
                if (add)
                    expected << l;
                continue;
            }
            const Lines f = l.split(',');
            if (*number(f[1]) == c.n) {
                expected << l << body;
                replaced = true;
                add = false;
            } else if (f.size() >= 4 && f[3] == "1") {
                add = false;
            } else {
                expected << l;
                add = true;
            }
        }
        if (!replaced)
            expected << sep + "," + QByteArray::number(c.n) + ",0,0," + os::DateText(os::Now().date()).toLatin1()
                     << body;
        FUZZ_CHECK(fuzz::Read(data) == fileOf(expected), "stored file differs: %s",
                   fuzz::Quote(fuzz::Read(data)).constData());
        // Read back as stored, unless a stored line looks like a header or the kept header's date is bad.
        for (const QString &s : c.stored)
            if (s.startsWith(QString::fromLatin1(sep)))
                return;
        try {
            const auto r = records::ReadRecord(c.n, data, os::Now(), sepLength);
            FUZZ_CHECK(r && r->tag == c.tag && QStringList(r->title) + r->details == c.stored, "not read back");
        } catch (const os::ConvertError &) {
        }
        return;
    }
    case 3:   // marks
    case 4: { // re-tag
        bool found = false;
        try {
            found = c.op == 3 ? records::Data_checked(data, c.n, c.check, c.del, sepLength).found
                              : records::Retag(data, c.n, c.tag, sepLength) == records::Outcome::Written;
        } catch (const os::Error &) {
            unchanged();
            FUZZ_CHECK(!lines || notText(*lines) || !firstNumbered(*lines, c.n) || (c.op == 4 && !encodable(c.tag)),
                       "refused without cause");
            return;
        }
        FUZZ_CHECK(lines && !notText(*lines), "a file in doubt or not in the code page written");
        const auto at = firstNumbered(*lines, c.n);
        FUZZ_CHECK(at && found == (*at >= 0), "found differs");
        if (!found) {
            unchanged();
            return;
        }
        Lines expected = *lines;
        if (c.op == 3) {
            const Lines f = expected[*at].split(',');
            const bool wasDeleted = f.size() >= 4 && f[3] == "1";
            QByteArray h = f[0] + "," + f[1] + "," + QByteArray::number(c.check) + "," +
                           QByteArray::number(wasDeleted ? 0 : c.del);
            if (f.size() >= 5)
                h += "," + expected[*at].mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
            expected[*at] = h;
        } else if (*at + 1 < expected.size()) {
            expected[*at + 1] = os::Encode(c.tag);
        } else {
            expected << os::Encode(c.tag);
        }
        FUZZ_CHECK(fuzz::Read(data) == fileOf(expected), "written file differs: %s",
                   fuzz::Quote(fuzz::Read(data)).constData());
        return;
    }
    default: { // archive
        int count = -1;
        try {
            count = records::Archive_Done(data, archive, sepLength);
        } catch (const os::Error &) {
            unchanged();
            const auto archiveLines = c.archive ? readableLines(*c.archive) : std::optional<Lines>(Lines());
            const bool archiveRefused = !archiveLines || notText(*archiveLines);
            FUZZ_CHECK(!lines || notText(*lines) || archiveRefused, "an archive refused without cause");
            return;
        }
        FUZZ_CHECK(lines && !notText(*lines) && !(c.archive && !readableLines(*c.archive)) &&
                       !(c.archive && notText(*readableLines(*c.archive))),
                   "a file in doubt or not in the code page archived");
        Lines keep, moved;
        bool moving = false;
        int expectedCount = 0;
        for (const QByteArray &l : *lines) {
            if (isHeader(l)) {
                const Lines f = l.split(',');
                moving = f.size() >= 3 && f[2] == "1";
                expectedCount += moving;
            }
            (moving ? moved : keep) << l;
        }
        QByteArray expectedArchive = !c.archive              ? QByteArray()
                                     : hasLoneCr(*c.archive) ? fileOf(*modelLines(*c.archive))
                                                             : *c.archive;
        const QByteArray movedBytes = fileOf(moved);
        if (!moved.isEmpty() && !expectedArchive.endsWith(movedBytes)) {
            if (!expectedArchive.isEmpty() && !expectedArchive.endsWith('\n'))
                expectedArchive += "\r\n";
            expectedArchive += movedBytes;
        }
        FUZZ_CHECK(count == expectedCount, "%d archived, %d done", count, expectedCount);
        FUZZ_CHECK(fuzz::Read(data) == fileOf(keep), "Data1 differs");
        FUZZ_CHECK(fuzz::Read(archive) == expectedArchive, "Delete1 differs: %s",
                   fuzz::Quote(fuzz::Read(archive)).constData());
        return;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzz::Input in(bytes, size);
    Case c;
    c.op = in.byte() % 6;
    c.n = in.byte() % 16 - 1;
    const int flags = in.byte();
    c.check = flags & 1;
    c.del = (flags >> 1) & 1;
    c.andMode = flags & 4;
    c.hideDone = flags & 8;
    c.searchCount = (flags >> 4) % 4;
    for (int &s : c.search)
        s = in.byte() % 4;
    c.tag = QStringLiteral("0");
    for (int i = 0, k = in.byte(); i < k % 4; ++i)
        c.tag += QLatin1Char(',') + QString::number(in.byte() % 4);
    const int storedLength = in.byte();
    const int archiveLength = in.byte();
    for (QString line : os::Decode(in.part(storedLength)).split(QLatin1Char('\n')))
        c.stored << line.remove(QLatin1Char('\r'));
    if (c.stored[0].isEmpty())
        c.stored[0] = QStringLiteral("t"); // the window stores no empty title
    if (archiveLength > 0)
        c.archive = in.part(archiveLength - 1);
    c.data = in.rest();
    run(c);
    return 0;
}
