// The sync's plan (SyncPlan.h) carried out against a server and a data file held in memory: first syncs both
// ways, changes and deletions on either side, conflicts, a lost state, a delta listing, archived requirements, a
// repeat completed elsewhere and a write the server refuses; every sync is followed by one that must find nothing.
#include "SyncPlanWorld.h"

#include <QTest>
#include <QUrl>
#include <functional>

using caldav::Addition;
using caldav::Entry;
using caldav::Plan;
using caldav::Step;
using caldav::Write;
using dates::Due;
using dates::Rule;
using syncworld::collection;
using syncworld::fields;
using syncworld::identity;
using syncworld::synced;
using syncworld::World;
using syncworld::writes;
using vtodo::Fields;
using vtodofixture::tokyo;

Q_DECLARE_METATYPE(caldav::Write)

using Act = std::function<void(World &)>;
// Lets a row carry the code that changes the world; the test runs it once its own World exists.
Q_DECLARE_METATYPE(Act)

class TestSyncPlan : public QObject {
    Q_OBJECT
private slots:
    void firstSync();
    void oneSide_data();
    void oneSide();
    void purgedHereChangedThere();
    void goneWithoutADeletionComesBack();
    void conflict();
    void moved();
    void lostState_data();
    void lostState();
    void delta();
    void archived_data();
    void archived();
    void repeatCompletedThere();
    void refusedWrite();
    void manyRequirements();
};

// Covers both directions at once: two local requirements, one already deleted, meet two to-dos of
// another client, one already cancelled. Only the live one of each pair crosses over.
void TestSyncPlan::firstSync()
{
    World w;
    w.add(fields("資料を作る"));
    Fields gone = fields("古いメモ");
    // Deleted before it was ever synced. It still takes number 2, which is why the to-do taken in
    // below becomes No:3.
    gone.deleted = true;
    w.add(gone);
    const QString milk = w.putElsewhere("phone-1", fields("牛乳を買う", {"買い物", "仕事"}));
    Fields cancelled = fields("取り消したもの");
    cancelled.deleted = true;
    w.putElsewhere("phone-2", cancelled);

    const Plan p = w.plan();
    // Neither resource is known to the state, so both must be fetched before the plan can tell
    // that one of them is cancelled.
    QCOMPARE(w.fetched, (QStringList{milk, collection + "phone-2.ics"}));
    // Velm's own goes up new, under its UID; the deleted one does not; the cancelled one is not taken in.
    QCOMPARE(writes(p), QList<Write>{Write::Create});
    const QString uid = "1-" + identity + "@velm";
    // The UID contains an @, which is percent-encoded in the path, so the href ends in %40velm.ics
    // while the to-do's own UID keeps the plain character.
    QCOMPARE(p.steps[0].href, collection + QString::fromLatin1(QUrl::toPercentEncoding(uid)) + ".ics");
    // A create has no earlier version to name.
    QCOMPARE(p.steps[0].ifMatch, QString());
    QCOMPARE(vtodofixture::read(p.steps[0].text).uid, uid);
    QCOMPARE(p.additions.size(), size_t(1));
    QCOMPARE(p.additions[0].fields.title, "牛乳を買う");
    // The to-do has two items, but only 買い物 is new; 仕事 is expected to be known already.
    QCOMPARE(p.newItems, QStringList{"買い物"});

    QVERIFY(w.apply(p).isEmpty());
    QCOMPARE(w.file.at(3).fields.title, "牛乳を買う");
    // The date is the to-do's own, not the day of the sync: an occurrence the sync adds itself, in
    // repeatCompletedThere, is dated 15 December.
    QCOMPARE(w.file.at(3).created, QDate(2026, 11, 30));
    QCOMPARE(w.log, QStringList{"同期: サーバーの ToDo 「牛乳を買う」を No:3 として取り込みました"});
    // The state pairs No:1 and the milk to-do. The server holds one more resource, the cancelled
    // to-do, which stays there without an entry.
    QCOMPARE(w.state.entries.size(), size_t(2));
    QCOMPARE(w.server.size(), size_t(3));
    // Nothing changed: nothing done; the cancelled one, never taken in, is all that is fetched again.
    QVERIFY(w.plan().empty());
    QCOMPARE(w.fetched, QStringList{collection + "phone-2.ics"});
}

// Each row changes requirement 1 of a synced world and says which write the single step must
// carry, whether the step also stores new fields in the data file, and what both sides hold
// afterwards.
void TestSyncPlan::oneSide_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<Write>("write");
    QTest::addColumn<bool>("stored");
    // Requirement 1 afterwards, in the data file and on the server; title "" where it is gone.
    QTest::addColumn<Fields>("after");
    const auto here = [](std::function<void(Fields &)> c) { return Act([c](World &w) { c(w.file.at(1).fields); }); };
    // hrefOf(1) is looked up when the act runs, since no World exists while the rows are being
    // built.
    const auto there = [](std::function<void(Fields &)> c) { return Act([c](World &w) { w.edit(w.hrefOf(1), c); }); };
    // Starts from the title requirement 1 has in the synced world, so the expected fields differ
    // from it only by c.
    const auto with = [](std::function<void(Fields &)> c) {
        Fields f = fields("資料を作る");
        c(f);
        return f;
    };
    const auto title = [](Fields &f) { f.title = "資料を直す"; };
    const auto done = [](Fields &f) { f.done = true; };
    const auto deleted = [](Fields &f) { f.deleted = true; };
    const auto due = [](Fields &f) { f.due = Due{QDate(2026, 12, 20), QTime(14, 30)}; };

    QTest::newRow("title here") << here(title) << Write::Update << false << with(title);
    QTest::newRow("title there") << there(title) << Write::None << true << with(title);
    QTest::newRow("done here") << here(done) << Write::Update << false << with(done);
    QTest::newRow("done there") << there(done) << Write::None << true << with(done);
    QTest::newRow("due here") << here(due) << Write::Update << false << with(due);
    // The one row that needs both halves of a step: the merged items are new to the server and to
    // the data file.
    QTest::newRow("an item here, another there") << Act([](World &w) {
        w.file.at(1).fields.items << "急ぎ";
        w.edit(w.hrefOf(1), [](Fields &f) { f.items << "家"; });
    }) << Write::Update << true << with([](Fields &f) { f.items = {"仕事", "急ぎ", "家"}; });
    // The ETag changes but the fields do not. A step with neither a write nor a store is still
    // planned, and as the next plan must be empty, carrying it out has to bring the state up to
    // the new ETag.
    QTest::newRow("rewritten there, reading the same")
        << there([](Fields &) {}) << Write::None << false << fields("資料を作る");
    // Marking as deleted is an update that sets the status to cancelled; the resource stays on the
    // server. Only a purge sends a delete.
    QTest::newRow("marked deleted here") << here(deleted) << Write::Update << false << with(deleted);
    QTest::newRow("cancelled there") << there(deleted) << Write::None << true << with(deleted);
    QTest::newRow("removed from the server")
        << Act([](World &w) { w.server.erase(w.hrefOf(1)); }) << Write::None << true << with(deleted);
    // The change here outweighs the removal there, so the to-do is created again rather than the
    // requirement marked deleted.
    QTest::newRow("removed from the server, changed here")
        << Act([](World &w) { w.server.erase(w.hrefOf(1)), w.file.at(1).fields.title = "資料を直す"; }) << Write::Create
        << false << with(title);
    // Both statements matter. With the erase alone the requirement would merely be missing, and
    // goneWithoutADeletionComesBack shows that it then comes back.
    QTest::newRow("purged here") << Act([](World &w) { w.file.erase(1), w.purged.insert(1); }) << Write::Delete << false
                                 << Fields{};
    // A cancellation on the server does not hold up the purge as another change would, see
    // purgedHereChangedThere.
    QTest::newRow("purged here, cancelled there") << Act([](World &w) {
        w.file.erase(1), w.purged.insert(1), w.edit(w.hrefOf(1), [](Fields &f) { f.deleted = true; });
    }) << Write::Delete << false << Fields{};
}

void TestSyncPlan::oneSide()
{
    QFETCH(Act, act);
    QFETCH(Write, write);
    QFETCH(bool, stored);
    QFETCH(Fields, after);
    World w = synced();
    // Taken before the act and the sync, because afterwards the state may have no entry for
    // requirement 1.
    const QString href = w.hrefOf(1);
    act(w);
    const Plan p = w.plan();
    QCOMPARE(p.additions.size(), size_t(0));
    // The untouched second requirement must add no step of its own.
    QCOMPARE(p.steps.size(), size_t(1));
    const Step &s = p.steps[0];
    QCOMPARE(s.write, write);
    QCOMPARE(s.store.has_value(), stored);
    // An update or a delete names the version it was planned against.
    if (write == Write::Update || write == Write::Delete)
        QCOMPARE(s.ifMatch, w.server.at(href).first);

    QVERIFY(w.apply(p).isEmpty());
    // An empty title marks the purge rows: the resource, the entry and the requirement must all be
    // gone.
    if (after.title.isEmpty()) {
        QVERIFY(!w.server.count(href));
        QCOMPARE(w.hrefOf(1), QString());
    } else {
        QCOMPARE(w.file.at(1).fields, after);
        // The server holds it as the data file does, unless it is gone there and deleted here.
        if (w.server.count(href))
            QCOMPARE(w.at(href).fields, after);
        else
            QVERIFY(after.deleted && w.hrefOf(1).isEmpty());
        if (after.deleted && w.server.count(href))
            QVERIFY(w.server.at(href).second.contains("STATUS:CANCELLED"));
    }
    // The synced world holds two requirements, and only a purge leaves one.
    QCOMPARE(w.file.size(), size_t(after.title.isEmpty() ? 1 : 2));
    QVERIFY(w.plan().empty());
}

// A purge gives way to a change on the server: the to-do comes back as a new requirement, nothing is deleted.
void TestSyncPlan::purgedHereChangedThere()
{
    World w = synced();
    const QString href = w.hrefOf(1);
    w.file.erase(1);
    w.purged.insert(1);
    w.edit(href, [](Fields &f) { f.title = "資料を直す"; });
    const Plan p = w.plan();
    QVERIFY(p.steps.empty());
    QCOMPARE(p.additions.size(), size_t(1));
    // The addition remembers the purged number, yet apply gives it the next free one, 3, and does
    // not reuse 1.
    QCOMPARE(p.additions[0].from, 1);
    QVERIFY(w.apply(p).isEmpty());
    QCOMPARE(w.file.at(3).fields.title, "資料を直す");
    // The new requirement takes over the existing resource, so nothing is created beside it.
    QCOMPARE(w.hrefOf(3), href);
    QCOMPARE(w.server.size(), size_t(2));
    QVERIFY(w.plan().empty());
}

// A requirement gone from the file that the user did not delete (an older backup restored): nothing is deleted on
// the server, and the to-do comes back as a new requirement, as agreed.
void TestSyncPlan::goneWithoutADeletionComesBack()
{
    World w = synced();
    const QString href = w.hrefOf(1);
    // A copy, since the requirement itself is erased on the next line.
    const Fields agreed = w.file.at(1).fields;
    // Unlike the purge, nothing is put into w.purged; that alone decides between deleting on the
    // server and taking the to-do in again.
    w.file.erase(1);
    const Plan p = w.plan();
    QVERIFY(p.steps.empty());
    QCOMPARE(p.additions.size(), size_t(1));
    QVERIFY(w.apply(p).isEmpty());
    QCOMPARE(w.file.at(3).fields, agreed);
    QCOMPARE(w.hrefOf(3), href);
    QCOMPARE(w.server.size(), size_t(2));
    QVERIFY(w.plan().empty());
}

// The title is changed on both sides and the details only on the server, so the merge has one real
// conflict and one plain change. The refused write then checks that a second plan picks up from
// there without repeating the copy.
void TestSyncPlan::conflict()
{
    World w = synced();
    const QString href = w.hrefOf(1);
    w.file.at(1).fields.title = "こちらの題";
    w.edit(href, [](Fields &f) { f.title = "あちらの題", f.details = {"あちらの詳細"}; });
    // The server's version is rewritten meanwhile, reading the same: the write is refused.
    const Plan first = w.plan();
    // An edit that changes no field still gives the resource a new ETag, so the ifMatch planned
    // before it no longer fits.
    w.edit(href, [](Fields &) {});
    // apply returns the hrefs whose write was refused. The stores and additions of the same plan
    // are carried out all the same, as the next lines check.
    QCOMPARE(w.apply(first), QStringList{href});
    QCOMPARE(w.file.at(1).fields.details, QStringList{"あちらの詳細"});
    QCOMPARE(w.file.at(3).fields.title, "【競合】あちらの題");
    QCOMPARE(w.log, QStringList{caldav::ConflictLog(1, 3, {caldav::Field::Title})});

    // Planned again: merged against the newer version, the copy already in the data file is not made twice.
    const Plan again = w.plan();
    QVERIFY(again.additions.empty());
    // The update of No:1 is tried again, and the copy, No:3, now goes up as a to-do of its own.
    QCOMPARE(writes(again), (QList<Write>{Write::Update, Write::Create}));
    QCOMPARE(again.steps[0].ifMatch, w.server.at(href).first);
    QVERIFY(w.apply(again).isEmpty());
    QCOMPARE(w.at(href).fields.title, "こちらの題");
    QCOMPARE(w.at(href).fields.details, QStringList{"あちらの詳細"});
    QCOMPARE(w.server.size(), size_t(3));
    QVERIFY(w.plan().empty());
}

// A resource that appears under a new href with the same text is the same to-do, and the entry has
// to follow it. Read as a removal plus a new to-do, it would mark No:1 deleted and add a No:3.
void TestSyncPlan::moved()
{
    World w = synced();
    const QString before = w.hrefOf(1), after = collection + "moved.ics";
    w.put(after, w.server.at(before).second);
    w.server.erase(before);
    const Plan p = w.plan();
    // One step without a write or a store: only the entry's href changes.
    QCOMPARE(writes(p), QList<Write>{Write::None});
    QVERIFY(!p.steps[0].store);
    QVERIFY(p.additions.empty());
    QVERIFY(w.apply(p).isEmpty());
    QCOMPARE(w.hrefOf(1), after);
    QCOMPARE(w.file.size(), size_t(2));
    QVERIFY(w.plan().empty());
}

// The last column serves for the data file, the server and the state alike, which must all end
// with the same count.
void TestSyncPlan::lostState_data()
{
    QTest::addColumn<Act>("meanwhile");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<size_t>("additions");
    QTest::addColumn<size_t>("requirements");
    QTest::newRow("nothing changed") << Act([](World &) {}) << QList<Write>{Write::None, Write::None} << size_t(0)
                                     << size_t(2);
    // Without a base every field that differs is a conflict: the local value stays, the server's is kept aside.
    QTest::newRow("a title changed here") << Act([](World &w) { w.file.at(1).fields.title = "資料を直す"; })
                                          << QList<Write>{Write::Update, Write::None} << size_t(1) << size_t(3);
    // done merges without a conflict even when there is no base, so no copy is made.
    QTest::newRow("done there") << Act([](World &w) { w.edit(w.hrefOf(1), [](Fields &f) { f.done = true; }); })
                                << QList<Write>{Write::None, Write::None} << size_t(0) << size_t(2);
}

void TestSyncPlan::lostState()
{
    QFETCH(Act, meanwhile);
    QFETCH(QList<Write>, writes);
    QFETCH(size_t, additions);
    QFETCH(size_t, requirements);
    World w = synced();
    meanwhile(w);
    // Kept to check that each requirement finds its old resource again once the state is wiped.
    const caldav::State before = w.state;
    w.state = {};
    const Plan p = w.plan();
    // Velm's own by its UID, the one from elsewhere by reading alike.
    QCOMPARE(::writes(p), writes);
    QCOMPARE(p.additions.size(), additions);
    QVERIFY(w.apply(p).isEmpty());
    // A conflict copy added by the first sync has yet to go up, so the counts below hold only
    // after further syncs.
    w.settle();
    QCOMPARE(w.file.size(), requirements);
    QCOMPARE(w.server.size(), requirements);
    QCOMPARE(w.state.entries.size(), requirements);
    for (const Entry &e : before.entries)
        QCOMPARE(w.hrefOf(e.number), e.href);
}

// A delta names only what changed. The third requirement is in neither list and must stay as it
// is, whereas in a full listing its absence would mean it was removed.
void TestSyncPlan::delta()
{
    World w = synced();
    w.add(fields("三つ目"));
    w.settle();
    const QString first = w.hrefOf(1), milk = w.hrefOf(2), third = w.hrefOf(3);
    w.edit(first, [](Fields &f) { f.title = "資料を直す"; });
    w.server.erase(milk);
    const QString bread = w.putElsewhere("phone-3", fields("パンを買う"));

    caldav::Listing l;
    l.delta = true;
    l.etags = {{first, w.server.at(first).first}, {bread, w.server.at(bread).first}};
    // In a delta a removal has to be named; here it marks No:2 deleted and drops its entry.
    l.removed = {milk};
    const Plan p = w.plan(l);
    QCOMPARE(w.fetched, (QStringList{first, bread}));
    // One step for the retitled requirement and one for the removed one; the new to-do comes as
    // the addition.
    QCOMPARE(p.steps.size(), size_t(2));
    QCOMPARE(p.additions.size(), size_t(1));
    QVERIFY(w.apply(p).isEmpty());
    QCOMPARE(w.file.at(1).fields.title, "資料を直す");
    QVERIFY(w.file.at(2).fields.deleted);
    QCOMPARE(w.hrefOf(2), QString());
    QCOMPARE(w.file.at(4).fields.title, "パンを買う");
    QCOMPARE(w.hrefOf(3), third);
    QVERIFY(w.plan().empty());
}

// An archived requirement has left the data file like a purged one, but its number is in
// w.archived. Its resource must outlive that, and only a reopening on the server brings it back.
void TestSyncPlan::archived_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<bool>("cameBack");
    // Returns the act itself, with doneWentUp saying whether a sync ran between the tick and the
    // archiving. The rows that go on to change the server call it as archive(true)(w).
    const auto archive = [](bool doneWentUp) {
        return [doneWentUp](World &w) {
            w.file.at(1).fields.done = true;
            if (doneWentUp)
                w.settle();
            w.file.erase(1);
            w.archived = {1};
        };
    };
    QTest::newRow("done went up before") << Act(archive(true)) << QList<Write>{} << false;
    // The requirement is no longer in the file, yet its completion has not reached the server, so
    // one update must still go up.
    QTest::newRow("ticked and archived between syncs") << Act(archive(false)) << QList<Write>{Write::Update} << false;
    QTest::newRow("ticked and archived here, retitled there") << Act([archive](World &w) {
        archive(false)(w);
        w.edit(w.hrefOf(1), [](Fields &f) { f.title = "資料を直す"; });
    }) << QList<Write>{Write::Update} << false;
    // An archived requirement is done; a to-do open again on the server no longer fits that, so it
    // returns as a new requirement.
    QTest::newRow("reopened there") << Act([archive](World &w) {
        archive(true)(w);
        w.edit(w.hrefOf(1), [](Fields &f) { f.done = false; });
    }) << QList<Write>{} << true;
    // Cancelling or removing it on the server brings nothing back: one step without a write, and
    // the data file stays without it.
    QTest::newRow("cancelled there") << Act([archive](World &w) {
        archive(true)(w);
        w.edit(w.hrefOf(1), [](Fields &f) { f.deleted = true; });
    }) << QList<Write>{Write::None} << false;
    QTest::newRow("removed there") << Act([archive](World &w) {
        archive(true)(w);
        w.server.erase(w.hrefOf(1));
    }) << QList<Write>{Write::None} << false;
}

void TestSyncPlan::archived()
{
    QFETCH(Act, act);
    QFETCH(QList<Write>, writes);
    QFETCH(bool, cameBack);
    World w = synced();
    const QString href = w.hrefOf(1);
    act(w);
    const Plan p = w.plan();
    QCOMPARE(::writes(p), writes);
    // The bool turns into 0 or 1 additions.
    QCOMPARE(p.additions.size(), size_t(cameBack));
    // Counted after the act, so the row that removes the resource itself starts from the lower
    // number.
    const size_t resources = w.server.size();
    QVERIFY(w.apply(p).isEmpty());
    if (!writes.isEmpty() && writes[0] == Write::Update)
        QVERIFY(w.at(href).fields.done);
    if (cameBack) {
        QCOMPARE(w.file.at(3).fields.title, "資料を作る");
        QVERIFY(!w.file.at(3).fields.done);
        QCOMPARE(w.hrefOf(3), href);
        QCOMPARE(
            w.log.last(),
            "同期: 要件 No:1 はデータファイルにありませんが、サーバーで変更されていたので No:3 として取り込みました");
    }
    // Nothing deleted on the server, nothing taken in twice.
    QCOMPARE(w.server.size(), resources);
    QVERIFY(w.plan().empty());
    // With the state gone as well, the to-do of an archived requirement must still be recognised
    // and not be taken in as new.
    w.state = {};
    w.settle();
    QCOMPARE(w.server.size(), resources);
    // The synced world's second requirement remains, joined by No:3 where the to-do came back.
    QCOMPARE(w.file.size(), size_t(cameBack ? 2 : 1));
}

// Another client only ticks a repeating to-do, so the sync itself has to add the following
// occurrence: from 22 December at 10:00 with a weekly rule, 29 December at 10:00.
void TestSyncPlan::repeatCompletedThere()
{
    World w;
    Fields weekly = fields("週次の報告");
    weekly.due = Due{QDate(2026, 12, 22), QTime(10, 0)};
    weekly.repeat = Rule{Rule::Week, 1};
    w.add(weekly);
    w.settle();
    w.edit(w.hrefOf(1), [](Fields &f) { f.done = true; });
    const Plan p = w.plan();
    QCOMPARE(writes(p), QList<Write>{Write::None});
    QVERIFY(p.steps[0].store && p.steps[0].store->done);
    QCOMPARE(p.additions.size(), size_t(1));
    // The origin sets this addition apart from a to-do taken in from the server.
    QCOMPARE(p.additions[0].origin, Addition::Occurrence);
    w.apply(p);
    QCOMPARE(w.log,
             QStringList{"同期: 繰り返しの要件 No:1 がサーバーで完了したので、次の回を No:2 として追加しました"});
    weekly.due = Due{QDate(2026, 12, 29), QTime(10, 0)};
    // weekly was never ticked, so this also checks that the new occurrence starts open and keeps
    // the rule.
    QCOMPARE(w.file.at(2).fields, weekly);
    QCOMPARE(w.file.at(2).created, QDate(2026, 12, 15));
    // Sends the occurrence up. The counts after it show that the finished No:1 does not produce
    // another one.
    w.settle();
    QCOMPARE(w.file.size(), size_t(2));
    QCOMPARE(w.server.size(), size_t(2));
    QCOMPARE(w.at(w.hrefOf(2)).fields, weekly);
}

void TestSyncPlan::refusedWrite()
{
    World w = synced();
    const QString href = w.hrefOf(1);
    const QString agreed = w.server.at(href).first;
    w.file.at(1).fields.title = "資料を直す";
    const Plan first = w.plan();
    QCOMPARE(first.steps[0].ifMatch, agreed);
    // Another client writes between the plan and the write.
    w.edit(href, [](Fields &f) { f.details = {"あちらの詳細"}; });
    QCOMPARE(w.apply(first), QStringList{href});
    // The refused write left the server's version whole.
    QCOMPARE(w.at(href).fields.title, "資料を作る");

    const Plan again = w.plan();
    // The second plan fetches the newer version and merges by field: the title from here, the
    // details from there, hence an update and no conflict copy.
    QCOMPARE(writes(again), QList<Write>{Write::Update});
    QCOMPARE(again.steps[0].ifMatch, w.server.at(href).first);
    QVERIFY(again.additions.empty());
    QVERIFY(w.apply(again).isEmpty());
    Fields both = fields("資料を直す");
    both.details = {"あちらの詳細"};
    QCOMPARE(w.at(href).fields, both);
    QCOMPARE(w.file.at(1).fields, both);
    QVERIFY(w.plan().empty());
}

// 100,000 requirements with one changed: one update, found without walking all for each; the time is shown.
void TestSyncPlan::manyRequirements()
{
    const int count = 100000;
    caldav::State state;
    caldav::Listing listing;
    // Positional, so the values follow the member order of Input.
    caldav::Input in{identity, collection, {}, {}, {"仕事"}, {}, vtodofixture::now, tokyo};
    state.entries.reserve(count);
    in.requirements.reserve(count);
    for (int n = 1; n <= count; ++n) {
        Fields f = fields(QStringLiteral("要件 %1").arg(n));
        const QString uid = vtodo::Uid(n, identity);
        const QString href = collection + uid + ".ics";
        const QString etag = QStringLiteral("\"%1\"").arg(n);
        state.entries.push_back(Entry{uid, href, etag, n, f, {}});
        listing.etags.insert(href, etag);
        // The fields are built a second time instead of copying f. Copies would share their data
        // through Qt's implicit sharing, while here the state and the requirement hold separate
        // strings.
        in.requirements.push_back(caldav::Requirement{n, QDate(2026, 1, 1), fields(QStringLiteral("要件 %1").arg(n))});
    }
    // Index 50000 holds requirement 50001, since the numbers start at 1; the last check expects
    // that number.
    in.requirements[size_t(count / 2)].fields.done = true;
    Plan p;
    // The body may run several times, so it only reads its inputs and assigns p anew. As the ETags
    // all match, nothing is to be fetched.
    QBENCHMARK
    {
        QVERIFY(caldav::ToFetch(state, listing, {}).isEmpty());
        p = caldav::MakePlan(state, listing, in);
    }
    QCOMPARE(writes(p), QList<Write>{Write::Update});
    QCOMPARE(p.steps[0].number, count / 2 + 1);
}

QTEST_GUILESS_MAIN(TestSyncPlan)
#include "tst_SyncPlan.moc"
