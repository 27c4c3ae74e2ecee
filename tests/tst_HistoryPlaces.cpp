// Undo and redo beside other writers and later steps: places found again, refusals, the keys and the menu.
#include "HistoryFixture.h"

#include "DataFile.h"
#include "History.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace fixture;

class TestHistoryPlaces : public QObject, private HistoryTest {
    Q_OBJECT
private slots:
    void init() { begin(false, QDateTime(QDate(2026, 12, 15), QTime(9, 0))); }
    void cleanup() { end(); }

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
};

// A step that writes one file twice is undone and redone whole: each change is turned from what the other left.
void TestHistoryPlaces::stepWritingAFileTwice()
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
void TestHistoryPlaces::heldBytesOnlyWhileTheFileIsUntouched()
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

void TestHistoryPlaces::refusedOverAnotherWritersChange()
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
void TestHistoryPlaces::placesFoundAgainWhereTheFileMoved_data()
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

void TestHistoryPlaces::placesFoundAgainWhereTheFileMoved()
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
void TestHistoryPlaces::theNextStepBuildsOnWhatTheUndoLeft()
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
void TestHistoryPlaces::stepsUndoneWhileBrowsingTheArchive()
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
void TestHistoryPlaces::restoreOfABackupWithoutTheArchiveIsTakenBack()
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
void TestHistoryPlaces::undoAfterAListingShowsNothingUnchosen()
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

void TestHistoryPlaces::backupThatCannotBeMadeStopsNothing()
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

void TestHistoryPlaces::numbersAreNeverHandedOutTwice()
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

void TestHistoryPlaces::keysInTextFieldsKeepTheirMeaning()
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

void TestHistoryPlaces::menuGreysWhatHasNothingToDo()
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

QTEST_MAIN(TestHistoryPlaces)
#include "tst_HistoryPlaces.moc"
