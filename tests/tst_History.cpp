#include "Fixture.h"

#include "Backup.h"
#include "DataFile.h"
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

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

const QStringList kanri{"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "15", "[No]", "16", "[Youken_No]", "4"};
const QStringList data = fourRequirements;

// The three files as they stand; a missing one reads as "(none)".
QStringList files(const Folder &folder)
{
    QStringList r;
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        r << (QFileInfo::exists(folder.path(name)) ? QString::fromLatin1(folder.read(name).toBase64()) : "(none)");
    return r;
}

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

// A restore marker as Velm writes it: the backup's name, then each file's SHA-256 ("-" for one it empties).
QByteArray restoreMarker(const QByteArray &name, const std::vector<std::optional<QByteArray>> &files)
{
    QByteArray text = name + '\n';
    const char *names[] = {"Kanri1", "Data1", "Delete1"};
    for (std::size_t i = 0; i < files.size(); ++i)
        text += QByteArray(names[i]) + ' ' +
                (files[i] ? QCryptographicHash::hash(*files[i], QCryptographicHash::Sha256).toHex() : "-") + '\n';
    return text;
}

// The restore list's lines with the time each backup was made taken out, and that time checked to be its folder's.
QStringList restoreChoices(const Folder &folder)
{
    QStringList lines;
    static const QRegularExpression made("^(\\S+)  (\\S+ )?(\\d\\d:\\d\\d) 作成");
    for (const QString &line : folder.boxes.choices) {
        const QRegularExpressionMatch m = made.match(line);
        if (!m.hasMatch())
            return {"(no time): " + line};
        const QDateTime time = QFileInfo(folder.path("Velm-backup/" + m.captured(1))).lastModified();
        if (m.captured(3) != time.toString("HH:mm"))
            return {"(another time): " + line};
        const qsizetype from = m.capturedStart(2) >= 0 ? m.capturedStart(2) : m.capturedStart(3);
        lines << QString(line).replace(from, m.capturedEnd(3) - from, "(time)");
    }
    return lines;
}

void checkItems(const QList<int> &rows)
{
    Main_Form->kanri_CB->ClearChecks();
    for (int r : rows)
        clickRow(Main_Form->kanri_CB, r, Qt::LeftButton, On::Box);
}

void store(const QString &title, Qt::MouseButton button = Qt::LeftButton)
{
    Input_Form->youken_in->setText(title);
    Input_Form->Memo1->setPlainText("detail");
    click(Input_Form->add_rep_btn, button);
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void diffKeepsOnlyWhatChanged_data();
    void diffKeepsOnlyWhatChanged();
    void everyStepUndoneAndRedone_data();
    void everyStepUndoneAndRedone();
    void fontStepsTakeTheSizeBack();
    void largeStepsUndoneByteForByte();
    void diffOfRecordsMovedFromAllOver();
    void largeStepsKeptWithinTheHistorysBytes();
    void stepWritingAFileTwice();
    void heldBytesOnlyWhileTheFileIsUntouched();
    void refusedOverAnotherWritersChange();
    void placesFoundAgainWhereTheFileMoved_data();
    void placesFoundAgainWhereTheFileMoved();
    void theNextStepBuildsOnWhatTheUndoLeft();
    void stepsUndoneWhileBrowsingTheArchive();
    void restoreOfABackupWithoutTheArchiveIsTakenBack();
    void undoAfterAListingShowsNothingUnchosen();
    void backupThatCannotBeMadeStopsNothing();
    void numbersAreNeverHandedOutTwice();
    void keysInTextFieldsKeepTheirMeaning();
    void menuGreysWhatHasNothingToDo();
    void dailyBackupLinksEqualCopies();
    void backupsAreKeptBounded();
    void restoreBringsBackABackup();
    void restoreListCountsEveryLineEnd();
    void restoreCutShortIsFinishedAtStart();
#ifdef Q_OS_UNIX
    void backupNeverFollowsALink_data();
    void backupNeverFollowsALink();
    void backupsArePrivate();
    void restoreMarkerNotVelmsIsNotApplied_data();
    void restoreMarkerNotVelmsIsNotApplied();
#endif

private:
    Folder *folder = nullptr;
    Startup *start = nullptr;
    void startWith(const QStringList &data1 = data);
};

void TestHistory::init()
{
    folder = new Folder;
    os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
}

void TestHistory::cleanup()
{
    delete start;
    start = nullptr;
    delete folder;
    folder = nullptr;
    os::SetNowForTests(std::nullopt);
}

void TestHistory::startWith(const QStringList &data1)
{
    folder->write("Kanri1", kanri);
    folder->write("Data1", data1);
    delete start;
    start = new Startup(*folder, false);
    click(Main_Form->Or_Select_btn);
}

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
    const auto choose = [](int pixels) {
        ui::FontDialog::SetHookForTests([pixels](const QFont &) {
            QFont font("IPAGothic");
            font.setPixelSize(pixels);
            return std::optional<QFont>(font);
        });
        fromMenu(Main_Form->pop_Font);
        ui::FontDialog::SetHookForTests({});
    };
    const auto shown = [] {
        return QList<int>{Main_Form->kanri_CB->font().pixelSize(), Select_Form->Select_CB->font().pixelSize(),
                          Alog->Msg_LB->font().pixelSize()};
    };
    choose(14);
    choose(16);
    QCOMPARE(shown(), (QList<int>{16, 16, 16}));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(Font_size, 14);
    QCOMPARE(shown(), (QList<int>{14, 14, 14}));
    choose(11);
    QVERIFY(folder->read("Kanri1").endsWith("[Font]\r\nIPAGothic\r\n"));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(shown(), (QList<int>{14, 14, 14}));
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(Font_size, 0);
    QCOMPARE(shown(), (QList<int>{11, 11, 11}));
    choose(18);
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

// A step that writes one file twice is undone and redone whole: each change is turned from what the other left.
void TestHistory::stepWritingAFileTwice()
{
    const QString path = folder->path("Data1");
    writeFile(path, "one\r\ntwo\r\nthree\r\n");
    history::Reset();
    const auto reset = qScopeGuard([] { history::Reset(); });
    history::Watch({path});
    {
        history::Step step("twice");
        os::SaveBytes(path, "one\r\nTWO\r\nthree\r\n");
        os::SaveBytes(path, "one\r\nTWO\r\nthree\r\nfour\r\n");
    }
    QCOMPARE(history::Undo().result, history::Outcome::Done);
    QCOMPARE(folder->read("Data1"), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(history::Redo().result, history::Outcome::Done);
    QCOMPARE(folder->read("Data1"), QByteArray("one\r\nTWO\r\nthree\r\nfour\r\n"));
}

// A writer hands the history the bytes it holds only while the file is untouched since it took them: a change by
// another writer in between is part of what the step replaced, and its undo gives that writer's bytes back.
void TestHistory::heldBytesOnlyWhileTheFileIsUntouched()
{
    startWith();
    records::DataFile file(folder->path("Data1"), records::wholeSeparatorLength);
    const QByteArray &form = file.formToWrite();
    const qsizetype at = form.indexOf(",4,0,0");
    records::Pieces pieces;
    pieces.copy(QByteArrayView(form).first(at));
    pieces.add(",4,1,0");
    pieces.copy(QByteArrayView(form).sliced(at + 6));
    QByteArray theirs = folder->read("Data1");
    theirs.replace("one", "ONE"); // the same size
    writeFile(folder->path("Data1"), theirs);
    file.replace(std::move(pieces));
    QVERIFY(folder->read("Data1").contains(",4,1,0"));
    QCOMPARE(history::Undo().result, history::Outcome::Done);
    QCOMPARE(folder->read("Data1"), theirs);
}

void TestHistory::refusedOverAnotherWritersChange()
{
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // requirement 1 done
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box); // requirement 4 done
    // Another writer puts requirement 4's mark back by hand: the undo of the tick of 4 is refused, nothing written.
    QByteArray theirs = folder->read("Data1");
    theirs.replace(H.toLatin1() + ",4,1,0", H.toLatin1() + ",4,0,0");
    writeFile(folder->path("Data1"), theirs);
    fromMenu(Main_Form->pop_undo);
    QVERIFY2(logLines().value(0).startsWith("元に戻せません: 完了にする-4件目"), qPrintable(logLines().value(0)));
    QCOMPARE(folder->read("Data1"), theirs);
    // A change elsewhere in the file leaves the places of a step as they were: that undo is made.
    writeFile(folder->path("Data1"),
              cp932({H + ",1,1,0,2024/01/01", "0,10", "one", "d1", H + ",2,1,0,2024/01/01", "0,12", "two",
                     H + ",3,0,1,2024/01/01", "0", "three", H + ",4,1,0,2024/01/01", "0,10,15", "FOUR"}));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 完了にする-4件目"));
    QVERIFY(folder->read("Data1").endsWith(cp932({H + ",4,0,0,2024/01/01", "0,10,15", "FOUR"})));
}

// Another writer's text added or removed elsewhere in the file (a sync tool appending a record, an editor taking
// one out) moves a step's places: the undo and the redo find them again by the unchanged bytes around them. A
// step is refused when its own place changed, or when its bytes with those around them stand twice where the
// file moved.
void TestHistory::placesFoundAgainWhereTheFileMoved_data()
{
    QTest::addColumn<std::function<QByteArray(QByteArray)>>("theirs");
    QTest::addColumn<bool>("undone");
    const QByteArray synced = cp932({H + ",9,0,0,2024/02/01", "0", "synced"});
    QTest::newRow("record appended at the end") << std::function([=](QByteArray b) { return b + synced; }) << true;
    QTest::newRow("record added at the start") << std::function([=](QByteArray b) { return synced + b; }) << true;
    QTest::newRow("record taken out before the place")
        << std::function([](QByteArray b) { return b.replace(cp932({H + ",2,1,0,2024/01/01", "0,12", "two"}), ""); })
        << true;
    QTest::newRow("the place itself changed") << std::function([=](QByteArray b) {
        return b.replace(H.toLatin1() + ",4,1,0", H.toLatin1() + ",4,0,1") + synced;
    }) << false;
    QTest::newRow("its bytes with those around them twice")
        << std::function([](QByteArray b) { return b.right(b.size() - b.indexOf(H.toLatin1() + ",4,") + 40) + b; })
        << false;
}

void TestHistory::placesFoundAgainWhereTheFileMoved()
{
    QFETCH(std::function<QByteArray(QByteArray)>, theirs);
    QFETCH(bool, undone);
    startWith();
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box); // requirement 4 done
    const QByteArray changed = theirs(folder->read("Data1"));
    writeFile(folder->path("Data1"), changed);
    fromMenu(Main_Form->pop_undo);
    if (!undone) {
        QVERIFY2(logLines().value(0).startsWith("元に戻せません: 完了にする-4件目"), qPrintable(logLines().value(0)));
        QCOMPARE(folder->read("Data1"), changed);
        return;
    }
    QCOMPARE(logLines().value(0), QString("元に戻しました: 完了にする-4件目"));
    QCOMPARE(folder->read("Data1"), QByteArray(changed).replace(H.toLatin1() + ",4,1,0", H.toLatin1() + ",4,0,0"));
    // The file moves again before the redo.
    const QByteArray more = folder->read("Data1") + cp932({H + ",10,0,0,2024/02/02", "0", "synced again"});
    writeFile(folder->path("Data1"), more);
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(logLines().value(0), QString("やり直しました: 完了にする-4件目"));
    QCOMPARE(folder->read("Data1"), QByteArray(more).replace(H.toLatin1() + ",4,0,0", H.toLatin1() + ",4,1,0"));
}

// What an undo leaves in the data file is what the next step builds on, unless another writer changed the file
// since: then the next step builds on theirs.
void TestHistory::theNextStepBuildsOnWhatTheUndoLeft()
{
    startWith();
    const QByteArray start = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // requirement 1 done
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(folder->read("Data1"), start);
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box); // requirement 4 done
    QByteArray fourDone = start;
    fourDone.replace(H.toLatin1() + ",4,0,0", H.toLatin1() + ",4,1,0");
    QCOMPARE(folder->read("Data1"), fourDone);
    fromMenu(Main_Form->pop_undo);
    QByteArray theirs = start;
    theirs.replace("one", "ONE"); // the same size, at once
    writeFile(folder->path("Data1"), theirs);
    clickRow(Select_Form->Select_CB, 3, Qt::LeftButton, On::Box);
    QByteArray theirsFourDone = theirs;
    theirsFourDone.replace(H.toLatin1() + ",4,0,0", H.toLatin1() + ",4,1,0");
    QCOMPARE(folder->read("Data1"), theirsFourDone);
}

// While the archive is browsed, a re-tag in it is undone like any step, and so are the steps before browsing.
void TestHistory::stepsUndoneWhileBrowsingTheArchive()
{
    startWith();
    const QStringList start = files(*folder);
    fromMenu(Main_Form->pop_del_check);
    const QStringList archived = files(*folder);
    fromMenu(Main_Form->pop_del_show);
    click(Main_Form->Or_Select_btn);
    QCOMPARE(rows(Select_Form->Select_CB, true), QStringList{"[x] two"});
    click(Select_Form->only_cb);
    checkItems({2});
    clickRow(Select_Form->Select_CB, 0);
    QVERIFY(folder->read("Delete1").contains("0,15\r\ntwo"));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 要件番号:2 管理項目変更"));
    QCOMPARE(files(*folder), archived);
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 削除(分離)完了 1件"));
    QCOMPARE(files(*folder), start);
    QCOMPARE(rows(Select_Form->Select_CB), QStringList{}); // the archive's listing, made again over the file gone
}

// A backup made before the first archiving holds no Delete1: its restore empties the archive, and an undo of the
// restore brings every file back byte for byte.
void TestHistory::restoreOfABackupWithoutTheArchiveIsTakenBack()
{
    startWith();
    fromMenu(Main_Form->pop_del_check); // the day's backup: the files before it, no Delete1
    const QStringList archived = files(*folder);
    QVERIFY(QFileInfo::exists(folder->path("Delete1")));
    folder->boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(folder->read("Delete1"), QByteArray());
    QCOMPARE(folder->read("Data1"), cp932(data));
    fromMenu(Main_Form->pop_undo);
    QVERIFY(logLines().value(0).startsWith("元に戻しました: バックアップから復元"));
    QCOMPARE(files(*folder), archived);
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(folder->read("Delete1"), QByteArray());
}

// An undo shows the requirement it changed again only while it is still the chosen one: after a listing (the
// right click that opens the menu lists too) nothing is chosen, and fields showing a requirement would take a
// later store for a new one.
void TestHistory::undoAfterAListingShowsNothingUnchosen()
{
    startWith();
    clickRow(Select_Form->Select_CB, 0);
    store("ONE", Qt::RightButton);
    click(Main_Form->Or_Select_btn);
    QCOMPARE(Rep_No, 0);
    const QString title = Input_Form->youken_in->text();
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 要件を変更-1件目"));
    QCOMPARE(Input_Form->youken_in->text(), title);
    // Chosen again, it shows as the file now holds it.
    clickRow(Select_Form->Select_CB, 0);
    QCOMPARE(Input_Form->youken_in->text(), QString("one"));
}

void TestHistory::backupThatCannotBeMadeStopsNothing()
{
    writeFile(folder->path("Velm-backup"), "a file where the folder would be");
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01"})));
    QVERIFY2(logLines().value(0).startsWith("バックアップを作れませんでした"), qPrintable(logLines().value(0)));
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().filter("バックアップを作れませんでした").size(), 1); // once a day
    QCOMPARE(folder->read("Velm-backup"), QByteArray("a file where the folder would be"));
}

void TestHistory::numbersAreNeverHandedOutTwice()
{
    // The counter stands before the items here, so that its growth moves the places of the item steps.
    const QStringList counterFirst{"[Youken_No]", "4",  "[Kanri]", "A",  "B",    "C",
                                   "[Kanri_No]",  "10", "12",      "15", "[No]", "16"};
    startWith();
    folder->write("Kanri1", counterFirst);
    clickRow(Main_Form->kanri_CB, 0);
    Main_Form->kanri_in->setText("Alpha");
    click(Main_Form->kanri_btn, Qt::RightButton);
    // Stores up to number 10: the counter grows by a digit after the rename.
    for (int i = 5; i <= 10; ++i)
        store(QString("r%1").arg(i));
    for (int i = 5; i <= 10; ++i)
        fromMenu(Main_Form->pop_undo);
    QCOMPARE(folder->read("Data1"), cp932(data));
    QVERIFY(folder->read("Kanri1").startsWith("[Youken_No]\r\n10\r\n")); // the counter is not taken back
    store("again");
    QCOMPARE(logLines().value(0), QString("要件を登録:11件目"));
    fromMenu(Main_Form->pop_undo);
    // The rename is still undone in its place, the counter grown before it.
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(logLines().value(0), QString("元に戻しました: 管理項目を変更:Alpha"));
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C"}));
    QByteArray expected = cp932(counterFirst);
    expected.replace("[Youken_No]\r\n4\r\n", "[Youken_No]\r\n11\r\n");
    QCOMPARE(folder->read("Kanri1"), expected);
    QCOMPARE(folder->read("Data1"), cp932(data));
    fromMenu(Main_Form->pop_redo);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"Alpha", "B", "C"}));
}

void TestHistory::keysInTextFieldsKeepTheirMeaning()
{
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    const QByteArray ticked = folder->read("Data1");
    Input_Form->activateWindow();
    Input_Form->youken_in->setFocus();
    Input_Form->youken_in->clear();
    QTest::keyClicks(Input_Form->youken_in, "ab");
    QTest::keyClick(Input_Form->youken_in, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Input_Form->youken_in->text(), QString()); // the field's own undo
    QCOMPARE(folder->read("Data1"), ticked);            // the files are untouched
    QTest::keyClick(Input_Form->youken_in, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Input_Form->youken_in->text(), QString("ab"));
    Input_Form->Memo1->setFocus();
    QTest::keyClick(Input_Form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(folder->read("Data1"), ticked);
    // The menu still takes the tick back from there.
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(folder->read("Data1"), cp932(data));
}

void TestHistory::menuGreysWhatHasNothingToDo()
{
    startWith();
    auto enabled = [] {
        click(Main_Form->kanri_CB->viewport(), Qt::RightButton);
        const QString state = QString("%1%2")
                                  .arg(Main_Form->pop_undo->action()->isEnabled())
                                  .arg(Main_Form->pop_redo->action()->isEnabled());
        qobject_cast<QMenu *>(Main_Form->pop_undo->parent())->hide();
        return state;
    };
    QCOMPARE(enabled(), QString("00"));
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(enabled(), QString("10"));
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(enabled(), QString("01"));
    // The commands stand at the end of the menu, in this order.
    const QList<QAction *> actions = Main_Form->PopupMenu1->actions();
    QStringList last;
    for (qsizetype i = 4; i < std::min<qsizetype>(actions.size(), 8); ++i)
        last << actions[i]->text();
    QCOMPARE(last, (QStringList{"検索...", "元に戻す", "やり直し", "バックアップから復元..."}));
    QTest::keyClick(Main_Form, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(Main_Form, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(logLines().value(0), QString("やり直す操作がありません"));
}

void TestHistory::dailyBackupLinksEqualCopies()
{
    folder->write("Delete1", {H + ",9,1,0,2024/01/01", "0", "old"});
    startWith();
    const QString backups = folder->path("Velm-backup");
    QVERIFY(!QFileInfo::exists(backups)); // a start and a listing change nothing
    const QByteArray dataBefore = folder->read("Data1");
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QCOMPARE(logLines().value(0), "バックアップしました: " + QDir::toNativeSeparators(backups + "/2026-12-15"));
    QCOMPARE(readFile(backups + "/2026-12-15/Data1"), dataBefore); // the files before the day's first change
    QCOMPARE(readFile(backups + "/2026-12-15/Kanri1"), cp932(kanri));
    clickRow(Select_Form->Select_CB, 1, Qt::LeftButton, On::Box);
    QCOMPARE(readFile(backups + "/2026-12-15/Data1"), dataBefore); // once a day
    QCOMPARE(QDir(folder->path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"Data1", "Delete1", "Kanri1", "Velm-backup"}));

    // The next day: Delete1 unchanged is the same file as the day before's copy, never the live file.
    os::SetNowForTests(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    clickRow(Select_Form->Select_CB, 2, Qt::LeftButton, On::Box);
    QCOMPARE(QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"2026-12-15", "2026-12-16"}));
#ifdef Q_OS_UNIX
    auto inode = [](const QString &path) {
        struct stat st{};
        ::stat(QFile::encodeName(path).constData(), &st);
        return std::pair(st.st_ino, st.st_nlink);
    };
    QCOMPARE(inode(backups + "/2026-12-16/Delete1").first, inode(backups + "/2026-12-15/Delete1").first);
    QVERIFY(inode(backups + "/2026-12-16/Data1").first != inode(backups + "/2026-12-15/Data1").first);
    QCOMPARE(inode(folder->path("Delete1")).second, nlink_t(1));
#endif
    QCOMPARE(readFile(backups + "/2026-12-16/Delete1"), folder->read("Delete1"));
}

void TestHistory::backupsAreKeptBounded()
{
    const QString base = folder->path("Velm-backup/");
    QStringList days;
    for (QDate d(2025, 6, 3); d <= QDate(2026, 12, 14); d = d.addDays(9))
        days << d.toString(Qt::ISODate);
    days << "2026-12-14-2";
    for (const QString &d : days) {
        QVERIFY(QDir().mkpath(base + d));
        writeFile(base + d + "/Data1", "x");
    }
    QDir().mkpath(base + "2026-01-01");
    writeFile(base + "2026-01-01/mine.txt", "a user's own file"); // what is not Velm's stays
    backup::Prune(folder->path(""), QDate(2026, 12, 15));
    QStringList left = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The last 10 days, and the last of each of the 12 months before December 2026.
    QStringList expected;
    for (qsizetype i = days.size() - 11; i < days.size(); ++i)
        expected << days[i];
    for (int m = 1; m <= 12; ++m) {
        const QDate first = QDate(2026, 12, 1).addMonths(-m);
        QString last;
        for (const QString &d : days)
            if (QDate::fromString(d.left(10), Qt::ISODate).year() == first.year() &&
                QDate::fromString(d.left(10), Qt::ISODate).month() == first.month())
                last = d;
        if (!last.isEmpty() && !expected.contains(last))
            expected << last;
    }
    expected << "2026-01-01";
    std::sort(expected.begin(), expected.end());
    QCOMPARE(left, expected);
}

void TestHistory::restoreBringsBackABackup()
{
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box); // the day's backup holds the files before it
    const QStringList before = {QString::fromLatin1(cp932(kanri).toBase64()),
                                QString::fromLatin1(cp932(data).toBase64()), "(none)"};
    Main_Form->kanri_in->setText("D");
    click(Main_Form->kanri_btn);
    const QStringList changed = files(*folder);

    folder->boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(restoreChoices(*folder),
             (QStringList{"2026-12-15  (time) 作成  管理項目 3件  要件 4件 (完了 1件)  削除分 0件"}));
    QCOMPARE(files(*folder), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C"}));
    QVERIFY(logLines().value(0).startsWith("バックアップ 2026-12-15 から復元しました"));
    click(Main_Form->Or_Select_btn); // item A is checked, by the row chosen with the tick
    QCOMPARE(rows(Select_Form->Select_CB, true), (QStringList{"one", "four"}));
    // The files as they were are a backup of their own, listed first: a restore can itself be taken back.
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(
        restoreChoices(*folder),
        (QStringList{"2026-12-15-2  (time) 作成  (復元する前のファイル)  管理項目 4件  要件 4件 (完了 2件)  削除分 0件",
                     "2026-12-15  (time) 作成  管理項目 3件  要件 4件 (完了 1件)  削除分 0件"}));
    QCOMPARE(files(*folder), changed);
    // And a restore is a step like any other.
    fromMenu(Main_Form->pop_undo);
    QCOMPARE(files(*folder), before);
    // Cancel changes nothing.
    folder->boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(files(*folder), before);
}

// The restore list counts the requirements of a backup's data file by the records' walker, whatever its line
// ends (CR alone too), with those done and those of the archive.
void TestHistory::restoreListCountsEveryLineEnd()
{
    const QString base = folder->path("Velm-backup/2026-12-01/");
    QDir().mkpath(base);
    writeFile(base + "Kanri1", cp932(kanri));
    QByteArray crOnly = cp932({H + ",1,1,0,2024/01/01", "0,10", "one", H + ",2,0,0,2024/01/01", "0", "two"});
    crOnly.replace("\r\n", "\r");
    writeFile(base + "Data1", crOnly);
    QByteArray lfOnly = cp932({H + ",3,1,0,2024/01/01", "0", "three", H + ",4,1,0,2024/01/01", "0", "four",
                               H + ",5,1,0,2024/01/01", "0", "five"});
    lfOnly.replace("\r\n", "\n");
    writeFile(base + "Delete1", lfOnly);
    startWith();
    folder->boxes.chooseAnswer = std::nullopt;
    fromMenu(Main_Form->pop_restore);
    QCOMPARE(restoreChoices(*folder),
             (QStringList{"2026-12-01  (time) 作成  管理項目 3件  要件 2件 (完了 1件)  削除分 3件"}));
}

void TestHistory::restoreCutShortIsFinishedAtStart()
{
    folder->write("Kanri1", kanri);
    folder->write("Data1", data);
    const QString base = folder->path("Velm-backup/");
    QDir().mkpath(base + "2026-12-01");
    writeFile(base + "2026-12-01/Kanri1", cp932({"[Kanri]", "Old", "[Kanri_No]", "10"}));
    writeFile(base + "2026-12-01/Data1", cp932({H + ",1,0,0,2024/01/01", "0", "old"}));
    // A crash after the marker was written and the settings file replaced, before the data file was. The
    // marker names the backup and the digest of each file it puts in place.
    writeFile(base + "restore-to", restoreMarker("2026-12-01", {readFile(base + "2026-12-01/Kanri1"),
                                                                readFile(base + "2026-12-01/Data1"), std::nullopt}));
    writeFile(folder->path("Kanri1"), readFile(base + "2026-12-01/Kanri1"));
    start = new Startup(*folder, false);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/01/01", "0", "old"}));
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"Old"});
    QVERIFY(!QFileInfo::exists(base + "restore-to"));
    QTRY_COMPARE(folder->boxes.messages.value(0),
                 QString("前回中断したバックアップ 2026-12-01 からの復元を終えました"));
}

#ifdef Q_OS_UNIX
namespace {

bool giveToNobody(const QString &path) { return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

mode_t modeOf(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// What another account may put in the way of the backups (where it may write into the folder of the files):
// Velm's backup work follows no link and touches no folder but its own, and the change goes on.
void TestHistory::backupNeverFollowsALink_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("backedUp"); // the day's backup is made all the same
    QTest::newRow("the backup folder is a link") << "root link" << false;
    QTest::newRow("the backup folder is another account's, open to all") << "root of nobody" << false;
    QTest::newRow("a link where the day's backup is made") << "part link" << true;
    QTest::newRow("a link named as an old day") << "old day link" << true;
}

void TestHistory::backupNeverFollowsALink()
{
    QFETCH(QString, planted);
    QFETCH(bool, backedUp);
    if (planted == "root of nobody" && ::geteuid() != 0)
        QSKIP("only root may give a folder to another account");
    const QString base = folder->path("Velm-backup"), victim = folder->path("victim");
    QVERIFY(QDir().mkdir(victim));
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        writeFile(victim + "/" + name, "private " + name.toUtf8());
    if (planted == "root link") {
        QVERIFY(QFile::link(victim, base));
    } else if (planted == "root of nobody") {
        QVERIFY(QDir().mkdir(base));
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0777), 0);
        QVERIFY(giveToNobody(base));
    } else if (planted == "part link") {
        QVERIFY(QDir().mkdir(base));
        QVERIFY(QFile::link(victim, base + "/.2026-12-15.part"));
    } else {
        QVERIFY(QDir().mkdir(base));
        QVERIFY(QFile::link(victim, base + "/2000-01-01"));
        for (int day = 1; day <= 10; ++day) {
            const QString name = base + QStringLiteral("/2026-11-%1").arg(day, 2, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkdir(name));
            writeFile(name + "/Data1", "x");
        }
    }
    startWith();
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    QVERIFY(folder->read("Data1").startsWith(cp932({H + ",1,1,0,2024/01/01"}))); // the change goes on
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        QCOMPARE(readFile(victim + "/" + name), "private " + name.toUtf8());
    QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    if (backedUp) {
        QCOMPARE(readFile(base + "/2026-12-15/Data1"), cp932(data));
        QVERIFY(!QFileInfo::exists(base + "/.2026-12-15.part"));
    } else {
        QVERIFY2(logLines().contains("バックアップを作れませんでした (変更はそのまま保存します): フォルダ " +
                                     QDir::toNativeSeparators(base) + " は使いません (" +
                                     (planted == "root link" ? "シンボリックリンクです)"
                                                             : "ほかのユーザー (uid 65534) のフォルダです)")),
                 qPrintable(logLines().join('\n')));
    }
}

// The backups hold the user's files: only the user may enter them, and each copy keeps its file's mode.
void TestHistory::backupsArePrivate()
{
    folder->write("Delete1", {H + ",9,1,0,2024/01/01", "0", "old"});
    startWith();
    QCOMPARE(::chmod(QFile::encodeName(folder->path("Data1")).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder->path("Delete1")).constData(), 0640), 0);
    clickRow(Select_Form->Select_CB, 0, Qt::LeftButton, On::Box);
    const QString base = folder->path("Velm-backup");
    QCOMPARE(modeOf(base), mode_t(0700));
    QCOMPARE(modeOf(base + "/2026-12-15"), mode_t(0700));
    QCOMPARE(modeOf(base + "/2026-12-15/Data1"), mode_t(0600));
    QCOMPARE(modeOf(base + "/2026-12-15/Delete1"), mode_t(0640));
    QCOMPARE(modeOf(base + "/2026-12-15/Kanri1"), modeOf(folder->path("Kanri1")));
}

// A restore marker is honoured only when Velm wrote it, for a backup as it stands: anything else is ignored with
// a log line, the files stay as they are, and the start goes on completely.
void TestHistory::restoreMarkerNotVelmsIsNotApplied_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("markerStays"); // not Velm's: left where it is
    QTest::newRow("a backup dated after today") << "future" << false;
    QTest::newRow("a marker without digests") << "name only" << false;
    QTest::newRow("a backup file that is a link to a private file") << "linked file" << false;
    QTest::newRow("a marker that is a folder") << "folder" << true;
    QTest::newRow("a marker of 50 MB") << "huge" << true;
    QTest::newRow("a marker of another account") << "nobody" << true;
}

void TestHistory::restoreMarkerNotVelmsIsNotApplied()
{
    QFETCH(QString, planted);
    QFETCH(bool, markerStays);
    if (planted == "nobody" && ::geteuid() != 0)
        QSKIP("only root may give a file to another account");
    const QString base = folder->path("Velm-backup/"), marker = base + "restore-to";
    const QString name = planted == "future" ? "2099-01-01" : "2026-12-01";
    QVERIFY(QDir().mkpath(base + name));
    const QByteArray plantedKanri = cp932({"[Kanri]", "Planted", "[Kanri_No]", "10"});
    const QByteArray plantedData = cp932({H + ",1,0,0,2024/01/01", "0", "planted"});
    writeFile(base + name + "/Kanri1", plantedKanri);
    writeFile(folder->path("private"), plantedData);
    if (planted == "linked file")
        QVERIFY(QFile::link(folder->path("private"), base + name + "/Data1"));
    else
        writeFile(base + name + "/Data1", plantedData);
    const QByteArray valid = restoreMarker(name.toUtf8(), {plantedKanri, plantedData, std::nullopt});
    if (planted == "name only")
        writeFile(marker, name.toUtf8());
    else if (planted == "folder")
        QVERIFY(QDir().mkdir(marker));
    else if (planted == "huge") {
        writeFile(marker, valid);
        QVERIFY(QFile::resize(marker, 50 << 20));
    } else
        writeFile(marker, valid);
    if (planted == "nobody")
        QVERIFY(giveToNobody(marker));

    startWith();
    QCOMPARE(folder->read("Data1"), cp932(data));
    QCOMPARE(folder->read("Kanri1"), cp932(kanri));
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"A", "B", "C"})); // the start went on completely
    QCOMPARE(rows(Select_Form->Select_CB).size(), 4);
    QVERIFY2(logLines().filter("restore-to").size() == 1, qPrintable(logLines().join('\n')));
    QCOMPARE(QFileInfo::exists(marker), markerStays);
    QVERIFY(folder->boxes.messages.isEmpty());
    // Nor is a backup of a day to come offered for a restore.
    if (planted == "future") {
        fromMenu(Main_Form->pop_restore);
        QVERIFY(folder->boxes.messages.value(0).startsWith("バックアップはまだありません。\nファイルを変更した日には"));
    }
}
#endif

QTEST_MAIN(TestHistory)
#include "tst_History.moc"
