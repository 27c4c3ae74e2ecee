#pragma once
// What the tests of the sync's plan share: a data file, a server and the state between them held in memory, with
// the engine's part played by World::apply (SyncPlan.h): the additions, then each step's store, write and record,
// a write refused where the server's ETag is not the one named.

#include "SyncPlan.h"
#include "VtodoFixture.h"

#include <QTest>
#include <functional>
#include <map>

namespace syncworld {

using caldav::Addition;
using caldav::Entry;
using caldav::Plan;
using caldav::Step;
using caldav::Write;
using vtodo::Fields;
using vtodofixture::tokyo;

inline const QString identity = QStringLiteral("6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f");
inline const QString collection = QStringLiteral("/dav/tasks/");

inline Fields fields(const QString &title, const QStringList &items = {"仕事"})
{
    Fields f;
    f.title = title;
    f.details = {"一行目"};
    f.items = items;
    return f;
}

// A data file, a server and the state between them; apply() plays the engine.
struct World {
    std::map<int, caldav::Requirement> file;
    QSet<int> archived;
    QSet<int> purged;
    QStringList items{"仕事"};
    std::map<QString, std::pair<QString, QByteArray>> server; // href -> ETag, text
    caldav::State state;
    int counter = 0;
    int etags = 0;
    QStringList log;
    QStringList fetched; // what the last plan asked for

    int add(const Fields &f)
    {
        ++counter;
        file[counter] = caldav::Requirement{counter, QDate(2026, 12, 1), f};
        return counter;
    }
    void put(const QString &href, const QByteArray &text)
    {
        server[href] = {QStringLiteral("\"e%1\"").arg(++etags), text};
    }
    // A to-do made elsewhere, with its own UID.
    QString putElsewhere(const QString &uid, const Fields &f)
    {
        const QString href = collection + uid + ".ics";
        put(href, vtodofixture::write(vtodo::Todo{uid, QDate(2026, 11, 30), f, {}}));
        return href;
    }
    vtodo::Todo at(const QString &href) const { return vtodofixture::read(server.at(href).second); }
    // Another client's change of the to-do: its text written anew (at another moment), with a new ETag.
    void edit(const QString &href, const std::function<void(Fields &)> &change)
    {
        vtodo::Todo t = at(href);
        change(t.fields);
        put(href, vtodo::Write(t, vtodofixture::now.addSecs(60), tokyo));
    }
    QString hrefOf(int number) const
    {
        for (const Entry &e : state.entries)
            if (e.number == number)
                return e.href;
        return {};
    }

    caldav::Listing listing() const
    {
        caldav::Listing l;
        for (const auto &[href, resource] : server)
            l.etags.insert(href, resource.first);
        return l;
    }
    Plan plan(const caldav::Listing &l)
    {
        caldav::Input in{identity, collection, {}, archived, items, {}, vtodofixture::now, tokyo};
        in.purged = purged;
        for (const auto &[number, r] : file)
            in.requirements.push_back(r);
        fetched = caldav::ToFetch(state, l, archived);
        for (const QString &href : fetched)
            if (server.count(href))
                in.fetched.insert(href, caldav::Fetched{server.at(href).first, at(href)});
        return caldav::MakePlan(state, l, in);
    }
    Plan plan() { return plan(listing()); }

    // Carries the plan out: the additions, then each step's store, write and record; a write the server refuses
    // (412) stops its step. Gives the hrefs refused.
    QStringList apply(const Plan &plan)
    {
        for (const Addition &a : plan.additions) {
            const int number = add(a.fields);
            file[number].created = a.created;
            log << a.log(number);
            if (a.record)
                record(a.record->uid, *a.record, number);
        }
        QStringList refused;
        for (const Step &s : plan.steps) {
            if (s.store)
                file.at(s.number).fields = *s.store;
            const auto held = server.find(s.href);
            const bool matches = held != server.end() && held->second.first == s.ifMatch;
            if ((s.write == Write::Create && held != server.end()) ||
                ((s.write == Write::Update || s.write == Write::Delete) && !matches)) {
                refused << s.href;
                continue;
            }
            if (s.write == Write::Create || s.write == Write::Update)
                put(s.href, s.text);
            if (s.write == Write::Delete)
                server.erase(s.href);
            record(s.uid, s.record, s.record ? s.record->number : 0);
        }
        items << plan.newItems;
        return refused;
    }
    void record(const QString &uid, std::optional<Entry> entry, int number)
    {
        std::erase_if(state.entries, [&](const Entry &e) { return e.uid == uid; });
        if (!entry)
            return;
        entry->number = number;
        if (entry->etag.isEmpty())
            entry->etag = server.at(entry->href).first;
        state.entries.push_back(*entry);
    }
    void sync() { QVERIFY(apply(plan()).isEmpty()); }
    // Syncs until nothing is left to do (the new requirements go up at the second round); at most three rounds.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            const Plan p = plan();
            if (p.empty())
                return;
            QVERIFY(apply(p).isEmpty());
        }
        QFAIL("the sync does not settle");
    }
};

// A world of one requirement of Velm's (1) and one to-do of elsewhere (2), both synced.
inline World synced()
{
    World w;
    w.add(fields("資料を作る"));
    w.putElsewhere("phone-1", fields("牛乳を買う", {"買い物"}));
    w.settle();
    w.log.clear();
    return w;
}

inline QList<Write> writes(const Plan &p)
{
    QList<Write> kinds;
    for (const Step &s : p.steps)
        kinds << s.write;
    return kinds;
}

} // namespace syncworld
