#include "Import.h"
#include "DataFileRecords.h"
#include "History.h"
#include "UAlogIni.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <limits>

namespace {

os::Error refusal(const QString &path, int line, const QString &why)
{
    return os::Error(QStringLiteral("%1 を読み込めません (%2 行目): %3\n何も読み込んでいません。")
                         .arg(os::NativePath(path))
                         .arg(line)
                         .arg(why));
}

int lineOf(QByteArrayView bytes, qsizetype at) { return int(bytes.first(at).count('\n')) + 1; }

// The file's text by its byte-order mark: UTF-8 after one, the code page without. Characters with a
// counterpart in the code page are taken as that (see os::AsStored).
QString decodeFile(const QString &path, const QByteArray &bytes)
{
    const os::Bom bom = os::ByteOrderMark(bytes);
    if (bom == os::Bom::Utf16LE || bom == os::Bom::Utf16BE)
        throw refusal(path, 1,
                      QStringLiteral("UTF-16 のファイルは読めません。UTF-8 (BOM 付き) かシフトJISで保存してください"));
    // A NUL is no text: neither encoding has it as part of another character, and the data file must not hold it.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw refusal(path, lineOf(bytes, nul), QStringLiteral("NUL 文字 (0x00) があります"));
    if (bom == os::Bom::Utf8) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(3);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(body);
        if (!utf8.hasError())
            return os::AsStored(std::move(text));
        // The line of the first byte that is no UTF-8: each line decoded on its own.
        qsizetype from = 0;
        for (int line = 1;; ++line) {
            const qsizetype lf = body.indexOf('\n', from);
            const QByteArrayView piece = body.sliced(from, (lf < 0 ? body.size() : lf) - from);
            QStringDecoder one(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            (void)QString(one(piece));
            if (one.hasError() || lf < 0)
                throw refusal(path, line, QStringLiteral("UTF-8 として読めないバイトがあります"));
            from = lf + 1;
        }
    }
    if (const qsizetype bad = os::FirstNonCodePageByte(bytes); bad >= 0) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(utf8(bytes));
        throw refusal(path, lineOf(bytes, bad),
                      utf8.hasError()
                          ? QStringLiteral("シフトJIS (コード932) のテキストとして読めないバイトがあります")
                          : QStringLiteral("シフトJIS (コード932) のテキストではありません。UTF-8 のファイルは"
                                           "BOM 付きで保存してください"));
    }
    return os::DecodeCodePage(bytes);
}

QDate parseDate(const QString &text)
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

// Dates repeat from row to row: each text is read once.
class DateReader {
public:
    QDate operator()(const QString &text)
    {
        auto it = read_.constFind(text);
        if (it == read_.cend())
            it = read_.insert(text, parseDate(text));
        return *it;
    }

private:
    QHash<QString, QDate> read_;
};

// Adds a requirement read from the file to the plan, its texts checked as a store checks them: the code page
// must hold them, and no line may begin with the record separator (it would be read back as the start of
// another record). Its title and detail lines are kept in the code page, its items as indices of plan.names.
void addRow(const QString &path, int line, const Requirement &q, int kugiri, ImportPlan &plan,
            QHash<QString, int> &nameIndex)
{
    const QString separator = QString::fromLatin1(records::separator).left(kugiri);
    if (q.title.startsWith(separator) ||
        std::any_of(q.details.begin(), q.details.end(), [&](const QString &d) { return d.startsWith(separator); }))
        throw refusal(
            path, line,
            QStringLiteral("行頭が %1 の行は読み込めません (要件の区切りと見分けがつかなくなります)").arg(separator));
    QString body = q.title;
    body += u"\r\n";
    for (const QString &d : q.details) {
        body += d;
        body += u"\r\n";
    }
    QString bad;
    const QByteArray bytes = os::EncodeCodePage(body, &bad);
    for (const QString &name : q.items)
        if (!nameIndex.contains(name))
            os::EncodeCodePage(name, &bad); // the settings file will hold it
    if (!bad.isEmpty())
        throw refusal(path, line, QStringLiteral("コード932で保存できない文字があります: ") + bad);
    ImportPlan::Row row{q.done, q.deleted, q.date};
    row.textFrom = plan.text.size();
    plan.text += bytes;
    row.textTo = plan.text.size();
    row.itemsFrom = int(plan.itemRefs.size());
    for (const QString &name : q.items) {
        auto it = nameIndex.constFind(name);
        if (it == nameIndex.cend()) {
            it = nameIndex.insert(name, int(plan.names.size()));
            plan.names << name;
        }
        plan.itemRefs.push_back(*it);
    }
    row.itemsTo = int(plan.itemRefs.size());
    plan.rows.push_back(row);
}

// Notes the item names of a requirement that no item has, under the item list's rules; known holds the names
// of the items and of the new ones noted so far.
void noteNewItems(const QString &path, int line, const QStringList &names, const Kanri_Items &items, ImportPlan &plan,
                  QSet<QString> &known)
{
    for (const QString &name : names) {
        if (known.contains(name))
            continue;
        if (const QString why = Kanri_NameRefusal(items, name); !why.isEmpty())
            throw refusal(path, line, QStringLiteral("管理項目「%1」は追加できません: %2").arg(name, why));
        if (items.count() + plan.newItems.size() >= Kanri_Items::max_items)
            throw refusal(
                path, line,
                QStringLiteral("管理項目「%1」を追加すると %2 個を超えます").arg(name).arg(Kanri_Items::max_items));
        plan.newItems << name;
        known.insert(name);
    }
}

QSet<QString> namesOf(const Kanri_Items &items) { return QSet<QString>(items.kanri_SL.begin(), items.kanri_SL.end()); }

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
    QHash<QString, int> nameIndex;
    const QStringList titles = Export_CsvTitles();
    QSet<QString> known = namesOf(items);
    DateReader readDate;
    bool first = true;
    Import_SplitCsv(text, path, [&](const CsvRow &row) {
        const QStringList &f = row.fields;
        if (std::exchange(first, false)) {
            if (f != titles)
                throw refusal(
                    path, 1,
                    QStringLiteral("1 行目が見出しの行 (%1) ではありません").arg(titles.join(QLatin1Char(','))));
            return;
        }
        if (f.size() == 1 && f[0].isEmpty())
            return; // a blank line
        if (f.size() != csvColumns)
            throw refusal(path, row.line,
                          QStringLiteral("列の数が %1 です (%2 列のはずです)").arg(f.size()).arg(csvColumns));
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
        // Refused at the first name past the limit, so that a row naming a great many costs no more than that.
        for (const QStringView name : QStringView(f[4]).tokenize(u'\n', Qt::SkipEmptyParts)) {
            if (q.items.contains(name))
                continue;
            if (q.items.size() == importMaxRowItems)
                throw refusal(path, row.line,
                              QStringLiteral("管理項目が %1 個を超えます (1 件の要件に %1 個まで): 「%2」")
                                  .arg(importMaxRowItems)
                                  .arg(name));
            q.items << name.toString();
        }
        q.title = f[5];
        if (q.title.isEmpty())
            throw refusal(path, row.line, QStringLiteral("要件が空です"));
        if (q.title.contains(QLatin1Char('\n')))
            throw refusal(path, row.line,
                          QStringLiteral("要件に改行があります (2 行目からは詳細の欄に書いてください)"));
        if (!f[6].isEmpty())
            q.details = f[6].split(QLatin1Char('\n'));
        noteNewItems(path, row.line, q.items, items, plan, known);
        addRow(path, row.line, q, kugiri, plan, nameIndex);
    });
    if (first)
        throw refusal(path, 1,
                      QStringLiteral("1 行目が見出しの行 (%1) ではありません").arg(titles.join(QLatin1Char(','))));
}

void readText(const QString &path, const QString &text, const Kanri_Items &items, int kugiri,
              const QStringList &textItems, ImportPlan &plan)
{
    QHash<QString, int> nameIndex;
    QSet<QString> known = namesOf(items);
    noteNewItems(path, 1, textItems, items, plan, known);
    int line = 0;
    for (QStringView piece : QStringView(text).split(u'\n')) {
        ++line;
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        // A file from a system that ends its lines at CR alone.
        for (QStringView title : piece.split(u'\r')) {
            if (title.trimmed().isEmpty())
                continue;
            Requirement q;
            q.title = title.toString();
            q.items = textItems;
            addRow(path, line, q, kugiri, plan, nameIndex);
        }
    }
}

} // namespace

void Import_SplitCsv(const QString &text, const QString &path, const std::function<void(const CsvRow &)> &take)
{
    CsvRow row;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    int line = 1;
    // Steps over a line end (CR LF, LF or CR alone) at p.
    auto lineEnd = [&] {
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
        ++line;
    };
    while (p < end) {
        row.fields.clear();
        row.line = line;
        for (;;) {
            QString field;
            if (p < end && *p == u'"') {
                const int opened = line;
                ++p;
                for (;;) {
                    if (p == end)
                        throw refusal(path, opened, QStringLiteral("引用符 (\") が閉じていません"));
                    if (*p == u'"') {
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
            if (p < end)
                lineEnd();
            break;
        }
        take(row);
    }
}

ImportPlan Import_Read(const QString &path, QByteArray bytes, const Kanri_Items &items, int kugiri,
                       const QStringList &textItems)
{
    const QString text = decodeFile(path, bytes);
    ImportPlan plan;
    const qsizetype size = bytes.size();
    bytes = QByteArray();    // only the text is read from here on
    plan.text.reserve(size); // the texts in the code page take no more than the file
    const auto firstEnd = std::find_if(text.begin(), text.end(), [](QChar c) { return c == u'\n' || c == u'\r'; });
    const QString first = QString(text.begin(), firstEnd - text.begin()).remove(QLatin1Char('"'));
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
    done.items = items;
    Kanri_Items &changed = done.items;
    for (const QString &name : plan.newItems) {
        for (const QString &why :
             {Kanri_FullRefusal(changed), Kanri_NumberRefusal(changed), Kanri_NameRefusal(changed, name)})
            if (!why.isEmpty())
                throw os::Error(why);
        Kanri_Add(changed, name);
    }
    // The number of every item the file names, by its place in plan.names.
    QHash<QString, int> numberOf;
    for (int i = changed.count() - 1; i >= 0; --i)
        numberOf.insert(changed.kanri_SL[i], changed.No_t[i]);
    std::vector<QByteArray> itemNumbers;
    for (const QString &name : plan.names)
        itemNumbers.push_back(',' + QByteArray::number(numberOf.value(name)));

    // The numbers: above the counter and every number in the files as they are now, as a store numbers.
    QStringList counter;
    ini_get(QStringLiteral("Youken_No"), Kanri_file, counter);
    if (!counter.isEmpty()) {
        const auto n = os::TryStrToInt(counter[0]);
        if (!n)
            throw os::Error(QStringLiteral("設定ファイル %1 の [Youken_No] 1 行目: %2\n"
                                           "このファイルを直すまで、要件は追加できません。")
                                .arg(os::NativePath(Kanri_file), os::NotIntegerReason(counter[0])));
        youken_No = std::max(youken_No, *n);
    }
    const int highest =
        std::max({youken_No, records::HighestNumber(data_file, kugiri), records::HighestNumber(delete_file, kugiri)});
    if (qint64(highest) + qint64(plan.rows.size()) >= std::numeric_limits<int>::max())
        throw os::Error(
            QStringLiteral("要件番号が上限の %1 を超えるため、読み込めません。").arg(std::numeric_limits<int>::max()));
    done.first = highest + 1;
    done.last = highest + int(plan.rows.size());

    // The new records after the old ones.
    // The data file's records stay as they stand; the new ones follow them.
    records::DataFile file(data_file, kugiri);
    records::Pieces pieces;
    QByteArray out;
    if (file.exists()) {
        const QByteArray &old = file.formToWrite();
        pieces.keep(old);
        pieces.copy(old);
    }
    out.reserve(plan.text.size() + qsizetype(plan.rows.size()) * 48);
    QHash<qint64, QByteArray> dateTexts; // dates repeat: each is written out once
    int number = highest;
    for (const ImportPlan::Row &row : plan.rows) {
        const QDate date = row.date.isValid() ? row.date : today;
        auto dateText = dateTexts.constFind(date.toJulianDay());
        if (dateText == dateTexts.cend())
            dateText = dateTexts.insert(date.toJulianDay(), os::Encode(os::DateText(date)));
        out += records::separator;
        out += ',';
        out += QByteArray::number(++number);
        out += row.done ? ",1" : ",0";
        out += row.deleted ? ",1," : ",0,";
        out += *dateText;
        out += "\r\n0";
        for (int i = row.itemsFrom; i < row.itemsTo; ++i)
            out += itemNumbers[plan.itemRefs[i]];
        out += "\r\n";
        out += QByteArrayView(plan.text).sliced(row.textFrom, row.textTo - row.textFrom);
    }

    std::vector<IniSection> sections;
    if (!plan.newItems.isEmpty()) {
        sections.emplace_back(QStringLiteral("Kanri"), changed.kanri_SL);
        sections.emplace_back(QStringLiteral("Kanri_No"), changed.No_SL);
        sections.emplace_back(QStringLiteral("No"), QStringList{os::IntToStr(changed.Kanri_No)});
    }

    // The import's writes, all of them and nowhere else: one step of the history. The data file is written
    // out first; then the counter, which is never taken back (a number handed out stays handed out, as a
    // store's does), so it is written before the step's own change of the settings file, the new items; then
    // the data file replaced.
    pieces.add(std::move(out));
    records::DataFile::Replacement data(file, std::move(pieces));
    const bool hadKanri = os::FileExists(Kanri_file);
    const QByteArray oldKanri = hadKanri ? os::ReadAll(Kanri_file) : QByteArray();
    {
        const history::Unrecorded counterSave;
        ini_put_sections(Kanri_file, {IniSection(QStringLiteral("Youken_No"), QStringList{os::IntToStr(done.last)})});
    }
    if (!sections.empty())
        ini_put_sections(Kanri_file, sections);
    try {
        data.commit();
    } catch (const os::Error &e) {
        try {
            const history::Unrecorded putBack; // the step then no longer matches the files: its undo is refused
            if (hadKanri)
                os::SaveBytes(Kanri_file, oldKanri);
            else
                QFile::remove(Kanri_file);
        } catch (const os::Error &undo) {
            throw os::FileError(e.message() + QLatin1Char('\n') + undo.message());
        }
        throw;
    }
    return done;
}
