#include "Requirements.h"
#include "History.h"
#include "UAlogIni.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

int youken_No = 0;
QString Youken_damage;

namespace requirements {

namespace {

QString settings;
QString archive;
int separatorLength = 0;

// What a row of the selection list saw of a record, by number; unknown for a row whose record was not read.
struct Listed {
    std::optional<records::MarksSeen> marks;
    std::optional<size_t> tag;
    qsizetype at = -1;
};
std::unordered_map<int, Listed> listed;
os::FileState listedForm; // the state of the file the rows' places are in; unknown when they are in none
// The requirement the input window shows (0: none), with its marks and lines (tag line, title, details) and its
// header as they read in the file then, or as the writes through the door left them since.
struct ShownRecord {
    int number = 0;
    records::MarksSeen marks{};
    QByteArray lines;
    QByteArray header;
};
ShownRecord shown;

QByteArray tagLineOf(const QString &tag) { return os::Encode(tag) + "\r\n"; }

// After a write of requirement number: what the windows saw of it is what it wrote now, so that the next step on it
// goes through.
void noteWritten(int number, const std::optional<records::MarksSeen> &marks, const std::optional<QByteArray> &tagLine)
{
    if (number == shown.number && marks)
        shown.marks = *marks;
    if (number == shown.number && tagLine) {
        const qsizetype end = shown.lines.indexOf('\n');
        shown.lines = *tagLine + (end < 0 ? QByteArray() : shown.lines.sliced(end + 1));
    }
    if (auto row = listed.find(number); row != listed.end()) {
        if (marks)
            row->second.marks = *marks;
        if (tagLine)
            row->second.tag = records::TagLineHash(QByteArrayView(*tagLine).chopped(2));
    }
}

void tell(const QString &path) { emit Listen().written(path); }

// The number the store of a new requirement gives, as a store hands it out.
int leastNew()
{
    if (!Youken_damage.isEmpty())
        throw os::Error(Youken_damage);
    const int taken = NumbersTaken();
    if (taken == std::numeric_limits<int>::max())
        throw os::Error(NumbersUsedUp());
    return taken + 1;
}

Outcome outcomeOf(int number, const records::Marks &marks)
{
    Outcome o;
    o.number = number;
    o.result = !marks.found    ? records::Outcome::Refused
               : marks.changed ? records::Outcome::Changed
                               : records::Outcome::Written;
    o.deleted = marks.delM_flag;
    return o;
}

// The log line of a step that wrote nothing, empty for one that wrote.
QString refusal(const Outcome &o, const QString &dataFile)
{
    switch (o.result) {
    case records::Outcome::Written:
        return {};
    case records::Outcome::Changed:
        return RecordChanged(o.number);
    case records::Outcome::Refused:
        return RecordGone(o.number, dataFile);
    }
    return {};
}

} // namespace

void Open(const QString &settingsFile, const QString &archiveFile, int length)
{
    settings = settingsFile;
    archive = archiveFile;
    separatorLength = length;
    Youken_damage.clear();
    const auto counter = ReadCounter(Youken_damage);
    youken_No = counter.value_or(0);
}

void Reset()
{
    settings.clear();
    archive.clear();
    separatorLength = 0;
    youken_No = 0;
    Youken_damage.clear();
    listed.clear();
    listedForm = {};
    shown = {};
}

std::optional<int> ReadCounter(QString &damage)
{
    QStringList lines;
    ini_get(QStringLiteral("Youken_No"), settings, lines);
    if (lines.isEmpty())
        return 0;
    if (const auto n = os::TryStrToInt(lines[0]))
        return n;
    damage = QStringLiteral("設定ファイル %1 の [Youken_No] 1 行目: %2\n"
                            "このファイルを直すまで、要件は追加できません。")
                 .arg(os::NativePath(settings), os::NotIntegerReason(lines[0]));
    return std::nullopt;
}

int NumbersTaken(const QString &dataFile)
{
    QString damage;
    const auto counter = ReadCounter(damage);
    if (!counter)
        throw os::Error(damage);
    youken_No = std::max({youken_No, *counter, records::HighestNumber(archive, separatorLength)});
    return dataFile.isEmpty() ? youken_No : std::max(youken_No, records::HighestNumber(dataFile, separatorLength));
}

void SaveCounter(int number)
{
    // The counter is never taken back: a number handed out stays handed out, whatever is undone.
    const history::Unrecorded counter;
    ini_put(QStringLiteral("Youken_No"), settings, {os::IntToStr(number)});
    youken_No = number;
}

QString NumbersUsedUp()
{
    return QStringLiteral("要件番号が上限の %1 に達したため、これ以上要件を登録できません。")
        .arg(std::numeric_limits<int>::max());
}

QString RecordGone(int No_1, const QString &file_1)
{
    return QStringLiteral("要件 No:%1 は %2 にありません (他のプログラムで削除されたか、削除済みの要件が"
                          "他の要件の登録で消えました)。何も書き込んでいません。一覧を更新してください")
        .arg(No_1)
        .arg(os::NativePath(file_1));
}

QString RecordChanged(int No_1)
{
    return QStringLiteral("要件 No:%1 は表示した後に他のプログラムで書き換えられました。何も書き込んでいません。"
                          "一覧から選び直して内容を確かめてから、もう一度操作してください")
        .arg(No_1);
}

void ForgetListed()
{
    listed.clear();
    listedForm = {};
}

void NoteListed(int number, const std::optional<records::MarksSeen> &marks, const std::optional<size_t> &tagHash,
                qsizetype at)
{
    listed.try_emplace(number, Listed{marks, tagHash, at});
}

void NoteListedForm(const os::FileState &state) { listedForm = state; }

std::optional<records::RecordRead> Show(const QString &dataFile, int number, const QDateTime &Date_now)
{
    auto found = records::ReadRecord(number, dataFile, Date_now, separatorLength);
    shown = found ? ShownRecord{number, found->marks, found->lines, found->header} : ShownRecord{};
    return found;
}

int Shown() { return shown.number; }

bool ShownStands(const QString &dataFile, const QDateTime &Date_now)
{
    const auto now = records::ReadRecord(shown.number, dataFile, Date_now, separatorLength);
    return now && now->lines == shown.lines && now->marks == shown.marks && now->header == shown.header;
}

Outcome Put(const QString &dataFile, int number, const QStringList &lines, const QString &tag, records::Put mode,
            const std::optional<QByteArray> &seenLines, const dates::Edit &datesEdit)
{
    Outcome o;
    o.number = number;
    QByteArray header;
    o.result = records::Data_put(
        number, dataFile, lines, tag, separatorLength, mode,
        [&] {
            if (mode != records::Put::Replace)
                SaveCounter(o.number);
        },
        seenLines, &o.number,
        datesEdit.empty() ? std::function<QByteArray(QByteArrayView)>() : [&](QByteArrayView h) {
            o.datesRefused = dates::WhyNotDated(h, datesEdit);
            return header = dates::Apply(h, datesEdit);
        });
    if (o.result != records::Outcome::Written)
        return o;
    const QByteArray tagLine = tagLineOf(tag);
    if (o.number == shown.number) {
        shown.lines = tagLine + os::EncodeLines(lines);
        if (!header.isEmpty())
            shown.header = header;
    }
    noteWritten(o.number, std::nullopt, tagLine);
    tell(dataFile);
    return o;
}

records::Marks Mark(const QString &dataFile, int number, int check_1, int del_1,
                    const std::optional<records::MarksSeen> &seen)
{
    const records::Marks marks = records::Data_checked(dataFile, number, check_1, del_1, separatorLength, seen);
    if (marks.found && !marks.changed) {
        noteWritten(number, marks.now, std::nullopt);
        tell(dataFile);
    }
    return marks;
}

Outcome Store(const QString &dataFile, int number, const QStringList &lines, const QString &tag,
              const dates::Edit &datesEdit)
{
    const bool change = number != 0;
    const int least = change ? number : leastNew();
    const auto saying = [&](int n) {
        return (change ? QStringLiteral("要件を変更-") : QStringLiteral("要件を登録:")) + os::IntToStr(n) +
               QStringLiteral("件目");
    };
    history::Step step(saying(least));
    // Another writer (an editor, a sync tool) may have changed the lines of the requirement since it was shown (its
    // text, or its tag line): the change would write over theirs unseen, so nothing is written. So it is when the
    // record is gone.
    const std::optional<QByteArray> seen = change && least == shown.number ? std::optional(shown.lines) : std::nullopt;
    Outcome o = Put(dataFile, least, lines, tag, change ? records::Put::Replace : records::Put::Next, seen, datesEdit);
    if (o.result == records::Outcome::Refused && !change) // a new one is refused only when every number is taken
        throw os::Error(NumbersUsedUp());
    o.log = o.result == records::Outcome::Written ? saying(o.number) : refusal(o, dataFile);
    step.setMessage(o.log);
    return o;
}

Outcome Tick(const QString &dataFile, int number, bool done)
{
    history::Step step((done ? QStringLiteral("完了にする-") : QStringLiteral("完了を外す-")) + os::IntToStr(number) +
                       QStringLiteral("件目"));
    const auto row = listed.find(number);
    const std::optional<records::MarksSeen> seen = row != listed.end() ? row->second.marks : std::nullopt;
    // Ticked done, a repeating requirement brings its next occurrence in the same write. The tick stands when the
    // occurrence cannot be numbered or its number saved: the window keeps the box as ticked, then says why.
    records::Occurrence next;
    std::exception_ptr noNumber, counterFailed;
    std::optional<dates::Due> nextDue;
    if (done) {
        try {
            next.least = leastNew();
        } catch (...) {
            noNumber = std::current_exception();
        }
        next.brings = [&](QByteArrayView marked) {
            const dates::Fields f = dates::ReadHeader(marked);
            if (!f.repeat || !f.due)
                return false;
            if (noNumber) {
                counterFailed = noNumber;
                return false;
            }
            nextDue = dates::NextOccurrence(*f.repeat, *f.due, os::Now().date());
            return true;
        };
        next.header = [&](QByteArrayView base, QByteArrayView marked) {
            return dates::OccurrenceHeader(base, marked, *nextDue);
        };
        next.beforeReplace = [&](int n) {
            try {
                SaveCounter(n);
            } catch (...) {
                counterFailed = std::current_exception();
                throw;
            }
        };
    }
    records::Marks marks;
    try {
        std::optional<records::RecordPlace> place;
        if (row != listed.end() && row->second.at >= 0 && listedForm.known())
            place = records::RecordPlace{listedForm, row->second.at};
        marks = records::Data_checked(dataFile, number, done ? 1 : 0, 0, separatorLength, seen, done ? &next : nullptr,
                                      place);
    } catch (...) {
        if (!counterFailed || next.number == 0)
            throw;
        // The counter could not be saved: the tick alone.
        next = {};
        marks = records::Data_checked(dataFile, number, 1, 0, separatorLength, seen);
    }
    if (next.usedUp)
        counterFailed = std::make_exception_ptr(os::Error(NumbersUsedUp()));
    Outcome o = outcomeOf(number, marks);
    o.log = refusal(o, dataFile);
    o.nextFailed = counterFailed;
    if (o.result != records::Outcome::Written)
        return o;
    noteWritten(number, marks.now, std::nullopt);
    if (next.number != 0) {
        o.next = next.number;
        o.nextRecord = next.record;
        o.log = QStringLiteral("要件 No:%1 を完了にし、繰り返しの次の回を No:%2 として登録しました (期限 %3)")
                    .arg(number)
                    .arg(next.number)
                    .arg(dates::DueText(*nextDue));
        step.setMessage(o.log);
    }
    tell(dataFile);
    return o;
}

Outcome DeleteOrRestore(const QString &dataFile, int number)
{
    history::Step step(QStringLiteral("要件を削除/復活"));
    Outcome o = outcomeOf(
        number, Mark(dataFile, number, 0, 1, number == shown.number ? std::optional(shown.marks) : std::nullopt));
    o.log = o.result != records::Outcome::Written
                ? refusal(o, dataFile)
                : (o.deleted ? QStringLiteral("要件を削除>") : QStringLiteral("要件を復活%")) + os::IntToStr(number) +
                      QStringLiteral("件目");
    step.setMessage(o.log);
    return o;
}

Outcome Retag(const QString &dataFile, int number, const QString &tag)
{
    const QString said = QStringLiteral("要件番号:") + os::IntToStr(number) + QStringLiteral(" 管理項目変更");
    const history::Step step(said);
    const auto row = listed.find(number);
    Outcome o;
    o.number = number;
    o.result =
        records::Retag(dataFile, number, tag, separatorLength, row != listed.end() ? row->second.tag : std::nullopt);
    o.log = o.result == records::Outcome::Written ? said : refusal(o, dataFile);
    if (o.result == records::Outcome::Written) {
        noteWritten(number, std::nullopt, tagLineOf(tag));
        tell(dataFile);
    }
    return o;
}

Writes &Listen()
{
    static Writes writes;
    return writes;
}

void Written(const QStringList &paths)
{
    for (const QString &path : paths)
        tell(path);
}

} // namespace requirements
