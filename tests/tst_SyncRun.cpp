// A sync run's talk with a calendar server (SyncRun.h), against the server held in memory of FakeCalDav.h: the
// discovery, first syncs both ways, a run of one change, a write raced by another client, a refused sync-token, an
// answer that does not read, a refused write, and two devices that converge through one server.
#include "FakeCalDav.h"
#include "VtodoFixture.h"

#include <QTest>

using caldav::Calendar;
using caldav::Pulled;
using caldav::Pushed;
using fakecaldav::FakeCalDav;
using fakecaldav::tasks;
using vtodo::Fields;
using vtodofixture::tokyo;

using Prepare = std::function<void(FakeCalDav &)>;
Q_DECLARE_METATYPE(Prepare)

namespace {

const QUrl collection(fakecaldav::server + tasks);

Fields fields(const QString &title)
{
    Fields f;
    f.title = title;
    f.items = {"仕事"};
    return f;
}

// A device's data file and state, with the part of the engine's caller played: the plan's additions numbered and
// its stores put into the file between the pull and the push.
struct Device {
    // Must stay the first member: the tests build a Device from a braced list that holds the
    // identity alone.
    QString identity;
    std::map<int, caldav::Requirement> file;
    QStringList items{"仕事"};
    caldav::State state;
    // The last number given out. Numbers start at 1 and are not reused.
    int counter = 0;
    QStringList log;

    // Keeps the map key and the requirement's own number equal, which push relies on when it looks
    // up a step by number.
    int add(const Fields &f)
    {
        ++counter;
        file[counter] = caldav::Requirement{counter, QDate(2026, 12, 1), f};
        return counter;
    }
    // Finds the lowest number with this title. Once a test has changed the title, the old one no
    // longer finds it, and the exception ends a test that asks for a missing one.
    Fields &at(const QString &title)
    {
        for (auto &[number, r] : file)
            if (r.fields.title == title)
                return r.fields;
        throw std::out_of_range("no such requirement");
    }
    // Const, as a pull only reads: the input is built afresh from the file, and a pull that throws
    // leaves the device as it was.
    Pulled pull(FakeCalDav &server) const
    {
        caldav::Input in;
        in.identity = identity;
        in.items = items;
        in.now = vtodofixture::now;
        in.zone = tokyo;
        for (const auto &[number, r] : file)
            in.requirements.push_back(r);
        return caldav::Pull(server.transport(), collection, state, in);
    }
    // The order matters. Additions get their numbers and stores reach the file first; then Push
    // receives the numbers, one for each addition in the plan's order, to tie the new requirements
    // to their resources.
    Pushed push(FakeCalDav &server, const Pulled &pulled)
    {
        QList<int> numbers;
        for (const caldav::Addition &a : pulled.plan.additions) {
            numbers << add(a.fields);
            log << a.log(numbers.last());
        }
        for (const caldav::Step &s : pulled.plan.steps)
            if (s.store)
                file.at(s.number).fields = *s.store;
        items << pulled.plan.newItems;
        log << pulled.log;
        Pushed pushed = caldav::Push(server.transport(), pulled, numbers);
        // Taken over even after an error or a refused write, so what Push did record is kept and
        // the next run starts from it.
        state = pushed.state;
        return pushed;
    }
    Pushed sync(FakeCalDav &server) { return push(server, pull(server)); }
    // Sorted, so that devices which numbered the same requirements differently can be compared.
    // Deleted requirements are listed too.
    QStringList titles() const
    {
        QStringList out;
        for (const auto &[number, r] : file)
            out << r.fields.title + (r.fields.done ? "(済)" : "");
        out.sort();
        return out;
    }
};

// The titles of the to-dos on the server that read.
QStringList titles(const FakeCalDav &server)
{
    QStringList out;
    for (const auto &[key, r] : server.todos) {
        // Reads phone-1.ics and the keys with a percent-encoded @, which are those a device
        // creates. A to-do under another name, such as phone-2.ics, would be skipped without
        // notice.
        if (!key.endsWith("-1.ics") && !key.contains("%40"))
            continue; // the broken one and the event
        const vtodo::Todo t = vtodofixture::read(r.text);
        out << t.fields.title + (t.fields.done ? "(済)" : "");
    }
    out.sort();
    return out;
}

// The key returned is also the href that the device's state records for the to-do.
QString elsewhere(FakeCalDav &server, const QString &uid, const Fields &f)
{
    const QString key = tasks + uid + ".ics";
    server.put(key, vtodofixture::write(vtodo::Todo{uid, QDate(2026, 11, 30), f, {}}));
    return key;
}

// Another client's change of the to-do at key.
void edit(FakeCalDav &server, const QString &key, const std::function<void(Fields &)> &change)
{
    // Reads, changes and rewrites the whole to-do, stamped a minute after the now used by the
    // devices. The put gives it a new ETag even if no field differs.
    vtodo::Todo t = vtodofixture::read(server.todos.at(key).text);
    change(t.fields);
    server.put(key, vtodo::Write(t, vtodofixture::now.addSecs(60), tokyo));
}

// A device of one requirement and a server of one to-do of elsewhere, synced until nothing is left.
struct Synced {
    FakeCalDav server;
    Device device{"6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f"};
    QString phone;
    Synced()
    {
        device.add(fields("資料を作る"));
        phone = elsewhere(server, "phone-1", fields("牛乳を買う"));
        // The state of a first run keeps the token of its pull, from before its own PUT; the
        // second run lets it catch up with that write.
        device.sync(server);
        device.sync(server);
        device.log.clear();
        // asked() hands over the requests so far and forgets them, so a test that uses Synced sees
        // only its own.
        server.asked();
    }
};

} // namespace

class TestSyncRun : public QObject {
    Q_OBJECT
private slots:
    void discovery_data();
    void discovery();
    void firstSyncBothWays();
    void oneChangeOneWrite();
    void raceLeavesTheWriteForTheNextRun();
    void refusedTokenListsEverything();
    void unreadableAnswer_data();
    void unreadableAnswer();
    void refusedWriteStops();
    void writeWithoutEtag();
    void twoDevicesConverge();
};

// Each row gives the address typed in, a change to the server and the outcome: one calendar as
// name and address, or a part of the error's message after "error: ".
void TestSyncRun::discovery_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QString>("found"); // "name url", or the error's words
    const QString ours = "仕事 " + fakecaldav::server + tasks;
    const Prepare nothing = [](FakeCalDav &) {};
    QTest::newRow("the calendar itself") << fakecaldav::server + tasks << nothing << ours;
    QTest::newRow("principal and home set") << fakecaldav::server + "/dav/" << nothing << ours;
    QTest::newRow("well-known, redirected") << fakecaldav::server + "/" << nothing << ours;
    // A redirect that leaves the host must be refused, and the message names the host it pointed
    // to.
    QTest::newRow("redirected to another host") << fakecaldav::server + "/" << Prepare([](FakeCalDav &s) {
        s.redirects["/.well-known/caldav"] = "https://other.example.net/dav/";
    }) << "error: other.example.net";
    // The two paths point at each other, so only a bound ends the chase; the message gives it as 5
    // redirects.
    QTest::newRow("redirected in a ring") << fakecaldav::server + "/" << Prepare([](FakeCalDav &s) {
        s.redirects["/.well-known/caldav"] = "/ring";
        s.redirects["/ring"] = "/.well-known/caldav";
    }) << "error: 5 回";
    // Without its redirects the server has nothing to lead from the root to the calendar.
    QTest::newRow("nothing there") << fakecaldav::server + "/" << Prepare([](FakeCalDav &s) { s.redirects.clear(); })
                                   << "error: カレンダーが見つかりません";
    // Every request gets XML that breaks off inside an element, under a status that promises a
    // full answer.
    QTest::newRow("an answer that does not read") << fakecaldav::server + "/dav/" << Prepare([](FakeCalDav &s) {
        s.intercept = [](const caldav::HttpRequest &) {
            return caldav::HttpResponse{207, "Multi-Status", {}, "<d:multistatus xmlns:d=\"DAV:\"><d:response>"};
        };
    }) << "error: 読めません";
}

void TestSyncRun::discovery()
{
    QFETCH(QString, address);
    QFETCH(Prepare, prepare);
    QFETCH(QString, found);
    FakeCalDav server;
    prepare(server);
    // Both outcomes are told apart by the row. If an error row finds a calendar, its text cannot
    // equal name and address; if a plain row throws, the missing "error: " fails the check below.
    try {
        const std::vector<Calendar> calendars = caldav::Discover(server.transport(), QUrl(address));
        QCOMPARE(calendars.size(), size_t(1));
        QCOMPARE(calendars[0].name + " " + calendars[0].url.toString(), found);
    } catch (const caldav::SyncError &e) {
        // "error: " has 7 characters, so mid(7) leaves the words to look for, such as "5 回".
        QVERIFY2(found.startsWith("error: ") && e.message().contains(found.mid(7)), qPrintable(e.message()));
    }
}

void TestSyncRun::firstSyncBothWays()
{
    FakeCalDav server;
    Device device{"6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f"};
    device.add(fields("資料を作る"));
    elsewhere(server, "phone-1", fields("牛乳を買う"));
    // Lacks its END lines, so it cannot be read: it must be reported once and must not stop the
    // others.
    server.put(tasks + "broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:壊れた\r\n");
    // A calendar may hold events as well; one is passed over without a log line, which is why the
    // log has a single entry.
    server.put(tasks + "event.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:ev\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

    // No token yet: the collection's token, then every ETag, then the to-dos; Velm's own goes up new.
    const Pulled pulled = device.pull(server);
    // The token is read before the listing. A change that slips in between is then newer than the
    // token and turns up in the next delta, where the other order could miss it.
    QCOMPARE(server.asked(), (QStringList{"PROPFIND 0", "PROPFIND 1", "REPORT multiget"}));
    QCOMPARE(pulled.syncToken, server.token());
    QCOMPARE(pulled.log.size(), 1);
    QVERIFY2(pulled.log[0].contains("broken.ics"), qPrintable(pulled.log[0]));
    const Pushed pushed = device.push(server, pulled);
    QCOMPARE(pushed.error, QString());
    QCOMPARE(pushed.done, 1);
    QCOMPARE(server.asked(), QStringList{"PUT"});
    QCOMPARE(server.requests.size(), 0);
    QCOMPARE(device.titles(), (QStringList{"牛乳を買う", "資料を作る"}));
    QCOMPARE(titles(server), (QStringList{"牛乳を買う", "資料を作る"}));
    QCOMPARE(device.state.entries.size(), size_t(2));
    // The token is that of the pull, not a newer one asked for after the PUT, so another client's
    // change in between is not skipped.
    QCOMPARE(device.state.syncToken, pulled.syncToken);
    // Holds for the created to-do too: had its new ETag not been recorded, the next run would take
    // the device's own write for a change.
    for (const caldav::Entry &e : device.state.entries)
        QCOMPARE(e.etag, server.todos.at(e.href).etag);

    // The next run asks for the delta alone and finds nothing to do.
    const Pulled again = device.pull(server);
    // No multiget follows, since the ETags already match the entries.
    QCOMPARE(server.asked(), QStringList{"REPORT sync-collection"});
    QVERIFY(again.plan.empty());
    QCOMPARE(device.push(server, again).state, device.state);
}

// Counts requests: a change costs only the delta and one more request, whichever side it comes
// from.
void TestSyncRun::oneChangeOneWrite()
{
    Synced s;
    s.device.at("資料を作る").done = true;
    const Pushed pushed = s.device.sync(s.server);
    QCOMPARE(s.server.asked(), (QStringList{"REPORT sync-collection", "PUT"}));
    QCOMPARE(s.server.requests.size(), 0);
    QCOMPARE(pushed.done, 1);
    QCOMPARE(titles(s.server), (QStringList{"牛乳を買う", "資料を作る(済)"}));

    // A change on the phone comes down alone: the delta and one fetch, no write.
    edit(s.server, s.phone, [](Fields &f) { f.title = "豆乳を買う"; });
    s.device.sync(s.server);
    QCOMPARE(s.server.asked(), (QStringList{"REPORT sync-collection", "REPORT multiget"}));
    QCOMPARE(s.device.titles(), (QStringList{"豆乳を買う", "資料を作る(済)"}));
}

// The pull and the push are run apart so that another client can write in between. The PUT then
// names an outdated ETag and is refused, which counts as left for later and not as an error.
void TestSyncRun::raceLeavesTheWriteForTheNextRun()
{
    Synced s;
    s.device.at("牛乳を買う").title = "牛乳を二本買う";
    const Pulled pulled = s.device.pull(s.server);
    edit(s.server, s.phone, [](Fields &f) { f.done = true; }); // between the listing and the write
    // Copied before the push, which replaces the device's state.
    const caldav::State before = s.device.state;
    const Pushed pushed = s.device.push(s.server, pulled);
    QCOMPARE(pushed.left, 1);
    QCOMPARE(pushed.error, QString());
    // With the token kept, the next delta names the phone's change again, and that run merges the
    // title from here with the tick from there.
    QCOMPARE(pushed.state, before); // nothing recorded, the old token kept

    s.device.sync(s.server);
    QCOMPARE(s.device.titles(), (QStringList{"牛乳を二本買う(済)", "資料を作る"}));
    QCOMPARE(titles(s.server), (QStringList{"牛乳を二本買う(済)", "資料を作る"}));
    QVERIFY(s.device.pull(s.server).plan.empty());
}

// A server may drop old sync-tokens. The run must then fall back to a full listing by itself,
// still find the change made meanwhile and end with a token that works.
void TestSyncRun::refusedTokenListsEverything()
{
    Synced s;
    edit(s.server, s.phone, [](Fields &f) { f.title = "豆乳を買う"; });
    s.server.refuseTokens();
    s.device.sync(s.server);
    // The refused delta comes first, followed by the same three requests as a first sync.
    QCOMPARE(s.server.asked(), (QStringList{"REPORT sync-collection", "PROPFIND 0", "PROPFIND 1", "REPORT multiget"}));
    QCOMPARE(s.device.titles(), (QStringList{"豆乳を買う", "資料を作る"}));
    QCOMPARE(s.device.state.syncToken, s.server.token());
    QVERIFY(s.device.pull(s.server).plan.empty());
    // The new token is accepted, so the run is back to asking for a delta.
    QCOMPARE(s.server.asked(), QStringList{"REPORT sync-collection"});
}

// The first two rows cut one kind of answer short. The last leaves the answers whole but adds
// 50001 entries to the listing, one more than the 50000 its message names.
void TestSyncRun::unreadableAnswer_data()
{
    QTest::addColumn<QByteArray>("request"); // the words of the request whose answer is cut short
    QTest::addColumn<int>("padding");
    QTest::addColumn<QString>("message");
    QTest::newRow("delta cut short") << QByteArray("sync-collection") << 0 << "読めません";
    QTest::newRow("multiget cut short") << QByteArray("calendar-multiget") << 0 << "読めません";
    QTest::newRow("a listing over its bound") << QByteArray() << 50001 << "50000";
}

void TestSyncRun::unreadableAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(int, padding);
    QFETCH(QString, message);
    Synced s;
    edit(s.server, s.phone, [](Fields &f) { f.title = "豆乳を買う"; });
    // A change waiting to go up: if the run went on after the unreadable answer, it would show as
    // a PUT.
    s.device.at("資料を作る").done = true;
    s.server.padding = padding;
    // The padding is meant for the full listing, which a run asks for only once its token is
    // refused.
    if (padding)
        s.server.refuseTokens();
    s.server.intercept = [&](const caldav::HttpRequest &r) -> std::optional<caldav::HttpResponse> {
        // nullopt lets the server answer as usual, so only the request named by the row is cut
        // short.
        if (request.isEmpty() || !r.body.contains(request))
            return std::nullopt;
        return caldav::HttpResponse{207, "Multi-Status", {}, "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>"};
    };
    const caldav::State before = s.device.state;
    const auto heldBefore = titles(s.server);
    try {
        s.device.pull(s.server);
        // Reached only if the pull does not throw.
        QFAIL("the answer was taken");
    } catch (const caldav::SyncError &e) {
        QVERIFY2(e.message().contains(message) && e.message().contains("dav.example.org"), qPrintable(e.message()));
    }
    // An answer cut short must not pass for a shorter listing, or the to-dos missing from it would
    // look removed.
    QCOMPARE(s.device.state, before);
    QCOMPARE(titles(s.server), heldBefore);
    QVERIFY(!s.server.asked().contains("PUT"));
}

// Two writes are due and the server refuses the second for lack of space. The run stops there with
// an error, but what was done before it must count.
void TestSyncRun::refusedWriteStops()
{
    Synced s;
    s.device.at("資料を作る").done = true;
    s.device.at("牛乳を買う").done = true;
    s.server.intercept = [](const caldav::HttpRequest &r) -> std::optional<caldav::HttpResponse> {
        // Matches only the phone's to-do, so the device's own, No:1, is written first and
        // succeeds.
        if (r.method == "PUT" && r.url.path().contains("phone-1"))
            return caldav::HttpResponse{507, "Insufficient Storage", {}, {}};
        return std::nullopt;
    };
    const QString token = s.device.state.syncToken;
    const Pushed pushed = s.device.sync(s.server);
    QVERIFY2(pushed.error.contains("507 Insufficient Storage") && pushed.error.contains("PUT"),
             qPrintable(pushed.error));
    // The write before it is recorded, the refused one is not, and the token stays for the next run.
    QCOMPARE(pushed.done, 1);
    QCOMPARE(titles(s.server), (QStringList{"牛乳を買う", "資料を作る(済)"}));
    QCOMPARE(s.device.state.syncToken, token);
    // agreed is the base of the next merge. It may show the tick only for the to-do that was
    // written; otherwise the other tick would no longer look like a change and would never go up.
    for (const caldav::Entry &e : s.device.state.entries)
        QCOMPARE(e.agreed.done, e.agreed.title == "資料を作る");

    s.server.intercept = nullptr;
    // One write and not two: the first to-do is already recorded as agreed.
    QCOMPARE(s.device.sync(s.server).done, 1);
    QCOMPARE(titles(s.server), (QStringList{"牛乳を買う(済)", "資料を作る(済)"}));
    QVERIFY(s.device.pull(s.server).plan.empty());
}

// A server may answer a PUT without an ETag. The run then has to ask for it, or the entry would
// have no version to compare with the next listing.
void TestSyncRun::writeWithoutEtag()
{
    FakeCalDav server;
    server.omitEtag = true;
    Device device{"6f1c0d2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f"};
    device.add(fields("資料を作る"));
    device.sync(server);
    // The last PROPFIND is that question. No multiget appears because the server was empty.
    QCOMPARE(server.asked(), (QStringList{"PROPFIND 0", "PROPFIND 1", "PUT", "PROPFIND 0"}));
    QCOMPARE(device.state.entries.size(), size_t(1));
    QCOMPARE(device.state.entries[0].etag, server.todos.at(device.state.entries[0].href).etag);
    QVERIFY(device.pull(server).plan.empty());
}

void TestSyncRun::twoDevicesConverge()
{
    FakeCalDav server;
    // Both devices number from 1, so the identity is what keeps the UIDs of their first
    // requirements apart.
    Device a{"aaaaaaaa-0000-4000-8000-000000000001"};
    Device b{"bbbbbbbb-0000-4000-8000-000000000002"};
    a.add(fields("Aの要件"));
    b.add(fields("Bの要件"));
    b.add(fields("Bの二つ目"));
    const auto both = [&] {
        // One round is not enough: a syncs before b has sent anything, so it sees b's requirements
        // only in the second.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(a.sync(server).error, QString());
            QCOMPARE(b.sync(server).error, QString());
        }
    };
    both();
    // In the sorted order that titles() returns.
    const QStringList all{"Aの要件", "Bの二つ目", "Bの要件"};
    QCOMPARE(a.titles(), all);
    QCOMPARE(b.titles(), all);
    QCOMPARE(titles(server), all);

    // Each changes the other's, one deletes its own: both end alike.
    a.at("Bの要件").done = true;
    b.at("Aの要件").title = "Aの要件 (直した)";
    // Reaches the server and the other device as a mark, not a removal, so the title stays in the
    // lists below.
    b.at("Bの二つ目").deleted = true;
    both();
    QCOMPARE(a.titles(), b.titles());
    QCOMPARE(a.titles(), (QStringList{"Aの要件 (直した)", "Bの二つ目", "Bの要件(済)"}));
    QVERIFY(a.at("Bの二つ目").deleted);
    QCOMPARE(titles(server), (QStringList{"Aの要件 (直した)", "Bの二つ目", "Bの要件(済)"}));
    // Being alike is not enough: neither device may have anything left to do, or the two could
    // keep answering each other's writes.
    QVERIFY(a.pull(server).plan.empty());
    QVERIFY(b.pull(server).plan.empty());
}

QTEST_GUILESS_MAIN(TestSyncRun)
#include "tst_SyncRun.moc"
