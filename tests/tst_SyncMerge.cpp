// The merge of a requirement changed here, there or on both sides since the sync last agreed (SyncMerge.h).
#include "SyncMerge.h"
#include "VtodoFixture.h"

#include <QTest>
#include <functional>

using caldav::Field;
using dates::Due;
using dates::Rule;
using vtodo::Fields;

using Change = std::function<void(Fields &)>;
// Qt Test keeps the values of a row in a QVariant, so a std::function column needs its type
// declared to the meta-type system.
Q_DECLARE_METATYPE(Change)

namespace {

// The base of every row: open, weekly, due on a Tuesday at 10:00 with a reminder.
Fields agreed()
{
    // Rows state only how a side differs from this, so a value changed here shifts the meaning of
    // many rows: 29 December is the next occurrence only because the due is the 22nd and the rule
    // one week.
    Fields f;
    f.title = "週次の報告";
    f.details = {"先週の分"};
    f.items = {"仕事", "報告"};
    f.due = Due{QDate(2026, 12, 22), QTime(10, 0)};
    f.repeat = Rule{Rule::Week, 1};
    f.remind = 30;
    return f;
}

// The change of a side that left the base alone.
const Change same = [](Fields &) {};
const Due later{QDate(2026, 12, 29), QTime(10, 0)};

// Starts from a fresh base on each call, so local, remote and the expected result never see each
// other's changes.
Fields with(const Change &change)
{
    Fields f = agreed();
    change(f);
    return f;
}

} // namespace

// Qt Test runs a _data slot first and then the slot of the same name once per row. merge works
// from a known base, withoutBase from none, and conflictCopy checks the copy and the log line that
// belong to a conflict.
class TestSyncMerge : public QObject {
    Q_OBJECT
private slots:
    void merge_data();
    void merge();
    void withoutBase_data();
    void withoutBase();
    void conflictCopy();
};

void TestSyncMerge::merge_data()
{
    QTest::addColumn<Change>("local");
    QTest::addColumn<Change>("remote");
    QTest::addColumn<Change>("merged");
    QTest::addColumn<QList<Field>>("conflicts");
    // restored, nextOccurrence, advancedElsewhere
    QTest::addColumn<QList<bool>>("flags");
    const QList<bool> none{false, false, false};
    const auto title = [](const QString &t) { return Change([t](Fields &f) { f.title = t; }); };
    // Runs a before b, so b has the last word on a field both set. The captures are by value
    // because the returned Change outlives this call.
    const auto both = [](Change a, Change b) { return Change([a, b](Fields &f) { a(f), b(f); }); };
    const Change done = [](Fields &f) { f.done = true; };
    const Change deleted = [](Fields &f) { f.deleted = true; };
    const Change moved = [](Fields &f) { f.due = later; };

    QTest::newRow("nothing changed") << same << same << same << QList<Field>{} << none;
    QTest::newRow("title here") << title("こちら") << same << title("こちら") << QList<Field>{} << none;
    QTest::newRow("title there") << same << title("あちら") << title("あちら") << QList<Field>{} << none;
    // Equal values on both sides are agreement, even though both differ from the base.
    QTest::newRow("title on both sides alike")
        << title("同じ") << title("同じ") << title("同じ") << QList<Field>{} << none;
    // A field changed to two different values keeps the local one and is named in the conflicts.
    QTest::newRow("title on both sides apart")
        << title("こちら") << title("あちら") << title("こちら") << QList<Field>{Field::Title} << none;
    const Change details = [](Fields &f) { f.details = {"こちら", "二行目"}; };
    const Change remind = [](Fields &f) { f.remind = 10; };
    QTest::newRow("details here, reminder there")
        << details << remind << both(details, remind) << QList<Field>{} << none;
    // The conflicts are compared as a list, so their order counts too.
    QTest::newRow("details, due, repeat, reminder on both sides apart")
        << Change([](Fields &f) { f.details = {"こちら"}, f.due = later, f.repeat = Rule{Rule::Day, 1}, f.remind = 0; })
        << Change([](Fields &f) {
               // Clearing a field is a change like any other: the unset rule and reminder conflict
               // with the local ones. The local reminder of 0 must come through as 0, distinct
               // from having no reminder.
               f.details = {}, f.due = Due{QDate(2026, 12, 23), std::nullopt}, f.repeat.reset(), f.remind.reset();
           })
        << Change([](Fields &f) { f.details = {"こちら"}, f.due = later, f.repeat = Rule{Rule::Day, 1}, f.remind = 0; })
        << QList<Field>{Field::Details, Field::Due, Field::Repeat, Field::Remind} << none;
    // Items merge one by one instead of conflicting. The local order leads and what only the
    // server added follows, so 家 ends up last although it was put first there.
    QTest::newRow("items added on both sides")
        << Change([](Fields &f) { f.items << "急ぎ"; }) << Change([](Fields &f) { f.items.prepend("家"); })
        << Change([](Fields &f) { f.items = {"仕事", "報告", "急ぎ", "家"}; }) << QList<Field>{} << none;
    // 仕事 is in the base but gone on the server, so it is a removal and not something added here;
    // 急ぎ is not in the base, so it stays.
    QTest::newRow("an item taken away there, another added here")
        << Change([](Fields &f) { f.items << "急ぎ"; }) << Change([](Fields &f) { f.items = {"報告"}; })
        << Change([](Fields &f) { f.items = {"報告", "急ぎ"}; }) << QList<Field>{} << none;
    QTest::newRow("the same item taken away on both sides")
        << Change([](Fields &f) { f.items = {"仕事"}; }) << Change([](Fields &f) { f.items = {"仕事"}; })
        << Change([](Fields &f) { f.items = {"仕事"}; }) << QList<Field>{} << none;
    QTest::newRow("done here") << done << same << done << QList<Field>{} << none;
    QTest::newRow("deleted here") << deleted << same << deleted << QList<Field>{} << none;
    QTest::newRow("deleted there") << same << deleted << deleted << QList<Field>{} << none;
    QTest::newRow("deleted on both sides") << deleted << deleted << deleted << QList<Field>{} << none;
    // A deletion gives way to a change on the other side. The result is not deleted, and restored
    // reports it.
    QTest::newRow("deleted here, changed there")
        << deleted << title("あちら") << title("あちら") << QList<Field>{} << QList<bool>{true, false, false};
    QTest::newRow("removed from the server, changed here")
        << title("こちら") << deleted << title("こちら") << QList<Field>{} << QList<bool>{true, false, false};
    // Only the deletion is dropped, not the title that came with it; discarding the whole remote
    // side would lose あちら.
    QTest::newRow("deleted and changed there, changed here")
        << remind << both(deleted, title("あちら")) << both(remind, title("あちら")) << QList<Field>{}
        << QList<bool>{true, false, false};

    // A repeating one completed elsewhere.
    QTest::newRow("completed there") << same << done << done << QList<Field>{} << QList<bool>{false, true, false};
    // An unrelated change here leaves nextOccurrence set. The next three rows clear it: this side
    // is done as well, the rule is gone, or the due moved along with the tick.
    QTest::newRow("completed there, title here")
        << title("こちら") << done << both(title("こちら"), done) << QList<Field>{} << QList<bool>{false, true, false};
    QTest::newRow("completed on both sides") << done << done << done << QList<Field>{} << none;
    QTest::newRow("completed there, its rule taken away")
        << same << Change([](Fields &f) { f.done = true, f.repeat.reset(); })
        << Change([](Fields &f) { f.done = true, f.repeat.reset(); }) << QList<Field>{} << none;
    QTest::newRow("completed there, the due moved too")
        << same << both(done, moved) << both(done, moved) << QList<Field>{} << none;
    QTest::newRow("moved to its next occurrence there") << same << moved << moved << QList<Field>{} << none;
    // The server went from the 22nd to the 29th, exactly one weekly step, while this side ticked
    // the same occurrence. The merged due stays the 22nd with done set, and advancedElsewhere
    // reports the step.
    QTest::newRow("moved there, ticked here")
        << done << moved << done << QList<Field>{} << QList<bool>{false, false, true};
    // Without a tick here the same step to the 29th is an ordinary due, and it conflicts with the
    // 24th.
    QTest::newRow("moved there, another due here")
        << Change([](Fields &f) { f.due = Due{QDate(2026, 12, 24), QTime(10, 0)}; }) << moved
        << Change([](Fields &f) { f.due = Due{QDate(2026, 12, 24), QTime(10, 0)}; }) << QList<Field>{Field::Due}
        << none;
    // The 21st lies before the base's due, so it is no step of the rule: the tick and the new due
    // are both taken.
    QTest::newRow("moved earlier there, ticked here")
        << done << Change([](Fields &f) { f.due = Due{QDate(2026, 12, 21), QTime(10, 0)}; })
        << Change([](Fields &f) { f.done = true, f.due = Due{QDate(2026, 12, 21), QTime(10, 0)}; }) << QList<Field>{}
        << none;
}

void TestSyncMerge::merge()
{
    QFETCH(Change, local);
    QFETCH(Change, remote);
    QFETCH(Change, merged);
    QFETCH(QList<Field>, conflicts);
    QFETCH(QList<bool>, flags);
    const caldav::Merged m = caldav::Merge(agreed(), with(local), with(remote));
    // Compares the whole of Fields, so a field the row does not mention must still equal the base.
    QCOMPARE(m.fields, with(merged));
    QCOMPARE(m.conflicts, conflicts);
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE((QList<bool>{m.restored, m.nextOccurrence, m.advancedElsewhere}), flags);
}

// The sides are still written as changes to agreed(), but Merge is not given it and so cannot tell
// which side moved.
void TestSyncMerge::withoutBase_data()
{
    QTest::addColumn<Change>("local");
    QTest::addColumn<Change>("remote");
    QTest::addColumn<Change>("merged");
    QTest::addColumn<QList<Field>>("conflicts");
    QTest::newRow("alike") << same << same << same << QList<Field>{};
    QTest::newRow("a title apart") << Change([](Fields &f) { f.title = "こちら"; })
                                   << Change([](Fields &f) { f.title = "あちら"; })
                                   << Change([](Fields &f) { f.title = "こちら"; }) << QList<Field>{Field::Title};
    // With a base, the local list would mean that 仕事 and 報告 were taken away. Without one a missing
    // item proves nothing, so the lists are joined, local first, and done holds if either side has
    // it.
    QTest::newRow("items joined, done either")
        << Change([](Fields &f) { f.items = {"家"}; }) << Change([](Fields &f) { f.done = true; })
        << Change([](Fields &f) { f.items = {"家", "仕事", "報告"}, f.done = true; }) << QList<Field>{};
    // Without a base a deletion needs both sides; one alone leaves the requirement standing, and
    // restored stays clear.
    QTest::newRow("deleted on one side only")
        << Change([](Fields &f) { f.deleted = true; }) << same << same << QList<Field>{};
    QTest::newRow("deleted on both sides")
        << Change([](Fields &f) { f.deleted = true; }) << Change([](Fields &f) { f.deleted = true; })
        << Change([](Fields &f) { f.deleted = true; }) << QList<Field>{};
    QTest::newRow("completed there: no occurrence without a base")
        << same << Change([](Fields &f) { f.done = true; }) << Change([](Fields &f) { f.done = true; })
        << QList<Field>{};
}

void TestSyncMerge::withoutBase()
{
    QFETCH(Change, local);
    QFETCH(Change, remote);
    QFETCH(Change, merged);
    QFETCH(QList<Field>, conflicts);
    const caldav::Merged m = caldav::Merge(std::nullopt, with(local), with(remote));
    QCOMPARE(m.fields, with(merged));
    QCOMPARE(m.conflicts, conflicts);
    QVERIFY(!m.restored && !m.nextOccurrence && !m.advancedElsewhere);
}

void TestSyncMerge::conflictCopy()
{
    Fields remote = agreed();
    remote.title = "あちらの題名";
    const Fields copy = caldav::ConflictCopy(remote);
    QCOMPARE(copy.title, "【競合】あちらの題名");
    remote.title = copy.title;
    QCOMPARE(copy, remote);                                 // every other field as the server has it
    QCOMPARE(caldav::ConflictCopy(copy).title, copy.title); // marked once
    // The first number is the requirement in conflict, the second its copy. The field names follow
    // the order of the list passed and are joined by ・.
    QCOMPARE(
        caldav::ConflictLog(12, 57, {Field::Title, Field::Due}),
        "同期: 要件 No:12 の 要件・期限 は Velm とサーバーの両方で変わっていました。Velm の値を残し、サーバーの版を "
        "No:57 (【競合】) として残しました");
}

// The .moc include after this line holds the meta-object code that Q_OBJECT needs for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncMerge)
#include "tst_SyncMerge.moc"
