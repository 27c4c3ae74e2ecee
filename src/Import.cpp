/*
 * Reads requirements from a CSV or plain text file and appends them to a data file, in two steps.
 * Import_Read decodes the bytes, chooses the format and fills an ImportPlan; it writes nothing and
 * raises an error at the first thing it refuses. Import_Write takes that plan, adds the new item
 * names to a copy of the item list, gives the records numbers above those in use, and saves the
 * settings file and the data file so that a failed replacement of the second takes back the first.
 */
#include "Import.h"
#include "DataFileRecords.h"
#include "UAlogIni.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <limits>

namespace {

// Only builds the error; the caller throws it. The message ends by saying that nothing was read
// in, so it belongs to the reading half, before anything is written.
os::Error refusal(const QString &path, int line, const QString &why)
{
    return os::Error(QStringLiteral("%1 を読み込めません (%2 行目): %3\n何も読み込んでいません。")
                         .arg(os::NativePath(path))
                         .arg(line)
                         .arg(why));
}

int lineOf(QByteArrayView bytes, qsizetype at) { return int(bytes.first(at).count('\n')) + 1; }

// The file's text by its byte-order mark: UTF-8 after one, the code page without.
QString decodeFile(const QString &path, const QByteArray &bytes)
{
    const os::Bom bom = os::ByteOrderMark(bytes);
    if (bom == os::Bom::Utf16LE || bom == os::Bom::Utf16BE)
        throw refusal(path, 1, QStringLiteral("UTF-16 のファイルは読めません。UTF-8 (BOM 付き) かシフトJISで保存してください"));
    if (bom == os::Bom::Utf8) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(3);
        // Stateless makes a character cut off at the end of the bytes an error, instead of being
        // held back for a next call.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(body);
        if (!utf8.hasError())
            return text;
        // The line of the first byte that is no UTF-8: each line decoded on its own.
        qsizetype from = 0;
        // An LF byte never occurs inside a longer UTF-8 character, so cutting there splits none.
        // The last line ends the search even if its piece decodes without error.
        for (int line = 1;; ++line) {
            const qsizetype lf = body.indexOf('\n', from);
            const QByteArrayView piece = body.sliced(from, (lf < 0 ? body.size() : lf) - from);
            // The decoder does its work only when its result is converted to a QString, so the
            // cast below must stay although the text is thrown away: without it hasError would
            // still be false.
            QStringDecoder one(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            (void)QString(one(piece));
            if (one.hasError() || lf < 0)
                throw refusal(path, line, QStringLiteral("UTF-8 として読めないバイトがあります"));
            from = lf + 1;
        }
    }
    // The bytes are already refused here; decoding them as UTF-8 only chooses the message. If that
    // succeeds, the user is told to save the file with a byte-order mark.
    if (const qsizetype bad = os::FirstNonCodePageByte(bytes); bad >= 0) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(utf8(bytes));
        throw refusal(path, lineOf(bytes, bad),
                      utf8.hasError() ? QStringLiteral("シフトJIS (コード932) のテキストとして読めないバイトがあります")
                                      : QStringLiteral("シフトJIS (コード932) のテキストではありません。UTF-8 のファイルは"
                                                       "BOM 付きで保存してください"));
    }
    return os::DecodeCodePage(bytes);
}

// Tries the two year-first forms before the general conversion. A text that none of them reads
// gives an invalid date instead of an exception, which readCsv turns into a refusal with the line
// number.
QDate readDate(const QString &text)
{
    for (const char *format : {"yyyy/M/d", "yyyy-M-d"})
        if (const QDate d = QDate::fromString(text, QLatin1String(format)); d.isValid())
            return d;
    try {
        return os::TextToDate(text);
    } catch (const os::ConvertError &) {
        return {};
    }
}

// Checks a requirement's texts as a store would: the code page must hold them, and no line may begin with
// the record separator (it would be read back as the start of another record).
void checkTexts(const QString &path, int line, const Requirement &q, int kugiri)
{
    // Joined without anything between them, since only the characters matter here; bad receives
    // those that the code page lacks.
    QString bad;
    os::EncodeCodePage(q.items.join(QString()) + q.title + q.details.join(QString()), &bad);
    if (!bad.isEmpty())
        throw refusal(path, line, QStringLiteral("コード932で保存できない文字があります: ") + bad);
    // Only the first kugiri characters are compared, so a shorter kugiri refuses more lines. Item
    // names need no such test, because the data file gets their numbers and not their texts.
    const QString separator = QString::fromLatin1(records::separator).left(kugiri);
    if (q.title.startsWith(separator) ||
        std::any_of(q.details.begin(), q.details.end(), [&](const QString &d) { return d.startsWith(separator); }))
        throw refusal(path, line, QStringLiteral("行頭が %1 の行は読み込めません (要件の区切りと見分けがつかなくなります)")
                                      .arg(separator));
}

// Notes the item names of a requirement that no item has, under the item list's rules.
void noteNewItems(const QString &path, int line, const QStringList &names, const Kanri_Items &items, ImportPlan &plan)
{
    // A name goes into the plan once, in the order of first appearance. The plan has to be
    // searched too, because items does not change while the file is read and so does not know the
    // names noted from earlier rows.
    for (const QString &name : names) {
        if (items.kanri_SL.contains(name) || plan.newItems.contains(name))
            continue;
        if (const QString why = Kanri_NameRefusal(items, name); !why.isEmpty())
            throw refusal(path, line, QStringLiteral("管理項目「%1」は追加できません: %2").arg(name, why));
        // The names already noted count towards the limit, so a file that would overfill the list
        // is refused before any item is added.
        if (items.count() + plan.newItems.size() >= Kanri_Items::max_items)
            throw refusal(path, line, QStringLiteral("管理項目「%1」を追加すると %2 個を超えます")
                                          .arg(name)
                                          .arg(Kanri_Items::max_items));
        plan.newItems << name;
    }
}

// An empty mark counts as 0. Anything else but "0" and "1", such as " 1" with a space, gives false
// and leaves mark as it was.
bool readMark(const QString &text, bool &mark)
{
    if (text.isEmpty() || text == u"0")
        mark = false;
    else if (text == u"1")
        mark = true;
    else
        return false;
    return true;
}

void readCsv(const QString &path, const QString &text, const Kanri_Items &items, int kugiri, ImportPlan &plan)
{
    // The whole text is split first, so an unclosed quote far down is reported before a wrong
    // heading.
    const std::vector<CsvRow> rows = Import_SplitCsv(text, path);
    const QStringList titles = Export_CsvTitles();
    if (rows.empty() || rows[0].fields != titles)
        throw refusal(path, 1, QStringLiteral("1 行目が見出しの行 (%1) ではありません").arg(titles.join(QLatin1Char(','))));
    plan.list.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow &row = rows[r];
        const QStringList &f = row.fields;
        // A line holding only commas is not blank: it has several empty fields and goes on to the
        // checks below.
        if (f.size() == 1 && f[0].isEmpty())
            continue; // a blank line
        if (f.size() != csvColumns)
            throw refusal(path, row.line, QStringLiteral("列の数が %1 です (%2 列のはずです)").arg(f.size()).arg(csvColumns));
        Requirement q;
        if (!readMark(f[1], q.done))
            throw refusal(path, row.line, QStringLiteral("完了の印が 0 か 1 ではありません: '%1'").arg(f[1]));
        if (!readMark(f[2], q.deleted))
            throw refusal(path, row.line, QStringLiteral("削除の印が 0 か 1 ではありません: '%1'").arg(f[2]));
        if (!f[3].isEmpty()) {
            q.date = readDate(f[3]);
            if (!q.date.isValid())
                throw refusal(path, row.line, QStringLiteral("登録日が日付ではありません: '%1'").arg(f[3]));
        }
        // The item field holds one name a line. "A", "B", "A" give A and B, since a repeated name
        // would put its number into the tag line twice.
        for (const QString &name : os::AsStored(f[4]).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!q.items.contains(name))
                q.items << name;
        // Converted before the checks, so that they judge the text that will be written and not
        // the one in the file.
        q.title = os::AsStored(f[5]);
        if (q.title.isEmpty())
            throw refusal(path, row.line, QStringLiteral("要件が空です"));
        if (q.title.contains(QLatin1Char('\n')))
            throw refusal(path, row.line, QStringLiteral("要件に改行があります (2 行目からは詳細の欄に書いてください)"));
        // Splitting an empty text would give one empty string, and so a blank detail line in the
        // record. Blank lines between details are kept, unlike those in the item field.
        if (!f[6].isEmpty())
            q.details = os::AsStored(f[6]).split(QLatin1Char('\n'));
        checkTexts(path, row.line, q, kugiri);
        noteNewItems(path, row.line, q.items, items, plan);
        plan.list.push_back(std::move(q));
    }
}

void readText(const QString &path, const QString &text, const Kanri_Items &items, int kugiri,
              const QStringList &textItems, ImportPlan &plan)
{
    // Makes each line that is not blank a requirement of its own, with the line as title and
    // textItems as its items. The date stays invalid, for which Import_Write puts in today's.
    int line = 0;
    for (QStringView piece : QStringView(text).split(u'\n')) {
        ++line;
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        // A file from a system that ends its lines at CR alone.
        for (QStringView title : piece.split(u'\r')) {
            // Trimmed only for this test; the spaces around a title are not cut off here.
            if (title.trimmed().isEmpty())
                continue;
            Requirement q;
            q.title = os::AsStored(title.toString());
            q.items = textItems;
            checkTexts(path, line, q, kugiri);
            plan.list.push_back(std::move(q));
        }
    }
    noteNewItems(path, 1, textItems, items, plan);
}

} // namespace

// Splits the text in one pass, with p moving forward only. A line end closes the row before it and
// opens none: "a,b" with or without one at the end gives one row, and an empty text gives none.
// Only a quote that begins a field is special; in a"b it is an ordinary character.
std::vector<CsvRow> Import_SplitCsv(const QString &text, const QString &path)
{
    std::vector<CsvRow> rows;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    int line = 1;
    // Steps over a line end (CR LF, LF or CR alone) at p.
    auto lineEnd = [&] {
        // Reads *p, so p must be before end. CR LF is stepped over as one line end and counted
        // once.
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
        ++line;
    };
    while (p < end) {
        CsvRow row;
        // Where the row begins; a quoted field may take line further down before the row is
        // complete.
        row.line = line;
        for (;;) {
            QString field;
            if (p < end && *p == u'"') {
                // A missing closing quote is noticed only at the end of the text, so the line
                // where the field opened is kept for the message.
                const int opened = line;
                ++p;
                for (;;) {
                    if (p == end)
                        throw refusal(path, opened, QStringLiteral("引用符 (\") が閉じていません"));
                    if (*p == u'"') {
                        // Two quotes in a row stand for one and the field goes on; a single one
                        // closes it. So "a""b" gives a"b.
                        ++p;
                        if (p < end && *p == u'"') {
                            field += u'"';
                            ++p;
                            continue;
                        }
                        break;
                    }
                    if (*p == u'\r' || *p == u'\n') {
                        lineEnd(); // a line break inside a field is one LF, whatever the file ends its lines with
                        field += u'\n';
                        continue;
                    }
                    const QChar *run = p;
                    while (p < end && *p != u'"' && *p != u'\r' && *p != u'\n')
                        ++p;
                    field.append(run, p - run);
                }
                if (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                    throw refusal(path, line, QStringLiteral("閉じた引用符 (\") の後に文字があります"));
            } else {
                const QChar *run = p;
                while (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                    ++p;
                field = QString(run, p - run);
            }
            row.fields << field;
            if (p < end && *p == u',') {
                ++p; // a comma before the line end or the file's end is followed by one more empty field
                continue;
            }
            // Both kinds of field stop at a comma, a line end or the end of the text, and the
            // comma is dealt with above, so p is at a line end here.
            if (p < end)
                lineEnd();
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ImportPlan Import_Read(const QString &path, const QByteArray &bytes, const Kanri_Items &items, int kugiri,
                       const QStringList &textItems)
{
    const QString text = decodeFile(path, bytes);
    ImportPlan plan;
    // The first line ends at the earlier of the first LF and the first CR; a missing one counts as
    // the end of the text.
    const qsizetype firstEnd = std::min(text.indexOf(QLatin1Char('\n')) < 0 ? text.size() : text.indexOf(QLatin1Char('\n')),
                                        text.indexOf(QLatin1Char('\r')) < 0 ? text.size() : text.indexOf(QLatin1Char('\r')));
    // Without its quotes, a heading whose titles are all quoted is recognised as well.
    const QString first = text.left(firstEnd).remove(QLatin1Char('"'));
    // A .csv file without the heading still goes to readCsv, which refuses it, rather than having
    // each of its lines taken as a requirement. textItems has no effect on a CSV file.
    plan.csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
               first == Export_CsvTitles().join(QLatin1Char(','));
    if (plan.csv)
        readCsv(path, text, items, kugiri, plan);
    else
        readText(path, text, items, kugiri, textItems, plan);
    return plan;
}

ImportDone Import_Write(const ImportPlan &plan, const Kanri_Items &items, int youken_No, const QString &Kanri_file,
                        const QString &data_file, const QString &delete_file, const QDate &today, int kugiri)
{
    ImportDone done;
    // The work is done on a copy: the caller's list stays as it was, and an exception discards the
    // changes with done.
    done.items = items;
    Kanri_Items &changed = done.items;
    for (const QString &name : plan.newItems) {
        // Asked again for each name, since Kanri_Add has changed the list in between and items may
        // differ from the list the plan was read against.
        for (const QString &why : {Kanri_FullRefusal(changed), Kanri_NumberRefusal(changed), Kanri_NameRefusal(changed, name)})
            if (!why.isEmpty())
                throw os::Error(why);
        Kanri_Add(changed, name);
    }
    QHash<QString, int> numberOf;
    // Backwards, so that the first of several rows with the same name gives the number.
    for (int i = changed.count() - 1; i >= 0; --i)
        numberOf.insert(changed.kanri_SL[i], changed.No_t[i]);

    // The numbers: above the counter and every number in the files as they are now, as a store numbers.
    QStringList counter;
    ini_get(QStringLiteral("Youken_No"), Kanri_file, counter);
    if (!counter.isEmpty()) {
        const auto n = os::TryStrToInt(counter[0]);
        if (!n)
            throw os::Error(QStringLiteral("設定ファイル %1 の [Youken_No] 1 行目が数値ではありません: '%2'\n"
                                           "このファイルを直すまで、要件は追加できません。")
                                .arg(os::NativePath(Kanri_file), counter[0]));
        // The counter in the file can only raise the number that was passed in, never lower it.
        youken_No = std::max(youken_No, *n);
    }
    // With a counter of 40 and highest numbers of 42 and 41 in the two files, highest is 42 and
    // three requirements get 43 to 45.
    const int highest = std::max({youken_No, records::HighestNumber(data_file, kugiri),
                                  records::HighestNumber(delete_file, kugiri)});
    // Added as 64-bit numbers, because the sum could overflow an int before it is compared. What
    // passes leaves last below the int maximum, so the cast further down loses nothing.
    if (qint64(highest) + qint64(plan.list.size()) >= std::numeric_limits<int>::max())
        throw os::Error(QStringLiteral("要件番号が上限の %1 を超えるため、読み込めません。").arg(std::numeric_limits<int>::max()));
    // For an empty plan first is one more than last.
    done.first = highest + 1;
    done.last = highest + int(plan.list.size());

    // The new records after the old ones, encoded at once: a text the code page cannot hold stops it here.
    const QByteArray old = os::FileExists(data_file) ? records::ReadDataFile(data_file, kugiri) : QByteArray();
    records::CheckCodePageText(old, data_file);
    const QString todayText = os::DateText(today);
    QString text;
    text.reserve(qsizetype(plan.list.size()) * 80);
    int number = highest;
    for (const Requirement &q : plan.list) {
        // Requirement 43, neither done nor deleted, with items 2 and 5, gets a header of the
        // separator, 43, 0, 0 and the date, then the tag line "0,2,5", the title and the details.
        // Export_Requirements skips the leading 0 when it reads the tags.
        text += QLatin1String(records::separator) + QLatin1Char(',') + QString::number(++number) +
                (q.done ? QStringLiteral(",1") : QStringLiteral(",0")) +
                (q.deleted ? QStringLiteral(",1,") : QStringLiteral(",0,")) +
                (q.date.isValid() ? os::DateText(q.date) : todayText) + QStringLiteral("\r\n0");
        // A name that changed does not hold would come out as 0, so items must still have the
        // names that were known when the plan was read.
        for (const QString &name : q.items)
            text += QLatin1Char(',') + QString::number(numberOf.value(name));
        text += QStringLiteral("\r\n") + q.title + QStringLiteral("\r\n");
        for (const QString &d : q.details)
            text += d + QStringLiteral("\r\n");
    }
    QByteArray out = old;
    // Without a line end after the old last line, the first new header would run on from it and
    // not begin a line.
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += "\r\n";
    out += os::Encode(text);

    std::vector<IniSection> sections;
    // Names, numbers and the item counter belong together, so they are written in the same save or
    // not at all.
    if (!plan.newItems.isEmpty()) {
        sections.emplace_back(QStringLiteral("Kanri"), changed.kanri_SL);
        sections.emplace_back(QStringLiteral("Kanri_No"), changed.No_SL);
        sections.emplace_back(QStringLiteral("No"), QStringList{os::IntToStr(changed.Kanri_No)});
    }
    sections.emplace_back(QStringLiteral("Youken_No"), QStringList{os::IntToStr(done.last)});

    // The data file written out first, then the settings file in one save, then the data file replaced.
    os::PreparedSave data(data_file, out);
    // The old state has to be taken before ini_put_sections, since the undo below rests on it.
    const bool hadKanri = os::FileExists(Kanri_file);
    const QByteArray oldKanri = hadKanri ? os::ReadAll(Kanri_file) : QByteArray();
    // If the run ends between the two saves, the counter is ahead of the data file, which only
    // leaves a gap in the numbers. The other order could leave records whose tags name items that
    // the settings file lacks.
    ini_put_sections(Kanri_file, sections);
    try {
        data.commit();
    } catch (const os::Error &e) {
        // Puts the settings file back, or removes it if it did not exist before. If that raises an
        // error as well, the caller gets both messages in one; otherwise the error of the commit
        // is passed on.
        try {
            if (hadKanri)
                os::SaveBytes(Kanri_file, oldKanri);
            else
                QFile::remove(Kanri_file);
        } catch (const os::Error &undo) {
            throw os::FileError(e.message() + QLatin1Char('\n') + undo.message());
        }
        throw;
    }
    records::NoteCodePageText(data_file);
    return done;
}
