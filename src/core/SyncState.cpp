/*
 * Turns the state of the sync into lines of text and back, and keeps that text in one file of a
 * private folder. StateText and ParseState mirror each other: what one writes, in that order, the
 * other accepts, and a key added to one must be added to the other. SaveState writes through a
 * second file name, and ReadState knows both names, so a save that stops halfway still leaves
 * something to read. Damage stays inside as an empty state with a reason, while a newer format and
 * file errors reach the caller.
 */
#include "SyncState.h"

#include "os/Errors.h"
#include "os/PrivateFolder.h"
#include "os/TextFile.h"

#include <QDir>
#include <QSet>
#include <QStringDecoder>

namespace caldav {

namespace {

const QString fileName = QStringLiteral("state"), newName = QStringLiteral("state.new");
const QByteArray magic = "velm-sync-state";
// Far beyond the state of any list a person keeps.
constexpr qint64 largest = 512 * 1024 * 1024;

// Leaves no raw LF in a value, which lets ParseState split the text at every LF before it looks at
// escapes. The three bytes a, LF, b become the four bytes a, \, n, b.
QByteArray escaped(QByteArrayView value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Nothing when an escape does not read.
std::optional<QByteArray> unescaped(QByteArrayView value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the value has none
        // and does not read.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Gives 10 characters for a date alone and 16 with a time, the two lengths dueOf tells apart.
// Seconds are not kept.
QByteArray dueText(const dates::Due &due)
{
    QString text = due.date.toString(Qt::ISODate);
    if (due.time)
        text += QLatin1Char('T') + due.time->toString(QStringLiteral("HH:mm"));
    return text.toLatin1();
}

std::optional<dates::Due> dueOf(const QString &text)
{
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid() || (text.size() != 10 && text.size() != 16))
        return std::nullopt;
    if (text.size() == 10)
        return dates::Due{date, std::nullopt};
    // The length is 16 here, so index 10 exists and the five characters from 11 on are the time:
    // 2026-12-20T14:30 gives 14:30.
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm"));
    if (text[10] != u'T' || !time.isValid())
        return std::nullopt;
    return dates::Due{date, time};
}

// A count or a number alone: digits, no sign, no leading zero; nothing otherwise.
std::optional<int> numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // toInt alone would also take +5, -5 and 007; the checks on the first character refuse them,
    // while a single 0 passes.
    if (!ok || text.isEmpty() || (text.size() > 1 && text[0] == u'0') || !text[0].isDigit())
        return std::nullopt;
    return n;
}

// Thrown and caught within ParseState only. It is no os::Error, so the handler there lets the
// error for a newer format through.
class Damaged {
public:
    explicit Damaged(QString why) : why(std::move(why)) {}
    QString why;
};

} // namespace

QByteArray StateText(const State &state)
{
    QByteArray out;
    const auto put = [&out](QByteArrayView key, QByteArrayView value) {
        out.append(key).append(' ').append(escaped(value)).append('\n');
    };
    const auto text = [&put](QByteArrayView key, const QString &value) { put(key, value.toUtf8()); };
    out += magic + ' ' + QByteArray::number(stateFormat) + '\n';
    text("collection", state.collection);
    text("sync-token", state.syncToken);
    text("ctag", state.ctag);
    for (const Entry &e : state.entries) {
        const vtodo::Fields &f = e.agreed;
        text("todo", e.uid);
        text("href", e.href);
        text("etag", e.etag);
        put("number", QByteArray::number(e.number));
        text("title", f.title);
        for (const QString &line : f.details)
            text("detail", line);
        for (const QString &name : f.items)
            text("item", name);
        if (f.done)
            put("done", "1");
        if (f.deleted)
            put("deleted", "1");
        if (f.due)
            put("due", dueText(*f.due));
        if (f.repeat)
            text("repeat", dates::RuleText(*f.repeat));
        if (f.remind)
            put("remind", QByteArray::number(*f.remind));
        // Kept lines go out as the bytes they are, without a detour through QString, and
        // ParseState likewise stores the unescaped bytes instead of the decoded value.
        for (const QByteArray &line : e.kept.calendar)
            put("kept-calendar", line);
        for (const QByteArray &line : e.kept.todo)
            put("kept-todo", line);
        for (const QByteArray &line : e.kept.held)
            put("kept-held", line);
        for (const QByteArray &line : e.kept.alarm)
            put("kept-alarm", line);
    }
    put("count", QByteArray::number(qsizetype(state.entries.size())));
    return out;
}

// Goes through the lines once, with the last entry of state.entries as the open block. The first
// problem throws Damaged, and the partly filled state is dropped for an empty one. The index at is
// declared outside the try so that the handler can name the line.
State ParseState(QByteArrayView text, QString *damage)
{
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    int at = 0;
    try {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder works only when its result is turned into a QString, so that must happen
        // before hasError is asked. Checking the whole text here is enough for the values below:
        // cutting at LF and undoing escapes touch only ASCII bytes. Stateless makes a character
        // cut off at the end an error too.
        if (const QString decoded = utf8.decode(text); utf8.hasError())
            throw Damaged(QStringLiteral("UTF-8 として読めません"));
        if (lines.isEmpty() || !lines[0].startsWith(magic + ' '))
            throw Damaged(QStringLiteral("同期の記録ではありません"));
        const auto format = numberOf(QString::fromLatin1(lines[0].mid(magic.size() + 1)));
        if (!format)
            throw Damaged(QStringLiteral("形式が読めません"));
        if (*format > stateFormat)
            throw os::Error(
                QStringLiteral("同期の記録は新しい版の Velm が書いたものです (形式 %1)。この Velm では同期しません")
                    .arg(*format));
        State state;
        QSet<QString> uids;
        std::optional<int> count;
        // An empty line only after the last: the text ends with a line end.
        for (at = 1; at < lines.size() && !(at == lines.size() - 1 && lines[at].isEmpty()); ++at) {
            if (count)
                throw Damaged(QStringLiteral("count の後に行があります"));
            const QByteArray &line = lines[at];
            // Only the first space divides, so a value may hold spaces: "title a b" gives title
            // and "a b". A line without a space is a key with an empty value.
            const qsizetype space = line.indexOf(' ');
            const QByteArray key = space < 0 ? line : line.left(space);
            const auto raw = unescaped(space < 0 ? QByteArrayView() : QByteArrayView(line).sliced(space + 1));
            if (!raw)
                throw Damaged(QStringLiteral("値の \\ が読めません"));
            // A byte-order mark that begins a value is a character of it.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            const QString value = decoder.decode(*raw);
            Entry *e = state.entries.empty() ? nullptr : &state.entries.back();
            vtodo::Fields *f = e ? &e->agreed : nullptr;
            const auto need = [&](bool ok) {
                if (!ok)
                    throw Damaged(QStringLiteral("%1 が読めません").arg(QString::fromLatin1(key)));
            };
            // A block is whole once it has its number.
            if ((key == "count" || key == "todo") && e && e->number == 0)
                throw Damaged(QStringLiteral("%1 に number がありません").arg(e->uid));
            if (key == "count") {
                count = numberOf(value);
                // The count must match the blocks read, so a text that lost whole blocks is
                // refused even though each remaining line reads.
                need(count && *count == int(state.entries.size()));
            } else if (key == "collection" || key == "sync-token" || key == "ctag") {
                need(!e);
                (key == "collection" ? state.collection : key == "ctag" ? state.ctag : state.syncToken) = value;
            } else if (key == "todo") {
                need(!value.isEmpty() && !uids.contains(value));
                uids.insert(value);
                state.entries.push_back(Entry{value, {}, {}, 0, {}, {}});
            } else if (!e) {
                need(false);
            } else if (key == "href" || key == "etag" || key == "title") {
                (key == "href" ? e->href : key == "etag" ? e->etag : f->title) = value;
            } else if (key == "number") {
                const auto n = numberOf(value);
                need(n && *n > 0);
                e->number = *n;
            } else if (key == "detail" || key == "item") {
                (key == "detail" ? f->details : f->items) << value;
            } else if (key == "done" || key == "deleted") {
                need(value == u"1");
                (key == "done" ? f->done : f->deleted) = true;
            } else if (key == "due") {
                // Stores and checks in one step; a value that does not read leaves the field
                // empty, but the throw discards the state anyway.
                need(bool(f->due = dueOf(value)));
            } else if (key == "repeat") {
                need(bool(f->repeat = dates::ParseRule(value)));
            } else if (key == "remind") {
                need(bool(f->remind = dates::ParseRemind(value)));
            } else if (key == "kept-calendar" || key == "kept-todo" || key == "kept-held" || key == "kept-alarm") {
                vtodo::Kept &k = e->kept;
                (key == "kept-calendar" ? k.calendar
                 : key == "kept-todo"   ? k.todo
                 : key == "kept-held"   ? k.held
                                        : k.alarm)
                    << *raw;
            } else {
                // An unknown key is damage and is not skipped, so a new key needs a higher
                // stateFormat for older readers to refuse the file and not drop it as damaged.
                need(false);
            }
        }
        if (!count)
            throw Damaged(QStringLiteral("終わりの count がありません (途中で切れています)"));
        return state;
    } catch (const Damaged &d) {
        if (damage)
            *damage = at > 0 ? QStringLiteral("%1 行目: %2").arg(at + 1).arg(d.why) : d.why;
        return {};
    }
}

// A missing folder, a missing file and a damaged file all give the same empty state; only the
// damaged one sets log. When both names exist, state wins over state.new.
State ReadState(const QString &folder, QString *log)
{
    const QString path = QDir(folder).filePath(stateFolderName);
    const auto own = os::PrivateFolder::OpenExisting(path);
    if (!own)
        return {};
    // A save on a system that renames onto no existing name removes state just before state.new takes its name.
    const QString name = own->has(fileName) ? fileName : own->has(newName) ? newName : QString();
    if (name.isEmpty())
        return {};
    QString damage;
    State state = ParseState(own->readFile(name, largest, true), &damage);
    // Each Damaged carries a text, so an empty damage means that the state was read.
    if (!damage.isEmpty() && log)
        *log = QStringLiteral("同期の記録 %1 が壊れているので使いません (%2)。次の同期はサーバーの ToDo と UID "
                              "ですべて突き合わせます")
                   .arg(os::NativePath(QDir(path).filePath(name)), damage);
    return state;
}

// The old state stays in place until the new text is completely written under the other name; a
// failure before the rename therefore costs nothing.
void SaveState(const QString &folder, const State &state)
{
    const os::PrivateFolder own = os::PrivateFolder::Open(QDir(folder).filePath(stateFolderName), true);
    own.removeFile(newName); // what a save cut short left
    own.writeNewFile(newName, StateText(state), 0600);
    try {
        own.rename(newName, fileName);
    } catch (const os::FileError &) {
        // Without a state file in the way, the rename failed for another reason, and the error
        // goes on to the caller. Otherwise the old file is removed and the rename tried once more;
        // state.new must already be whole by then, as it is the only copy in between.
        if (!own.hasFile(fileName))
            throw;
        own.removeFile(fileName);
        own.rename(newName, fileName);
    }
    own.sync();
}

} // namespace caldav
