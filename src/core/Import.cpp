#include "Import.h"
#include "DataFileRecords.h"
#include "History.h"
#include "Requirements.h"
#include "UAlogIni.h"
#include "Xlsx.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace {

os::Error refusal(const QString &path, int line, const QString &why) { return Import_Refusal(path, line, why); }

// Dates repeat from row to row: each text is read once.
class DateReader {
public:
    QDate operator()(const QString &text)
    {
        auto it = read_.constFind(text);
        if (it == read_.cend())
            it = read_.insert(text, Import_ReadDate(text));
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
    ImportPlan::Row row{q.done, q.deleted, q.date, q.due, q.repeat, q.remind};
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

// The rows of a CSV or of a sheet, taken one by one: the first row decides whether they are in the
// export's columns (the title row) or a list of titles (one column).
class TableReader {
public:
    TableReader(const QString &path, const Kanri_Items &items, int kugiri, const QStringList &textItems, bool csv,
                ImportPlan &plan)
        : path_(path), items_(items), textItems_(textItems), kugiri_(kugiri), csv_(csv), plan_(plan),
          known_(namesOf(items))
    {
    }

    void take(QStringList f, int line)
    {
        if (form_ == Form::Unknown) {
            if (f == titles_ || f == titles_.first(csvUndatedColumns)) {
                form_ = Form::Columns;
                columns_ = int(f.size());
                return;
            }
            if (f.size() != 1)
                throw noTitleRow();
            form_ = Form::Titles;
            plan_.titlesOnly = true;
            noteNewItems(path_, line, textItems_, items_, plan_, known_);
            if (f[0] == titles_[5])
                return; // the list's heading
        }
        if (f.size() == 1 && f[0].isEmpty())
            return; // a blank line
        if (form_ == Form::Titles)
            return takeTitle(f, line);
        // A sheet leaves out the empty cells at the end of a row.
        if (!csv_ && f.size() < columns_)
            f.resize(columns_);
        if (f.size() != columns_)
            throw refusal(path_, line,
                          QStringLiteral("列の数が %1 です (%2 列のはずです)").arg(f.size()).arg(columns_));
        if (csv_)
            for (int c = 3; c < columns_; ++c)
                f[c] = Export_CsvUnguard(f[c]);
        // A sheet's registration date in a format that shows its time too: the day.
        static const QRegularExpression dateTime(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));
        if (!csv_ && dateTime.match(f[3]).hasMatch())
            f[3].truncate(10);
        Requirement q;
        if (!readMark(f[1], q.done))
            throw refusal(path_, line, QStringLiteral("完了の印が 0 か 1 ではありません: '%1'").arg(f[1]));
        if (!readMark(f[2], q.deleted))
            throw refusal(path_, line, QStringLiteral("削除の印が 0 か 1 ではありません: '%1'").arg(f[2]));
        if (!f[3].isEmpty()) {
            if (Import_ShortYear(f[3]))
                throw refusal(
                    path_, line,
                    QStringLiteral("登録日の年が 4 桁ではありません: '%1' (2026/01/05 のように書いてください)")
                        .arg(f[3]));
            q.date = readDate_(f[3]);
            if (!q.date.isValid())
                throw refusal(path_, line, QStringLiteral("登録日が日付ではありません: '%1'").arg(f[3]));
        }
        // Refused at the first name past the limit, so that a row naming a great many costs no more than that.
        for (const QStringView name : QStringView(f[4]).tokenize(u'\n', Qt::SkipEmptyParts)) {
            if (q.items.contains(name))
                continue;
            if (q.items.size() == importMaxRowItems)
                throw refusal(path_, line,
                              QStringLiteral("管理項目が %1 個を超えます (1 件の要件に %1 個まで): 「%2」")
                                  .arg(importMaxRowItems)
                                  .arg(name));
            q.items << name.toString();
        }
        q.title = f[5];
        if (q.title.isEmpty())
            throw refusal(path_, line, QStringLiteral("要件が空です"));
        if (q.title.contains(QLatin1Char('\n')))
            throw refusal(path_, line, QStringLiteral("要件に改行があります (2 行目からは詳細の欄に書いてください)"));
        if (!f[6].isEmpty())
            q.details = f[6].split(QLatin1Char('\n'));
        if (columns_ == csvColumns)
            readDates(f, line, q);
        noteNewItems(path_, line, q.items, items_, plan_, known_);
        addRow(path_, line, q, kugiri_, plan_, nameIndex_);
    }

    void finish()
    {
        if (form_ == Form::Unknown)
            throw noTitleRow();
    }

private:
    enum class Form { Unknown, Columns, Titles };

    void readDates(const QStringList &f, int line, Requirement &q)
    {
        if (!f[7].isEmpty() && !(q.due = Import_ReadDue(f[7])))
            throw refusal(path_, line,
                          QStringLiteral("期限が日付 (と時刻) ではありません: '%1' (2026/01/05 か 2026/01/05 14:30 "
                                         "のように書いてください)")
                              .arg(f[7]));
        if (!f[8].isEmpty() && !(q.repeat = dates::ParseRule(f[8])))
            throw refusal(
                path_, line,
                QStringLiteral("繰り返しが読めません: '%1' (毎日、平日、毎週、毎月、毎年か、2日ごと、3週ごと、"
                               "6か月ごと、2年ごと のように書いてください)")
                    .arg(f[8]));
        if (!f[9].isEmpty() && !(q.remind = dates::ParseRemind(f[9])))
            throw refusal(path_, line,
                          QStringLiteral("通知が期限の何分前かの数ではありません: '%1' (期限の時刻なら 0、1 時間前なら "
                                         "60 のように書いてください)")
                              .arg(f[9]));
    }

    // A cell of a list of titles: its first line the title, the others its detail lines.
    void takeTitle(const QStringList &f, int line)
    {
        if (f.size() != 1)
            throw refusal(path_, line,
                          QStringLiteral("列の数が %1 です (1 列目だけの要件の一覧のはずです)").arg(f.size()));
        QStringList lines = (csv_ ? Export_CsvUnguard(f[0]) : f[0]).split(QLatin1Char('\n'));
        Requirement q;
        q.title = lines.takeFirst();
        if (q.title.trimmed().isEmpty())
            throw refusal(path_, line, QStringLiteral("要件 (セルの 1 行目) が空です"));
        q.details = lines;
        q.items = textItems_;
        addRow(path_, line, q, kugiri_, plan_, nameIndex_);
    }

    os::Error noTitleRow() const
    {
        return refusal(path_, 1,
                       QStringLiteral("1 行目が見出しの行 (%1) ではなく、1 列だけの要件の一覧でもありません")
                           .arg(titles_.join(QLatin1Char(','))));
    }

    const QString &path_;
    const Kanri_Items &items_;
    const QStringList &textItems_;
    const int kugiri_;
    const bool csv_;
    ImportPlan &plan_;
    const QStringList titles_ = Export_CsvTitles();
    QHash<QString, int> nameIndex_;
    QSet<QString> known_;
    DateReader readDate_;
    Form form_ = Form::Unknown;
    int columns_ = csvColumns;
};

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

ImportPlan Import_Read(const QString &path, QByteArray bytes, const Kanri_Items &items, int kugiri,
                       const QStringList &textItems)
{
    ImportPlan plan;
    const bool named = path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    if (Xlsx_IsZip(bytes)) {
        if (!named)
            throw refusal(
                path, 0,
                QStringLiteral("このファイルは Excel ブック (.xlsx) で、CSV やテキストではありません。"
                               "ファイル名を .xlsx にして読み込むか、表計算ソフトで CSV に保存し直してください"));
        const std::vector<SheetRow> rows = Xlsx_ReadFirstSheet(path, bytes);
        bytes = QByteArray();
        TableReader table(path, items, kugiri, textItems, false, plan);
        for (const SheetRow &row : rows)
            table.take(row.cells, row.line);
        table.finish();
        return plan;
    }
    if (named)
        throw refusal(path, 0, QStringLiteral("Excel ブック (.xlsx) として読めません (zip ではありません)"));
    const QString text = Import_Decode(path, bytes);
    const qsizetype size = bytes.size();
    bytes = QByteArray();    // only the text is read from here on
    plan.text.reserve(size); // the texts in the code page take no more than the file
    const auto firstEnd = std::find_if(text.begin(), text.end(), [](QChar c) { return c == u'\n' || c == u'\r'; });
    const QString first = QString(text.begin(), firstEnd - text.begin()).remove(QLatin1Char('"'));
    const QStringList titles = Export_CsvTitles();
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) || first == titles.join(QLatin1Char(',')) ||
        first == titles.first(csvUndatedColumns).join(QLatin1Char(','))) {
        TableReader table(path, items, kugiri, textItems, true, plan);
        Import_SplitCsv(text, path, [&](const CsvRow &row) { table.take(row.fields, row.line); });
        table.finish();
    } else {
        plan.titlesOnly = true;
        readText(path, text, items, kugiri, textItems, plan);
    }
    return plan;
}

int Import_AlreadyThere(const ImportPlan &plan, QByteArrayView data, int kugiri, const QDate &today, QString *first)
{
    // The title and the day of every requirement of the file, in the code page as both are held.
    QSet<QByteArray> there;
    QHash<QByteArray, qint64> days;
    std::vector<QByteArrayView> fields;
    for (records::RecordCursor records(data, kugiri); records.next();) {
        records::SplitFields(records.record.header, fields);
        if (fields.size() < 5)
            continue;
        auto day = days.constFind(fields[4].toByteArray());
        if (day == days.cend()) {
            qint64 julian = 0;
            try {
                julian = os::TextToDate(records::LineText(fields[4])).toJulianDay();
            } catch (const os::ConvertError &) {
            }
            day = days.insert(fields[4].toByteArray(), julian);
        }
        records::LineCursor lines(records.record.lines);
        if (lines.next() && lines.next())
            there.insert(QByteArray::number(*day) + ',' + lines.text.toByteArray());
    }
    int count = 0;
    for (const ImportPlan::Row &row : plan.rows) {
        const QByteArrayView text = QByteArrayView(plan.text).sliced(row.textFrom, row.textTo - row.textFrom);
        const QByteArrayView title = text.first(text.indexOf("\r\n"));
        const qint64 day = (row.date.isValid() ? row.date : today).toJulianDay();
        if (there.contains(QByteArray::number(day) + ',' + title.toByteArray()) && count++ == 0 && first)
            *first = os::DecodeCodePage(title.toByteArray());
    }
    return count;
}

ImportDone Import_Write(const ImportPlan &plan, const Kanri_Items &items, const QString &Kanri_file,
                        const QString &data_file, const QDate &today, int kugiri)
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
    const int highest = requirements::NumbersTaken(data_file);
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
        const qsizetype headerFrom = out.size();
        records::AppendHeader(out, ++number, row.done, row.deleted, *dateText);
        if (row.due || row.repeat || row.remind) {
            // Fields 6 to 8 by the record's own rules.
            dates::Edit edit;
            if (row.due)
                edit.due = dates::DueText(*row.due);
            if (row.repeat)
                edit.repeat = dates::RuleText(*row.repeat);
            if (row.remind)
                edit.remind = QString::number(*row.remind);
            const QByteArray header = dates::Apply(QByteArrayView(out).sliced(headerFrom), edit);
            out.truncate(headerFrom);
            out += header;
        }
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
    requirements::SaveCounter(done.last);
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
    requirements::Written({data_file});
    return done;
}
