#include "SyncPlan.h"

#include <QMultiHash>
#include <QUrl>
#include <algorithm>

namespace caldav {

namespace {

using vtodo::Fields;

// Every field as one text, to find requirements and to-dos that read alike (an equal text is then checked field by
// field).
QString contentKey(const Fields &f)
{
    const QChar unit(0x1f), record(0x1e);
    QString key = f.title;
    key += unit + f.details.join(record) + unit + f.items.join(record) + unit;
    key += QLatin1Char(f.done ? '1' : '0');
    key += QLatin1Char(f.deleted ? '1' : '0');
    key += unit + (f.due ? dates::DueText(*f.due) : QString());
    key += unit + (f.repeat ? dates::RuleText(*f.repeat) : QString());
    key += unit + (f.remind ? QString::number(*f.remind) : QString());
    return key;
}

bool sameBesidesDeletion(Fields a, const Fields &b)
{
    a.deleted = b.deleted;
    return a == b;
}

// What the server holds of a to-do, as far as this sync knows.
struct Remote {
    enum Kind : quint8 { Unknown, Unchanged, Changed, Removed } kind = Unknown;
    QString href;
    QString etag;
    const vtodo::Todo *todo = nullptr; // Changed: the version fetched
};

// A fetched to-do at an href the state does not know.
struct Orphan {
    QString href;
    const Fetched *fetched = nullptr;
    bool claimed = false;
};

// Numbers and the indexes holding them, in the order of the numbers (a number held twice: the first index first).
template <typename List> std::vector<std::pair<int, qsizetype>> byNumber(const List &list)
{
    std::vector<std::pair<int, qsizetype>> sorted;
    sorted.reserve(list.size());
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        sorted.emplace_back(list[size_t(i)].number, i);
    if (!std::is_sorted(sorted.begin(), sorted.end())) // the data file lists them in their order, as a rule
        std::sort(sorted.begin(), sorted.end());
    return sorted;
}

class Planner {
public:
    Planner(const State &state, const Listing &listing, const Input &input)
        : state_(state), listing_(listing), in_(input), today_(input.now.toTimeZone(input.zone).date())
    {
    }
    Plan run();

private:
    void join();
    void classify();
    void sortFetched();
    Remote remoteOf(qsizetype entry) const;
    void pair(const Requirement &r, const Entry *e, const QString &uid, const Remote &remote);
    void gone(const Entry &e, const Remote &remote);
    void leftovers();
    void cameBack(int from, const Remote &remote);
    bool pending(const Fields &fields) const;
    QByteArray text(const QString &uid, const QDate &created, const Fields &fields, const vtodo::Kept &kept) const
    {
        return vtodo::Write(vtodo::Todo{uid, created, fields, kept}, in_.now, in_.zone);
    }

    static constexpr qsizetype none = -1, twice = -2;
    const State &state_;
    const Listing &listing_;
    const Input &in_;
    const QDate today_;
    Plan plan_;
    std::vector<std::pair<int, qsizetype>> numbers_; // of the requirements
    std::vector<qsizetype> entryOf_;                 // requirement -> its entry, none, or twice (left alone)
    std::vector<qsizetype> requirementOf_;           // entry -> its requirement, none, or twice
    std::vector<Remote::Kind> kind_;                 // entry -> what the server holds of it
    QHash<qsizetype, Remote> changed_;               // entry -> its to-do fetched (at its href or another)
    QSet<QString> consumed_;                         // the fetched hrefs of entries
    std::vector<Orphan> orphans_;                    // by href
    QHash<int, qsizetype> own_;                      // requirement number -> the orphan holding its own UID
    QMultiHash<QString, qsizetype> pending_;         // content key -> requirement tied to nothing
};

// Requirements and entries by their numbers: one walk of both in the order of the numbers. A number held twice (a
// damaged file) is left alone but for its first holder.
void Planner::join()
{
    numbers_ = byNumber(in_.requirements);
    const auto entries = byNumber(state_.entries);
    entryOf_.assign(in_.requirements.size(), none);
    requirementOf_.assign(state_.entries.size(), none);
    for (size_t r = 1; r < numbers_.size(); ++r)
        if (numbers_[r].first == numbers_[r - 1].first)
            entryOf_[size_t(numbers_[r].second)] = twice;
    for (size_t e = 1; e < entries.size(); ++e)
        if (entries[e].first == entries[e - 1].first)
            requirementOf_[size_t(entries[e].second)] = twice;
    for (size_t r = 0, e = 0; r < numbers_.size() && e < entries.size();) {
        const int number = numbers_[r].first;
        if (number < entries[e].first) {
            ++r;
        } else if (entries[e].first < number) {
            ++e;
        } else {
            entryOf_[size_t(numbers_[r].second)] = entries[e].second;
            requirementOf_[size_t(entries[e].second)] = numbers_[r].second;
            while (r < numbers_.size() && numbers_[r].first == number)
                ++r;
            while (e < entries.size() && entries[e].first == number)
                ++e;
        }
    }
}

// What the server holds of each entry: one look at the listing each, and at the fetched to-dos for the few that
// changed (or that an archived requirement's done mark waits on).
void Planner::classify()
{
    kind_.assign(state_.entries.size(), Remote::Unknown);
    for (qsizetype j = 0; j < qsizetype(state_.entries.size()); ++j) {
        const Entry &e = state_.entries[size_t(j)];
        if (requirementOf_[size_t(j)] == twice)
            continue;
        const auto etag = ListedEtag(listing_, e.href, e.etag);
        if (!etag) {
            kind_[size_t(j)] = Remote::Removed;
            continue;
        }
        const bool same = *etag == e.etag;
        const bool waits = !e.agreed.done && !e.agreed.deleted && requirementOf_[size_t(j)] == none;
        const auto f = same && !waits ? in_.fetched.cend() : in_.fetched.constFind(e.href);
        if (f == in_.fetched.cend()) {
            kind_[size_t(j)] = same ? Remote::Unchanged : Remote::Unknown;
        } else if (f->todo.uid != e.uid) {
            kind_[size_t(j)] = Remote::Removed; // the href holds another to-do now
        } else {
            kind_[size_t(j)] = Remote::Changed;
            changed_.insert(j, Remote{Remote::Changed, e.href, f->etag, &f->todo});
            consumed_.insert(e.href);
        }
    }
}

// The fetched to-dos that no entry's href accounts for: a to-do moved to another href goes to its entry (where its
// own href is gone), a second resource of a UID is left alone, the others are orphans (by href, so that a plan does
// not depend on a hash's order), one claimed by the requirement whose own UID it holds.
void Planner::sortFetched()
{
    for (auto it = in_.fetched.cbegin(); it != in_.fetched.cend(); ++it)
        if (!consumed_.contains(it.key()))
            orphans_.push_back(Orphan{it.key(), &*it});
    if (orphans_.empty())
        return;
    std::sort(orphans_.begin(), orphans_.end(), [](const Orphan &a, const Orphan &b) { return a.href < b.href; });
    QHash<QString, qsizetype> byUid;
    for (qsizetype o = 0; o < qsizetype(orphans_.size()); ++o)
        if (byUid.contains(orphans_[size_t(o)].fetched->todo.uid))
            orphans_[size_t(o)].claimed = true; // a second resource of a UID
        else
            byUid.insert(orphans_[size_t(o)].fetched->todo.uid, o);
    for (qsizetype j = 0; j < qsizetype(state_.entries.size()); ++j) {
        const auto it = byUid.constFind(state_.entries[size_t(j)].uid);
        if (it == byUid.cend())
            continue;
        Orphan &o = orphans_[size_t(*it)];
        o.claimed = true;
        if (kind_[size_t(j)] == Remote::Removed) {
            kind_[size_t(j)] = Remote::Changed;
            changed_.insert(j, Remote{Remote::Changed, o.href, o.fetched->etag, &o.fetched->todo});
        }
    }
    for (qsizetype o = 0; o < qsizetype(orphans_.size()); ++o) {
        const auto number = vtodo::NumberOfUid(orphans_[size_t(o)].fetched->todo.uid, in_.identity);
        if (!number || orphans_[size_t(o)].claimed || own_.contains(*number))
            continue;
        const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), std::pair(*number, qsizetype(0)));
        if (at != numbers_.end() && at->first == *number && entryOf_[size_t(at->second)] == none) {
            own_.insert(*number, o);
            orphans_[size_t(o)].claimed = true;
        }
    }
}

Remote Planner::remoteOf(qsizetype entry) const
{
    const Entry &e = state_.entries[size_t(entry)];
    const Remote::Kind kind = kind_[size_t(entry)];
    return kind == Remote::Changed ? changed_.value(entry) : Remote{kind, e.href, e.etag};
}

// Whether a requirement that has not gone up yet reads as fields (a conflict copy added by a plan whose write was
// refused).
bool Planner::pending(const Fields &fields) const
{
    const QString key = contentKey(fields);
    for (auto it = pending_.constFind(key); it != pending_.cend() && it.key() == key; ++it)
        if (in_.requirements[size_t(*it)].fields == fields)
            return true;
    return false;
}

// A requirement of the data file and its to-do; e is the entry (nothing: matched by its UID alone).
void Planner::pair(const Requirement &r, const Entry *e, const QString &uid, const Remote &remote)
{
    if (remote.kind == Remote::Unknown || (remote.kind == Remote::Unchanged && r.fields == e->agreed))
        return;
    Step s;
    s.uid = uid;
    s.number = r.number;
    if (remote.kind == Remote::Removed) {
        Fields removed = e->agreed;
        removed.deleted = true;
        const Merged m = Merge(e->agreed, r.fields, removed);
        if (m.fields != r.fields)
            s.store = m.fields;
        if (!m.fields.deleted) {
            // Changed here since: it stays, and goes up again where it was.
            s.write = Write::Create;
            s.href = e->href;
            s.text = text(uid, r.created, m.fields, e->kept);
            s.record = Entry{uid, e->href, {}, r.number, m.fields, e->kept};
        }
        plan_.steps.push_back(std::move(s));
        return;
    }

    const bool fetched = remote.kind == Remote::Changed;
    const Fields &theirs = fetched ? remote.todo->fields : e->agreed;
    const vtodo::Kept &kept = fetched ? remote.todo->kept : e->kept;
    const Merged m = Merge(e ? std::optional(e->agreed) : std::nullopt, r.fields, theirs);
    if (m.fields != r.fields)
        s.store = m.fields;
    if (m.fields != theirs) {
        s.write = Write::Update;
        s.href = remote.href;
        s.ifMatch = remote.etag;
        s.text = text(uid, r.created, m.fields, kept);
    }
    Entry record{uid, remote.href, s.write == Write::None ? remote.etag : QString(), r.number, m.fields, kept};
    if (s.store || s.write != Write::None || !e || *e != record) {
        s.record = std::move(record);
        plan_.steps.push_back(std::move(s));
    }
    if (!m.conflicts.isEmpty() && !pending(ConflictCopy(theirs)))
        plan_.additions.push_back(
            Addition{Addition::Conflict, ConflictCopy(theirs), today_, r.number, m.conflicts, {}});
    if (m.nextOccurrence) {
        Fields next = m.fields;
        next.done = next.deleted = false;
        next.due = dates::NextOccurrence(*next.repeat, *next.due, today_);
        plan_.additions.push_back(Addition{Addition::Occurrence, next, today_, r.number, {}, {}});
    }
}

// The to-do of a requirement the data file no longer holds: archived, or purged.
void Planner::gone(const Entry &e, const Remote &remote)
{
    if (remote.kind == Remote::Unknown)
        return;
    Step s;
    s.uid = e.uid;
    s.href = remote.href;
    if (remote.kind == Remote::Removed) {
        plan_.steps.push_back(std::move(s)); // its entry goes
        return;
    }
    if (in_.archived.contains(e.number)) {
        if (remote.kind != Remote::Changed)
            return;
        // The archive holds it done (a requirement is archived once done), as last agreed otherwise.
        const vtodo::Todo &t = *remote.todo;
        Fields archived = e.agreed;
        archived.done = archived.done || !archived.deleted;
        const Merged m = Merge(e.agreed, archived, t.fields);
        if (!m.fields.done && !m.fields.deleted)
            return cameBack(e.number, remote); // reopened elsewhere
        Entry record{e.uid, remote.href, remote.etag, e.number, m.fields, t.kept};
        if (m.fields != t.fields) {
            // Ticked done here before it was archived: the mark goes up.
            s.write = Write::Update;
            s.ifMatch = remote.etag;
            s.text = text(e.uid, t.created, m.fields, t.kept);
            record.etag.clear();
        }
        if (s.write != Write::None || record != e) {
            s.record = std::move(record);
            plan_.steps.push_back(std::move(s));
        }
        return;
    }
    if (!e.agreed.deleted && !in_.purged.contains(e.number)) {
        // Not deleted by the user: the server's to-do comes back, as fetched or, unchanged, as last agreed.
        if (remote.kind == Remote::Changed)
            return cameBack(e.number, remote);
        plan_.additions.push_back(Addition{Addition::Server,
                                           e.agreed,
                                           today_,
                                           e.number,
                                           {},
                                           Entry{e.uid, remote.href, remote.etag, 0, e.agreed, e.kept}});
        return;
    }
    if (remote.kind == Remote::Changed && !sameBesidesDeletion(remote.todo->fields, e.agreed))
        return cameBack(e.number, remote);
    s.write = Write::Delete;
    s.ifMatch = remote.etag;
    plan_.steps.push_back(std::move(s));
}

void Planner::cameBack(int from, const Remote &remote)
{
    const vtodo::Todo &t = *remote.todo;
    plan_.additions.push_back(Addition{Addition::Server,
                                       t.fields,
                                       t.created.isValid() ? t.created : today_,
                                       from,
                                       {},
                                       Entry{t.uid, remote.href, remote.etag, 0, t.fields, t.kept}});
}

// The requirements and to-dos that nothing ties yet: paired where they read alike, else new on the other side.
void Planner::leftovers()
{
    std::vector<bool> paired(in_.requirements.size());
    for (Orphan &o : orphans_) {
        if (o.claimed)
            continue;
        const vtodo::Todo &t = o.fetched->todo;
        const QString key = contentKey(t.fields);
        for (auto it = pending_.constFind(key); it != pending_.cend() && it.key() == key; ++it) {
            const Requirement &r = in_.requirements[size_t(*it)];
            if (paired[size_t(*it)] || r.fields != t.fields)
                continue;
            paired[size_t(*it)] = o.claimed = true;
            Step s;
            s.uid = t.uid;
            s.number = r.number;
            s.href = o.href;
            s.record = Entry{t.uid, o.href, o.fetched->etag, r.number, t.fields, t.kept};
            plan_.steps.push_back(std::move(s));
            break;
        }
    }

    std::vector<qsizetype> unsent(pending_.cbegin(), pending_.cend());
    std::sort(unsent.begin(), unsent.end());
    for (const qsizetype i : unsent) {
        const Requirement &r = in_.requirements[size_t(i)];
        if (paired[size_t(i)] || r.fields.deleted)
            continue;
        Step s;
        s.uid = vtodo::Uid(r.number, in_.identity);
        s.number = r.number;
        s.write = Write::Create;
        s.href = in_.collection + QString::fromLatin1(QUrl::toPercentEncoding(s.uid)) + QStringLiteral(".ics");
        s.text = text(s.uid, r.created, r.fields, {});
        s.record = Entry{s.uid, s.href, {}, r.number, r.fields, {}};
        plan_.steps.push_back(std::move(s));
    }

    for (const Orphan &o : orphans_) {
        if (o.claimed)
            continue;
        const vtodo::Todo &t = o.fetched->todo;
        const Remote remote{Remote::Changed, o.href, o.fetched->etag, &t};
        const auto own = vtodo::NumberOfUid(t.uid, in_.identity);
        const bool archived = own && in_.archived.contains(*own);
        if (archived && (t.fields.done || t.fields.deleted)) {
            Step s;
            s.uid = t.uid;
            s.href = o.href;
            s.record = Entry{t.uid, o.href, o.fetched->etag, *own, t.fields, t.kept};
            plan_.steps.push_back(std::move(s));
        } else if (!t.fields.deleted) {
            cameBack(archived ? *own : 0, remote);
        }
    }
}

Plan Planner::run()
{
    join();
    classify();
    sortFetched();
    for (qsizetype i = 0; i < qsizetype(in_.requirements.size()); ++i) {
        const Requirement &r = in_.requirements[size_t(i)];
        if (entryOf_[size_t(i)] == none && !own_.contains(r.number))
            pending_.insert(contentKey(r.fields), i);
    }

    for (qsizetype i = 0; i < qsizetype(in_.requirements.size()); ++i) {
        const Requirement &r = in_.requirements[size_t(i)];
        if (const qsizetype j = entryOf_[size_t(i)]; j >= 0) {
            const Entry &e = state_.entries[size_t(j)];
            if (kind_[size_t(j)] != Remote::Unchanged || r.fields != e.agreed)
                pair(r, &e, e.uid, remoteOf(j));
        } else if (const auto own = own_.constFind(r.number); j == none && own != own_.cend()) {
            const Orphan &o = orphans_[size_t(*own)];
            pair(r, nullptr, o.fetched->todo.uid, Remote{Remote::Changed, o.href, o.fetched->etag, &o.fetched->todo});
        }
    }
    for (qsizetype j = 0; j < qsizetype(state_.entries.size()); ++j)
        if (requirementOf_[size_t(j)] == none)
            gone(state_.entries[size_t(j)], remoteOf(j));
    leftovers();

    // The items the data file does not have yet, for the engine to add at the end of the list.
    QSet<QString> known(in_.items.cbegin(), in_.items.cend());
    const auto note = [&](const Fields &f) {
        for (const QString &name : f.items)
            if (!known.contains(name)) {
                known.insert(name);
                plan_.newItems << name;
            }
    };
    for (const Step &s : plan_.steps)
        if (s.store)
            note(*s.store);
    for (const Addition &a : plan_.additions)
        note(a.fields);
    return std::move(plan_);
}

} // namespace

QString Addition::log(int number) const
{
    switch (origin) {
    case Conflict:
        return ConflictLog(from, number, conflicts);
    case Occurrence:
        return QStringLiteral("同期: 繰り返しの要件 No:%1 がサーバーで完了したので、次の回を No:%2 として追加しました")
            .arg(from)
            .arg(number);
    case Server:
        break;
    }
    if (from)
        return QStringLiteral("同期: 要件 No:%1 はデータファイルにありませんが、サーバーで変更されていたので No:%2 "
                              "として取り込みました")
            .arg(from)
            .arg(number);
    return QStringLiteral("同期: サーバーの ToDo 「%1」を No:%2 として取り込みました").arg(fields.title).arg(number);
}

Plan MakePlan(const State &state, const Listing &listing, const Input &input)
{
    return Planner(state, listing, input).run();
}

} // namespace caldav
