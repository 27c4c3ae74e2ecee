// The settings file beside other writers: item commands over sections changed or gone, and the list read again.
#include "Fixture.h"

#include "SettingsWatch.h"
#include "UInput.h"
#include "UMain.h"

#include "os/Clock.h"
#include "ui/Button.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixture;

class TestUMainOtherWriters : public QObject {
    Q_OBJECT
private slots:
    void firstStartSaysNothingOfAMissingSettingsFile();
    void firstItemOfAFirstStartMakesNoEmptyBackup();

    void itemCommandOnSectionsAnotherWriterChanged_data();
    void itemCommandOnSectionsAnotherWriterChanged();
    void outsideChangeReloadsTheList();
    void noTwoItemsShareANumber();
    void settingsFileGoneForAMomentKeepsTheMarks();
    void itemCommandOnAGoneSettingsFile_data();
    void itemCommandOnAGoneSettingsFile();
};

namespace {

const QString reloaded =
    "管理項目が他のプログラムで変更されていたため読み直しました。表示された一覧でもう一度操作してください";

// A file replaced the way careful writers save: a new file renamed over the old one.
void replaceFile(const Folder &folder, const QString &name, const QStringList &lines)
{
    writeFile(folder.path(name + ".new"), cp932(lines));
    std::error_code failed; // a rename over the old file, on Windows too
    std::filesystem::rename(QFile::encodeName(folder.path(name + ".new")).toStdString(),
                            QFile::encodeName(folder.path(name)).toStdString(), failed);
    QVERIFY2(!failed, failed.message().c_str());
}

} // namespace

void TestUMainOtherWriters::itemCommandOnSectionsAnotherWriterChanged_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after"); // once the command is given again on the list read anew

    QTest::newRow("add") << "add" << QStringList{"[Kanri]", "A",  "B",  "C",  "beta", "alpha", "[Kanri_No]",  "10",
                                                 "11",      "12", "13", "14", "[No]", "15",    "[Youken_No]", "5"};
    QTest::newRow("rename") << "rename" << QStringList{"[Kanri]", "A",  "alpha", "C",    "beta", "[Kanri_No]",  "10",
                                                       "11",      "12", "13",    "[No]", "14",   "[Youken_No]", "5"};
    QTest::newRow("delete") << "delete" << QStringList{"[Kanri]", "A",  "C",    "beta", "[Kanri_No]",  "10",
                                                       "12",      "13", "[No]", "14",   "[Youken_No]", "5"};
    QTest::newRow("move") << "move" << QStringList{"[Kanri]", "C",  "A",  "B",    "beta", "[Kanri_No]",  "12",
                                                   "10",      "11", "13", "[No]", "14",   "[Youken_No]", "5"};
}

void TestUMainOtherWriters::itemCommandOnSectionsAnotherWriterChanged()
{
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "11", "12", "[No]", "13"});
    Startup start(folder);
    Main_Form->kanri_in->setText("alpha");
    Main_Form->kanri_CB->SetItemIndex(command == "move" ? 0 : 1);
    if (command == "move")
        Main_Form->kanri_CB->SetChecked(2, true);
    auto give = [&] {
        if (command == "add")
            click(Main_Form->kanri_btn);
        else if (command == "rename")
            click(Main_Form->kanri_btn, Qt::RightButton);
        else if (command == "delete")
            click(Main_Form->del_btn);
        else
            click(Main_Form->Ido_btn);
    };

    folder.write("Kanri1", theirs);
    give();
    // Not applied to the stale list: the file is the other program's, the list is read again.
    QCOMPARE(folder.read("Kanri1"), cp932(theirs));
    QCOMPARE(logLines().value(0), reloaded);
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "B", command == "move" ? "[x] C" : "C", "beta"}));
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), command == "move" ? 0 : 1);

    give();
    QCOMPARE(folder.read("Kanri1"), cp932(after));
    QVERIFY(folder.boxes.messages.isEmpty());
}

void TestUMainOtherWriters::outsideChangeReloadsTheList()
{
    Folder folder;
    folder.write("Kanri1", items5());
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(0, true);
    Main_Form->kanri_CB->SetChecked(2, true);
    Main_Form->Check_tbl_Set();
    Main_Form->kanri_CB->SetItemIndex(3);
    const QString line = "管理項目が他のプログラムで変更されたため読み直しました";

    // A deleted, B renamed, F added, by a writer that replaces the file: marks and selection follow the numbers.
    replaceFile(folder, "Kanri1",
                {"[Kanri]", "B2", "C", "D", "E", "F", "[Kanri_No]", "11", "12", "13", "14", "15", "[No]", "16"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"B2", "[x] C", "D", "E", "F"}));
    QCOMPARE(logLines().value(0), line);
    QCOMPARE(Main_Form->kanri_CB->ItemIndex(), 2);
    QCOMPARE(check_str, QString("0,12"));
    // The replaced file is watched again: a second change, written in place this time, is seen too.
    folder.write("Kanri1", {"[Kanri]", "C", "G", "[Kanri_No]", "12", "16", "[No]", "17"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"[x] C", "G"}));
    QCOMPARE(logLines().value(1), line);
    // The list read anew is the one commands work on.
    Main_Form->kanri_in->setText("H");
    click(Main_Form->kanri_btn);
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "C", "G", "H", "[Kanri_No]", "12", "16", "17", "[No]", "18"}));
}

// A counter that another writer left behind the numbers in use, and a deleted item's number given to another
// item meanwhile: an add takes a number above them, and the restore is refused.
void TestUMainOtherWriters::noTwoItemsShareANumber()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "12", "[No]", "12"});
    Startup start(folder);
    addItem("C");
    QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "12", "13", "[No]", "14"}));

    Main_Form->kanri_CB->SetItemIndex(0);
    click(Main_Form->del_btn); // A, number 10
    replaceFile(folder, "Kanri1", {"[Kanri]", "B", "C", "gamma", "[Kanri_No]", "12", "13", "10", "[No]", "14"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB), (QStringList{"B", "C", "gamma"}));
    const QByteArray before = folder.read("Kanri1");
    click(Main_Form->del_btn, Qt::RightButton);
    QCOMPARE(folder.boxes.messages.size(), 1);
    QVERIFY2(folder.boxes.messages[0].contains("gamma"), qPrintable(folder.boxes.messages[0]));
    QCOMPARE(folder.read("Kanri1"), before);
    QCOMPARE(rows(Main_Form->kanri_CB), (QStringList{"B", "C", "gamma"}));
}

// A sync tool that removes the settings file and writes it anew: the list and its marks stay meanwhile.
void TestUMainOtherWriters::settingsFileGoneForAMomentKeepsTheMarks()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "[Kanri_No]", "10", "11", "[No]", "12"});
    Startup start(folder);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    QTRY_VERIFY(logLines().value(0).contains("がありません。管理項目は今の一覧のままです"));
    QCOMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B"}));
    replaceFile(folder, "Kanri1", {"[Kanri]", "A", "B", "C", "[Kanri_No]", "10", "11", "12", "[No]", "13"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB, true), (QStringList{"A", "[x] B", "C"}));
    QCOMPARE(check_str, QString("0,11"));
}

void TestUMainOtherWriters::itemCommandOnAGoneSettingsFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("written"); // the file written anew without the item list, or gone
    for (const char *command : {"add", "rename", "delete", "restore", "move"}) {
        QTest::addRow("%s on a removed file", command) << command << false;
        QTest::addRow("%s on a file without the list", command) << command << true;
    }
}

// The settings file is gone, or written anew with a counter alone, when an item command is given: the command
// is refused, the list and its marks stay, and a store is tagged with the checked items.
void TestUMainOtherWriters::itemCommandOnAGoneSettingsFile()
{
    QFETCH(QString, command);
    QFETCH(bool, written);
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "B", "C", "D", "[Kanri_No]", "10", "11", "12", "13", "[No]", "14"});
    Startup start(folder);
    if (command == "restore") {
        Main_Form->kanri_CB->SetItemIndex(3);
        click(Main_Form->del_btn);
    }
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    Main_Form->kanri_CB->SetItemIndex(command == "move" ? 0 : 2);
    Main_Form->kanri_in->setText("alpha");
    const QStringList shown = rows(Main_Form->kanri_CB, true);
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    if (written)
        folder.write("Kanri1", {"[Youken_No]", "5"});
    const QByteArray file = written ? folder.read("Kanri1") : QByteArray();

    if (command == "add")
        click(Main_Form->kanri_btn);
    else if (command == "rename")
        click(Main_Form->kanri_btn, Qt::RightButton);
    else if (command == "delete")
        click(Main_Form->del_btn);
    else if (command == "restore")
        click(Main_Form->del_btn, Qt::RightButton);
    else
        click(Main_Form->Ido_btn);
    QCOMPARE(folder.boxes.messages.size(), 1);
    QVERIFY2(folder.boxes.messages[0].contains(QDir::toNativeSeparators(folder.path("Kanri1"))) &&
                 folder.boxes.messages[0].contains("管理項目の追加・変更・削除・移動はできません"),
             qPrintable(folder.boxes.messages[0]));
    QCOMPARE(logLines().value(0), folder.boxes.messages[0]);
    QCOMPARE(rows(Main_Form->kanri_CB, true), shown);
    QCOMPARE(check_str, QString("0,11"));
    QCOMPARE(written ? folder.read("Kanri1") : QByteArray(), file);
    QCOMPARE(QFile::exists(folder.path("Kanri1")), written);

    // A store: the requirement has the checked item. The counter it saves writes a settings file without the
    // list; seen by the watch, that file leaves the list and its marks as they are.
    const auto kept = [] {
        return logLines().filter("に管理項目の一覧がありません。管理項目は今の一覧のままです").size();
    };
    const int keptBefore = kept();
    Input_Form->youken_in->setText("stored");
    click(Input_Form->add_rep_btn);
    QVERIFY2(folder.read("Data1").contains("\r\n0,11\r\nstored\r\n"), folder.read("Data1").constData());
    QTRY_VERIFY(kept() > keptBefore);
    QCOMPARE(rows(Main_Form->kanri_CB, true), shown);
    QCOMPARE(check_str, QString("0,11"));
}

// Before the first item there is no settings file to lose: files appearing in the folder on a first start are
// no reason to say that it is missing.
void TestUMainOtherWriters::firstStartSaysNothingOfAMissingSettingsFile()
{
    Folder folder;
    Startup start(folder);
    auto *watch = Main_Form->findChild<FileWatch *>();
    QVERIFY(watch);
    QSignalSpy seen(watch, &FileWatch::changed); // connected after the window: it has handled the change then
    writeFile(folder.path("other.txt"), "x");
    QVERIFY(seen.wait());
    QVERIFY2(logLines().filter("がありません。").isEmpty(), qPrintable(logLines().join('\n')));
    // An item added by hand is read in; the line comes only for a file gone from under a list of items.
    replaceFile(folder, "Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[No]", "11"});
    QTRY_COMPARE(rows(Main_Form->kanri_CB), QStringList{"A"});
    QVERIFY(QFile::remove(folder.path("Kanri1")));
    QTRY_COMPARE(logLines().filter("がありません。").size(), 1);
    writeFile(folder.path("another.txt"), "y");
    QVERIFY(seen.wait());
    QCOMPARE(logLines().filter("がありません。").size(), 1);
}

// The day's backup keeps the files as they were before the first change: a folder without any has nothing to
// keep, and no empty backup is made.
void TestUMainOtherWriters::firstItemOfAFirstStartMakesNoEmptyBackup()
{
    Folder folder;
    Startup start(folder);
    Main_Form->kanri_in->setText("alpha");
    click(Main_Form->kanri_btn);
    QCOMPARE(rows(Main_Form->kanri_CB), QStringList{"alpha"});
    QVERIFY(!QFileInfo::exists(folder.path("Velm-backup")));
    QVERIFY2(logLines().filter("バックアップ").isEmpty(), qPrintable(logLines().join('\n')));
    // Once there are files, the next day's first change keeps them.
    const auto realClock = qScopeGuard([] { os::SetNowForTests(std::nullopt); });
    os::SetNowForTests(os::Now().addDays(1));
    Main_Form->kanri_in->setText("beta");
    click(Main_Form->kanri_btn);
    QCOMPARE(readFile(folder.path("Velm-backup/" + os::Now().date().toString(Qt::ISODate) + "/Kanri1")),
             cp932({"[Kanri]", "alpha", "[Kanri_No]", "10", "[No]", "11"}));
}

QTEST_MAIN(TestUMainOtherWriters)
#include "tst_UMainOtherWriters.moc"
