#include "History.h"

#include "DataFile.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <memory>

namespace history {

namespace {

// Runs of bytes longer than this are kept compressed (the records a store purges or an archiving moves).
constexpr qsizetype packFrom = 64 * 1024;

// The bytes of a change's places on one side, one after another. A long run is compressed on a thread of the
// pool once its step is whole, so that the command that wrote it returns as soon as its files are saved; until
// the compressed bytes are taken in, the run stays as it is, and serves an undo all the same.
struct Run {
    QByteArray bytes;
    bool packed = false; // bytes are compressed
    std::shared_future<QByteArray> packing;

    QByteArray plain() const { return packed ? qUncompress(bytes) : bytes; }
    void startPacking()
    {
        auto promise = std::make_shared<std::promise<QByteArray>>();
        packing = promise->get_future().share();
        QThreadPool::globalInstance()->start([promise, bytes = bytes] {
            QByteArray packed = qCompress(bytes, 1);
            packed.squeeze(); // qCompress leaves the room of the bytes it was given
            promise->set_value(std::move(packed));
        });
    }
    // Takes the compressed bytes in once they are there; with wait, waits for them.
    void settle(bool wait)
    {
        if (!packing.valid() || (!wait && packing.wait_for(std::chrono::seconds(0)) != std::future_status::ready))
            return;
        bytes = packing.get();
        packed = true;
        packing = {};
    }
};

// One file's part of a step: its places, and the bytes of every place, before and after, one run each.
// sizeBefore is nothing when the step created the file. A change that a write not recorded (the counter)
// overlapped can no longer be placed: it is stale, and refused.
struct Change {
    QString path;
    std::optional<qsizetype> sizeBefore;
    qsizetype sizeAfter = 0;
    std::vector<Place> places;
    Run befores;
    Run afters;
    Run around; // the unchanged bytes around each place (Runs::around)
    bool stale = false;
};

Change changeOf(const QString &path, std::optional<QByteArrayView> before, qsizetype sizeAfter, Runs runs)
{
    Change c{path, before ? std::optional<qsizetype>(before->size()) : std::nullopt, sizeAfter, {}, {}, {}, {}};
    c.places = std::move(runs.places);
    c.befores.bytes = std::move(runs.befores);
    c.afters.bytes = std::move(runs.afters);
    c.around.bytes = std::move(runs.around);
    return c;
}
struct StepRecord {
    QString message;
    std::vector<Change> changes;
};

// Once a step is whole: its long runs are compressed.
void pack(StepRecord &step)
{
    for (Change &c : step.changes)
        for (Run *run : {&c.befores, &c.afters, &c.around})
            if (run->bytes.size() >= packFrom)
                run->startPacking();
}

std::deque<StepRecord> undone; // the steps that redo brings back, the next one last
std::deque<StepRecord> done;   // the steps that undo takes back, the next one last
QStringList watched;           // cleaned, to compare
QStringList watchedAs;         // as the program names them
std::function<void()> beforeChange;
bool installed = false;
bool applying = false; // undo or redo is writing: its saves are no steps
int openSteps = 0;
int unrecorded = 0;
std::optional<StepRecord> open;

QString cleaned(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool isWatched(const QString &path) { return watched.contains(cleaned(path)); }

// Takes in the compressed runs that are ready; with wait, every one.
void settle(bool wait)
{
    for (auto *side : {&done, &undone})
        for (StepRecord &s : *side)
            for (Change &c : s.changes)
                for (Run *run : {&c.befores, &c.afters, &c.around})
                    run->settle(wait);
}

// The bytes a step holds: the room of its runs and of its places. A run whose compression is not done yet
// counts as it stands.
qsizetype bytesOf(const StepRecord &step)
{
    qsizetype total = 0;
    for (const Change &c : step.changes)
        total += c.befores.bytes.capacity() + c.afters.bytes.capacity() + c.around.bytes.capacity() +
                 qsizetype(c.places.capacity() * sizeof(Place));
    return total;
}

void push(StepRecord step)
{
    settle(false);
    done.push_back(std::move(step));
    qsizetype held = 0;
    for (const StepRecord &s : done)
        held += bytesOf(s);
    while (done.size() > 1 && (done.size() > std::size_t(maxSteps) || held > maxHeldBytes)) {
        held -= bytesOf(done.front());
        done.pop_front();
    }
}

// Moves the places of the changes of path by an unrecorded write, which replaced oldLen bytes at pos of the
// file as it stands now by newLen bytes. Through the steps that undo would take back, newest first (their
// after-state is the file now), and through those that redo would bring back, next first (their before-state
// is the file now): each step's other side then stands where the write's place is carried.
void carry(const QString &path, qsizetype pos, qsizetype oldLen, qsizetype newLen)
{
    const qsizetype delta = newLen - oldLen;
    auto through = [&](StepRecord &step, bool nowIsAfter, qsizetype &at, bool &lost) {
        // A step's changes are passed from the side that the file now matches.
        const int n = static_cast<int>(step.changes.size());
        for (int k = 0; k < n; ++k) {
            Change *c = &step.changes[nowIsAfter ? n - 1 - k : k];
            if (c->path != path)
                continue;
            if (lost) {
                c->stale = true;
                continue;
            }
            auto nearAt = [&](const Place &h) { return nowIsAfter ? h.atAfter : h.atBefore; };
            auto nearLen = [&](const Place &h) { return nowIsAfter ? h.afterSize : h.beforeSize; };
            const bool otherMissing = nowIsAfter && !c->sizeBefore;
            bool overlaps = otherMissing;
            for (const Place &h : c->places)
                if (at < nearAt(h) + nearLen(h) && nearAt(h) < at + oldLen)
                    overlaps = true;
            if (overlaps) {
                c->stale = true;
                lost = true;
                continue;
            }
            qsizetype farAt = at;
            for (const Place &h : c->places) {
                if (nearAt(h) + nearLen(h) <= at)
                    farAt += nowIsAfter ? h.beforeSize - h.afterSize : h.afterSize - h.beforeSize;
            }
            for (Place &h : c->places) {
                if (nearAt(h) >= at + oldLen)
                    (nowIsAfter ? h.atAfter : h.atBefore) += delta;
                if ((nowIsAfter ? h.atBefore : h.atAfter) >= farAt + oldLen)
                    (nowIsAfter ? h.atBefore : h.atAfter) += delta;
            }
            c->sizeAfter += delta;
            if (c->sizeBefore)
                *c->sizeBefore += delta;
            at = farAt;
        }
    };
    {
        qsizetype at = pos;
        bool lost = false;
        if (open)
            through(*open, true, at, lost);
        for (auto s = done.rbegin(); s != done.rend(); ++s)
            through(*s, true, at, lost);
    }
    {
        qsizetype at = pos;
        bool lost = false;
        for (auto s = undone.rbegin(); s != undone.rend(); ++s)
            through(*s, false, at, lost);
    }
}

bool wantsBefore(const QString &path) { return !applying && isWatched(path); }

void onReplacing(const QString &path)
{
    if (beforeChange && isWatched(path))
        beforeChange();
}

void onReplaced(const QString &path, std::optional<QByteArrayView> before, const std::vector<QByteArrayView> &after)
{
    Runs runs = RunsOf(before, after);
    if (runs.places.empty() && before)
        return;
    qsizetype sizeAfter = 0;
    for (const QByteArrayView piece : after)
        sizeAfter += piece.size();
    if (unrecorded > 0) {
        if (!before) // a file that stood nowhere before: nothing recorded can be placed in it
            return carry(cleaned(path), 0, 0, sizeAfter);
        const Place &first = runs.places.front(), &last = runs.places.back();
        return carry(cleaned(path), first.atBefore, last.atBefore + last.beforeSize - first.atBefore,
                     last.atAfter + last.afterSize - first.atAfter);
    }
    undone.clear();
    Change change = changeOf(cleaned(path), before, sizeAfter, std::move(runs));
    if (open) {
        open->changes.push_back(std::move(change));
        return;
    }
    StepRecord step{QFileInfo(path).fileName() + QStringLiteral("を書き換え"), {}};
    step.changes.push_back(std::move(change));
    pack(step);
    push(std::move(step));
}

// The file's name as the program gives it.
QString programsName(const QString &path)
{
    const qsizetype w = watched.indexOf(path);
    return w >= 0 ? watchedAs[w] : path;
}

// What the file holds, or nothing when there is none: as a data file's reader holds it while the file is
// untouched since, read otherwise.
std::optional<records::Pieces> held(const QString &path)
{
    if (std::optional<records::Pieces> content = records::HeldContent(programsName(path)))
        return content;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray bytes = os::ReadAll(path);
    records::Pieces content;
    content.copy(bytes);
    content.keep(bytes);
    return content;
}

// One file as a step's undo or redo turns it: what it holds (as read, held by a data file's reader, or as an
// earlier change of the step left it), then what it is to hold, as pieces of those bytes and of the step's runs,
// so that no whole copy of the file is made and the save writes the unchanged parts straight from them. No
// content: the file is missing, or to be removed.
struct Turned {
    QString path;
    std::optional<records::Pieces> content;
};

// Where each place of a change stands in the file now, holding the bytes that the near side left there; nothing
// when one of them is not there for certain. A file of the size the step left, with every place's bytes where
// the step left them, is taken as it stands; otherwise each place is found again (FindPlaces).
std::optional<std::vector<qsizetype>> placesNow(const Change &c, bool back, const records::Pieces &content,
                                                const QByteArray &nears, const QByteArray &around)
{
    if (content.size() == (back ? c.sizeAfter : c.sizeBefore.value_or(-1))) {
        const PieceReader now(content.views());
        std::vector<qsizetype> at;
        qsizetype from = 0, inNears = 0;
        for (const Place &h : c.places) {
            const qsizetype p = back ? h.atAfter : h.atBefore, size = back ? h.afterSize : h.beforeSize;
            if (p < from || p + size > now.size() || !now.equals(p, QByteArrayView(nears).sliced(inNears, size)))
                break;
            at.push_back(p);
            from = p + size;
            inNears += size;
        }
        if (at.size() == c.places.size())
            return at;
    }
    return FindPlaces(c.places, back, nears, around, content.joined());
}

// Takes one file from one side of a change to the other, when it holds every place as the near side left it.
bool turn(const Change &c, bool back, Turned &f)
{
    std::optional<records::Pieces> &content = f.content;
    const std::optional<qsizetype> nearSize = back ? std::optional<qsizetype>(c.sizeAfter) : c.sizeBefore;
    if (c.stale || content.has_value() != nearSize.has_value())
        return false;
    const bool farMissing = back && !c.sizeBefore;
    // A file the step made is removed by its undo only while it holds exactly what the step wrote.
    if (farMissing && content->size() != *nearSize)
        return false;
    const QByteArray befores = c.befores.plain();
    const QByteArray afters = c.afters.plain();
    records::Pieces out;
    out.keep(befores);
    out.keep(afters);
    if (!content) { // redo of a step that created the file
        out.copy(afters);
        content = std::move(out);
        return true;
    }
    const std::optional<std::vector<qsizetype>> at =
        placesNow(c, back, *content, back ? afters : befores, c.around.plain());
    if (!at)
        return false;
    out.keepFrom(*content);
    const PieceReader now(content->views());
    qsizetype from = 0, inBefores = 0, inAfters = 0;
    for (std::size_t i = 0; i < c.places.size(); ++i) {
        const Place &h = c.places[i];
        const QByteArrayView b = QByteArrayView(befores).sliced(inBefores, h.beforeSize);
        const QByteArrayView a = QByteArrayView(afters).sliced(inAfters, h.afterSize);
        inBefores += h.beforeSize;
        inAfters += h.afterSize;
        now.copyInto(out, from, (*at)[i] - from);
        out.copy(back ? b : a);
        from = (*at)[i] + (back ? a : b).size();
    }
    now.copyInto(out, from, now.size() - from);
    if (farMissing)
        content.reset();
    else
        content = std::move(out); // no pieces: the file is to be empty
    return true;
}

Outcome apply(bool back)
{
    std::deque<StepRecord> &from = back ? done : undone;
    std::deque<StepRecord> &to = back ? undone : done;
    if (from.empty())
        return {};
    StepRecord &step = from.back();
    Outcome outcome{Outcome::Refused, step.message, {}, {}};
    // Every file of the step is read and turned in memory first: nothing is written unless all of them stand
    // as the step left them.
    std::deque<Turned> files;
    auto fileOf = [&](const QString &path) -> Turned & {
        for (Turned &f : files)
            if (f.path == path)
                return f;
        return files.emplace_back(Turned{path, held(path)});
    };
    const int n = static_cast<int>(step.changes.size());
    for (int k = 0; k < n; ++k) {
        const Change &c = step.changes[back ? n - 1 - k : k];
        if (!turn(c, back, fileOf(c.path))) {
            outcome.refusal = QStringLiteral("%1 のその場所が、この操作の後に書き換えられています (他のプログラム"
                                             "か、取り消していない後の操作)。何も書き込んでいません")
                                  .arg(os::NativePath(c.path));
            return outcome;
        }
    }
    applying = true;
    struct Reset {
        ~Reset() { applying = false; }
    } reset;
    // All new contents are written out beside their files before any of them replaces its file.
    std::vector<std::unique_ptr<os::PreparedSave>> saves;
    for (const Turned &f : files)
        if (f.content)
            saves.push_back(f.content->views().empty()
                                ? std::make_unique<os::PreparedSave>(f.path, QByteArray())
                                : std::make_unique<os::PreparedSave>(f.path, f.content->views()));
    for (auto &save : saves)
        save->commit();
    // What a data file holds now is held for its next reader, as its own writers' content is.
    for (std::size_t i = 0, k = 0; i < files.size(); ++i)
        if (files[i].content)
            records::HoldWritten(programsName(files[i].path), saves[k++]->state(), std::move(*files[i].content));
    for (const Turned &f : files) {
        const QString &path = f.path;
        if (!f.content && QFileInfo::exists(path)) {
            if (beforeChange)
                beforeChange();
            if (!QFile::remove(path))
                throw os::FileError(QStringLiteral("ファイルを削除できません: %1").arg(os::NativePath(path)));
        }
        outcome.written << programsName(path);
    }
    outcome.result = Outcome::Done;
    to.push_back(std::move(step));
    from.pop_back();
    return outcome;
}

} // namespace

Step::Step(const QString &message)
{
    if (openSteps++ == 0)
        open = StepRecord{message, {}};
}

Step::~Step()
{
    if (--openSteps > 0)
        return;
    if (open && !open->changes.empty()) {
        pack(*open);
        push(std::move(*open));
    }
    open.reset();
}

void Step::setMessage(const QString &message)
{
    if (open)
        open->message = message;
}

Unrecorded::Unrecorded() { ++unrecorded; }
Unrecorded::~Unrecorded() { --unrecorded; }

void Watch(const QStringList &files, std::function<void()> before)
{
    if (!installed) {
        os::SetSaveWatch({&wantsBefore, &onReplacing, &onReplaced});
        installed = true;
    }
    watched.clear();
    for (const QString &f : files)
        watched << cleaned(f);
    watchedAs = files;
    beforeChange = std::move(before);
}

void Reset()
{
    done.clear();
    undone.clear();
    watched.clear();
    watchedAs.clear();
    beforeChange = {};
    open.reset();
    openSteps = unrecorded = 0;
}

bool CanUndo() { return !done.empty(); }
bool CanRedo() { return !undone.empty(); }

Outcome Undo() { return apply(true); }
Outcome Redo() { return apply(false); }

qsizetype HeldBytes()
{
    settle(true);
    qsizetype total = 0;
    for (const auto *side : {&done, &undone})
        for (const StepRecord &s : *side)
            total += bytesOf(s);
    return total;
}

int StepsKept() { return int(done.size()); }

} // namespace history
