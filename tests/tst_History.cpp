// The undo history: what a step keeps, and every command's step undone and redone byte for byte.
#include "HistoryFixture.h"

#include "History.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

QByteArray applied(QByteArrayView before, const std::vector<history::Hunk> &hunks)
{
    QByteArray out;
    qsizetype from = 0;
    for (const history::Hunk &h : hunks) {
        if (before.sliced(h.atBefore, h.before.size()) != h.before || h.atBefore < from)
            return "(hunk out of place)";
        out.append(before.sliced(from, h.atBefore - from)).append(h.after);
        from = h.atBefore + h.before.size();
    }
    return out.append(before.sliced(from));
}

} // namespace

class TestHistory : public QObject, private HistoryTest {
    Q_OBJECT
private slots:
    void init() { begin(false, QDateTime(QDate(2026, 12, 15), QTime(9, 0))); }
    void cleanup() { end(); }

    void diffKeepsOnlyWhatChanged_data();
    void diffKeepsOnlyWhatChanged();
    void everyStepUndoneAndRedone_data();
    void everyStepUndoneAndRedone();
    void fontStepsTakeTheSizeBack();
    void largeStepsUndoneByteForByte();
    void diffOfRecordsMovedFromAllOver();
    void largeStepsKeptWithinTheHistorysBytes();
};

void TestHistory::diffKeepsOnlyWhatChanged_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("mostKept"); // bytes kept, before and after together
    QByteArray big;
    for (int i = 0; i < 2000; ++i)
        big += QStringLiteral("^!**)&#&-,%1,0,0,2024/01/01\r\n0,10\r\ntitle %1\r\n").arg(i).toLatin1();
    QByteArray ticked = big;
    ticked.replace("^!**)&#&-,1000,0,0", "^!**)&#&-,1000,1,0");
    QByteArray purged = big; // records 10 and 1500 purged, one added at the end
    purged.replace("^!**)&#&-,10,0,0,2024/01/01\r\n0,10\r\ntitle 10\r\n", "");
    purged.replace("^!**)&#&-,1500,0,0,2024/01/01\r\n0,10\r\ntitle 1500\r\n", "");
    purged.append("^!**)&#&-,2000,0,0,2024/01/01\r\n0\r\nnew\r\n");
    QByteArray retitled = purged;
    retitled.replace("title 700\r\n", "another title\r\n");
    QByteArray changed = purged; // a requirement's lines changed in number, other records purged after it
    changed.replace("title 700\r\n", "changed title\r\ndetail one\r\ndetail two\r\n");
    QTest::newRow("the same bytes") << big << big << 0 << 0;
    QTest::newRow("a done mark ticked") << big << ticked << 1 << 80;
    QTest::newRow("records purged and one added") << big << purged << 3 << 300;
    QTest::newRow("a title changed among purged records") << big << retitled << 4 << 400;
    QTest::newRow("a requirement's lines changed among purged records") << big << changed << 4 << 450;
    QTest::newRow("a file made") << QByteArray() << QByteArray("[Kanri]\r\nA\r\n") << 1 << 12;
    QTest::newRow("a file emptied") << QByteArray("[Kanri]\r\nA\r\n") << QByteArray() << 1 << 12;
    QTest::newRow("no line end at all") << QByteArray("abcdef") << QByteArray("abXdef") << 1 << 12;
}

void TestHistory::diffKeepsOnlyWhatChanged()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, places);
    QFETCH(int, mostKept);
    const std::vector<history::Hunk> hunks = history::Diff(before, after);
    QCOMPARE(applied(before, hunks), after);
    QCOMPARE(int(hunks.size()), places);
    qsizetype kept = 0;
    for (const history::Hunk &h : hunks)
        kept += h.before.size() + h.after.size();
    QVERIFY2(kept <= mostKept, qPrintable(QString::number(kept)));

    // After in pieces, as a save hands it over: the very same places. Cut anywhere (copies), and with the
    // unchanged head and tail as views of before itself, as a writer copies them from the form it holds.
    const auto text = [](const std::vector<history::Hunk> &hs) {
        QStringList out;
        for (const history::Hunk &h : hs)
            out << QString("%1 %2 %3 %4").arg(h.atBefore).arg(h.atAfter).arg(h.before.toHex(), h.after.toHex());
        return out;
    };
    const qsizetype n = std::min(before.size(), after.size());
    qsizetype head = 0, tail = 0;
    while (head < n && before[head] == after[head])
        ++head;
    while (tail < n - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const QByteArrayView a(after), b(before);
    const qsizetype third = after.size() / 3;
    const QByteArrayView middle = a.sliced(head, a.size() - head - tail);
    QCOMPARE(text(history::Diff(before, {a.first(third), a.sliced(third, third), a.sliced(2 * third)})), text(hunks));
    QCOMPARE(text(history::Diff(before, {b.first(head), middle.first(middle.size() / 2),
                                         middle.sliced(middle.size() / 2), b.last(tail)})),
             text(hunks));
}

// Each kind of step, driven through the windows: its undo gives the files back byte for byte and says so,
// its redo writes them again as the step left them.
void TestHistory::everyStepUndoneAndRedone_data()
{
    QTest::addColumn<std::function<void()>>("step");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::function<void()>>("before"); // what comes before the step, and is not undone
    QTest::newRow("item added") << std::function<void()>([] {
        Main_Form->kanri_in->setText("D");
        click(Main_Form->kanri_btn);
    }) << "管理項目を追加:D" << std::function<void()>();
    QTest::newRow("item renamed") << std::function<void()>([] {
        clickRow(Main_Form->kanri_CB, 1);
        Main_Form->kanri_in->setText("Bee");
        click(Main_Form->kanri_btn, Qt::RightButton);
    }) << "管理項目を変更:Bee" << std::function<void()>();
    QTest::newRow("item deleted") << std::function<void()>([] {
        clickRow(Main_Form->kanri_CB, 1);
        click(Main_Form->del_btn);
    }) << "管理項目を削除:B" << std::function<void()>();
    QTest::newRow("item restored") << std::function<void()>([] { click(Main_Form->del_btn, Qt::RightButton); })
                                   << "管理項目を復活:B" << std::function<void()>([] {
                                          clickRow(Main_Form->kanri_CB, 1);
                                          click(Main_Form->del_btn);
                                      });
    QTest::newRow("item moved") << std::function<void()>([] {
        checkItems({2});
        clickRow(Main_Form->kanri_CB, 0);
        click(Main_Form->Ido_btn);
    }) << "管理項目を移動:C" << std::function<void()>();
    QTest::newRow("requirement stored") << std::function<void()>([] {
        checkItems({0});
        store("five");
    }) << "要件を登録:5件目" << std::function<void()>();
    QTest::newRow("requirement changed") << std::function<void()>([] {
        clickRow(Select_Form->Select_CB, 0);
        store("ONE", Qt::RightButton);
    }) << "要件を変更-1件目" << std::function<void()>();
    QTest::newRow("requirement deleted") << std::function<void()>([] {
        clickRow(Select_Form->Select_CB, 0);
        click(Input_Form->clear_btn, Qt::RightButton);
    }) << "要件を削除>1件目" << std::function<void()>();
    QTest::newRow("requirement restored") << std::function<void()>([] {
        clickRow(Select_Form->Select_CB, 2);
        click(Input_Form->clear_btn, Qt::RightButton);
    }) << "要件を復活%3件目" << std::function<void()>();
    QTest::newRow("done box") << std::function<void()>([] {
        clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    }) << "完了にする-1件目" << std::function<void()>();
    QTest::newRow("re-tag click") << std::function<void()>([] {
        click(Select_Form->only_cb);
        checkItems({1, 2});
        clickRow(Select_Form->Select_CB, 3);
    }) << "要件番号:4 管理項目変更"
                                  << std::function<void()>();
    QTest::newRow("archive over both files") << std::function<void()>([] { fromMenu(Main_Form->pop_del_check); })
                                             << "削除(分離)完了 1件" << std::function<void()>();
    QTest::newRow("font") << std::function<void()>([] {
        ui::FontDialog::SetHookForTests([](const QFont &) { return std::optional<QFont>(QFont("IPAGothic", 20)); });
        fromMenu(Main_Form->pop_Font);
        ui::FontDialog::SetHookForTests({});
    }) << "Font:IPAGothic" << std::function<void()>();
}

void TestHistory::everyStepUndoneAndRedone()
{
    QFETCH(std::function<void()>, step);
    QFETCH(QString, message);
    QFETCH(std::function<void()>, before);
    startWith();
    if (before)
        before();
    QStringList filesBefore = files(*folder);
    const QStringList itemsBefore = rows(Main_Form->kanri_CB);
    const QStringList listedBefore = rows(Select_Form->Select_CB, true);
    step();
    const QStringList after = files(*folder);
    const bool stored = message.startsWith("要件を登録");
    if (stored) { // the counter is not part of the step: it stays ahead
        QVERIFY(folder->read("Kanri1").endsWith("[Youken_No]\r\n5\r\n"));
        filesBefore[0] = after[0];
    }
    QVERIFY(after != filesBefore);
    QVERIFY(history::CanUndo());

    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), "元に戻しました: " + message);
    QCOMPARE(files(*folder), filesBefore);
    // The windows show the files as they are again: the items, and the listing made again (an item step lists
    // that item, which stays the listing; a stored row goes).
    QCOMPARE(rows(Main_Form->kanri_CB), itemsBefore);
    if (stored)
        QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"one", "four"}));
    else if (!message.startsWith("管理項目"))
        QCOMPARE(rows(Select_Form->Select_CB, true), listedBefore);

    if (message.startsWith("要件を変更")) // the input window shows the requirement as the file holds it again
        QCOMPARE(Input_Form->youken_in->text(), QString("one"));
    if (message.startsWith("Font:")) // and the windows take the font back
        QCOMPARE(Font_name, QString());

    QTest::keyClick(Main_Form, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(logLines().value(0), "やり直しました: " + message);
    QCOMPARE(files(*folder), after);
    if (message.startsWith("要件を変更"))
        QCOMPARE(Input_Form->youken_in->text(), QString("ONE"));
    if (message.startsWith("Font:"))
        QCOMPARE(Font_name, QString("IPAGothic"));
    QTest::keyClick(Select_Form, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(files(*folder), filesBefore);
    QTest::keyClick(Input_Form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(files(*folder), after);
}

// A font step takes the size back with the face, through the reader of the section that the start uses: after
// an undo, a redo and a restore of a backup the windows show the size the file holds (the design size, which
// the file holds as no size line, too).
void TestHistory::fontStepsTakeTheSizeBack()
{
    startWith(); // the day's backup, made before the first change, holds no font
    const auto shown = [] {
        return QList<int>{Main_Form->kanri_CB->font().pixelSize(), Select_Form->Select_CB->font().pixelSize(),
                          Alog->Msg_LB->font().pixelSize()};
    };
    chooseFont("IPAGothic", 14);
    chooseFont("IPAGothic", 16);
    QCOMPARE(shown(), (QList<int>{16, 16, 16}));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(Font_size, 14);
    QCOMPARE(shown(), (QList<int>{14, 14, 14}));
    chooseFont("IPAGothic", 11);
    QVERIFY(folder->read("Kanri1").endsWith("[Font]\r\nIPAGothic\r\n"));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(shown(), (QList<int>{14, 14, 14}));
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(Font_size, 0);
    QCOMPARE(shown(), (QList<int>{11, 11, 11}));
    chooseFont("IPAGothic", 18);
    folder->boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(Font_name, QString());
    QCOMPARE(shown(), (QList<int>{11, 11, 11}));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(Font_name, QString("IPAGothic"));
    QCOMPARE(shown(), (QList<int>{18, 18, 18}));
}

// Steps large enough to be kept compressed: an archiving of two thousand records (held in less room than the
// bytes they moved, twice), a store that purges two thousand deleted ones. Each is undone and redone byte for byte.
void TestHistory::largeStepsUndoneByteForByte()
{
    QStringList lines;
    for (int i = 1; i <= 6000; ++i)
        lines << QString("%1,%2,%3,%4,2024/01/01").arg(H).arg(i).arg(i % 3 == 1 ? 1 : 0).arg(i % 3 == 2 ? 1 : 0)
              << "0,10" << QString("要件の題名 %1").arg(i) << QString("詳細 %1").arg(i * 7919 % 1000);
    startWith(lines);
    const QStringList start = files(*folder);
    fromMenu(Main_Form->pop_del_check);
    const QStringList archived = files(*folder);
    QCOMPARE(logLines().value(0), QString("削除(分離)完了 2000件"));
    const qsizetype moved = folder->read("Delete1").size(); // left one file, entered the other
    QVERIFY2(history::HeldBytes() < moved * 2, qPrintable(QString("%1 of %2").arg(history::HeldBytes()).arg(moved)));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(files(*folder), start);
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(files(*folder), archived);
    // A store purges the deleted records.
    store("new");
    const QStringList stored = files(*folder);
    QCOMPARE(logLines().value(0), QString("要件を登録:6001件目"));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(files(*folder).mid(1), archived.mid(1)); // the counter stays ahead
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(files(*folder), stored);
    fromMenu(Main_Form->pop_undo);
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(files(*folder).mid(1), start.mid(1));
}

// An archiving's data file, as the save hands it over: the records kept are views of the form, those moved out
// leave gaps all over it. Each gap is found where it is, with only the bytes around it copied.
void TestHistory::diffOfRecordsMovedFromAllOver()
{
    QByteArray before;
    std::vector<qsizetype> starts;
    for (int i = 0; i < 3000; ++i) {
        starts.push_back(before.size());
        before += QStringLiteral("^!**)&#&-,%1,%2,0,2024/01/01\r\n0,10\r\ntitle %1\r\n%3\r\n")
                      .arg(i)
                      .arg(i % 7 == 3)
                      .arg(QString(100, QChar('a' + i % 26)))
                      .toLatin1();
    }
    starts.push_back(before.size());
    std::vector<QByteArrayView> pieces;
    QByteArray after;
    int moved = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArrayView record = QByteArrayView(before).sliced(starts[i], starts[i + 1] - starts[i]);
        if (i % 7 == 3) {
            ++moved;
            continue;
        }
        if (!pieces.empty() && pieces.back().end() == record.begin())
            pieces.back() = QByteArrayView(pieces.back().begin(), record.end()); // as the writer joins them
        else
            pieces.push_back(record);
        after.append(record);
    }
    // With only records left out, each place is one record gone, with no more than the line after it.
    const std::vector<history::Hunk> gaps = history::Diff(before, pieces);
    QCOMPARE(applied(before, gaps), after);
    QCOMPARE(int(gaps.size()), moved);
    for (const history::Hunk &h : gaps)
        QVERIFY2(h.before.count("^!**)&#&-") <= 2 && h.after.count('\n') <= 1, h.before.constData());
    const QByteArray added = "^!**)&#&-,3000,0,0,2024/01/01\r\n0\r\nnew\r\n";
    pieces.push_back(added);
    after.append(added);
    const std::vector<history::Hunk> hunks = history::Diff(before, pieces);
    QCOMPARE(applied(before, hunks), after);
    QVERIFY(int(hunks.size()) == moved + 1 || int(hunks.size()) == moved); // the last may touch the one added
    qsizetype kept = 0;
    for (const history::Hunk &h : hunks)
        kept += h.before.size() + h.after.size();
    QVERIFY2(kept <= (before.size() - after.size() + added.size()) * 2, qPrintable(QString::number(kept)));
}

// Steps too large to keep together: the oldest go, the history stays within its bytes, and the newest are
// still undone byte for byte.
void TestHistory::largeStepsKeptWithinTheHistorysBytes()
{
    const QString path = folder->path("Data1");
    history::Reset();
    const auto reset = qScopeGuard([] { history::Reset(); });
    history::Watch({path});
    QRandomGenerator random(7);
    QList<QByteArray> contents;
    for (int i = 0; i < 8; ++i) { // bytes that do not compress: each step holds about what it replaced
        QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        contents << bytes;
        os::SaveBytes(path, bytes);
    }
    QVERIFY2(history::HeldBytes() <= history::maxHeldBytes, qPrintable(QString::number(history::HeldBytes())));
    const int kept = history::StepsKept();
    QVERIFY2(kept >= 2 && kept < 8, qPrintable(QString::number(kept)));
    for (int k = 1; k <= kept; ++k) {
        QCOMPARE(history::Undo().result, history::Outcome::Done);
        QVERIFY(folder->read("Data1") == contents[7 - k]);
    }
    QCOMPARE(history::Undo().result, history::Outcome::Nothing);
}

QTEST_MAIN(TestHistory)
#include "tst_History.moc"
