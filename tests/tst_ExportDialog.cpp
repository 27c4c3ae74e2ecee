// The export command of the item list's menu: what it takes (the listing shown, every requirement, the archive),
// where it writes, and what its dialogs remember.
#include "ExchangeFixture.h"

#include "USelect.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace fixture;

class TestExportDialog : public QObject {
    Q_OBJECT
private slots:
    void init() { os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30))); }
    void cleanup() { os::SetNowForTests(std::nullopt); }

    void exportsWhatTheListShows();
    void exportsTheListingBeforeTheMenu();
    void unwritableFile_data();
    void unwritableFile();
    void extensionOfTheTypeChosen_data();
    void extensionOfTheTypeChosen();
    void dialogsRememberFolderAndType();
};

void TestExportDialog::exportsWhatTheListShows()
{
    Folder f;
    writeSet(f);
    Startup s(f);
    // The numbers of the rows: the lines that begin with a number, the marks and a date.
    auto numbers = [&](const QString &path) {
        static const QRegularExpression row("^(\\d+),[01],[01],\\d{4}/", QRegularExpression::MultilineOption);
        QStringList n;
        for (const auto &m : row.globalMatch(os::DecodeCodePage(readFile(path))))
            n << m.captured(1);
        return n;
    };
    // One item listed: its requirements, in the list's order.
    clickRow(Main_Form->kanri_CB, 0);
    QCOMPARE(select_tbl_last, 2);
    exportTo(f, f.path("one.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("one.csv")), (QStringList{"1", "4"}));
    // An emptied list: every requirement of Data1. (The right click that opens the menu lists the selected
    // item again: none is selected.)
    Main_Form->kanri_CB->SetItemIndex(-1);
    Select_Form->Select_Clear();
    exportTo(f, f.path("all.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("all.csv")), (QStringList{"1", "2", "3", "4"}));
    // The archive browsed: its requirements.
    f.write("Delete1", {H + ",7,1,0,2020/05/05", "0,11", "古い要件"});
    f.boxes.confirmAnswer = true;
    fromMenu(Main_Form->pop_del_show);
    exportTo(f, f.path("archive.csv"), CsvExcel);
    QCOMPARE(numbers(f.path("archive.csv")), QStringList{"7"});
}

// The right click that opens the menu lists the item under it; the export and print take the listing shown
// before it, or every requirement when the user chooses so, and say which.
void TestExportDialog::exportsTheListingBeforeTheMenu()
{
    Folder f;
    writeSet(f);
    Startup s(f);
    QList<ui::FileQuestion> offered;
    ui::DialogHooks hooks = ui::CurrentDialogHooks();
    hooks.offered = [&](const ui::FileQuestion &q) { offered << q; };
    ui::SetDialogHooksForTests(hooks);
    clickRow(Main_Form->kanri_CB, 0);
    f.boxes.askAnswer = "済んだ";
    fromMenu(Main_Form->pop_search);
    QCOMPARE(select_tbl_last, 1);
    exportTo(f, f.path("found.csv"), CsvExcel);
    QCOMPARE(select_tbl_last, 2); // the right click listed the selected item
    const QStringList scopes{"対象: 1件 (検索: 済んだ)", "対象: すべての要件 4件 (Data1)"};
    QCOMPARE(offered.value(0).scopes, scopes);
    QCOMPARE(logLines().value(0), "書き出し: 1 件 (検索: 済んだ) → " + QDir::toNativeSeparators(f.path("found.csv")));
    QVERIFY(os::DecodeCodePage(readFile(f.path("found.csv"))).contains("\r\n2,1,0,2024/02/29"));
    // All of them, chosen in the same dialog.
    f.boxes.saveAnswer = ui::ChosenFile{f.path("all.csv"), shownAt(CsvExcel), 1};
    fromMenu(Main_Form->pop_export);
    QCOMPARE(logLines().value(0), "書き出し: 4 件 → " + QDir::toNativeSeparators(f.path("all.csv")));
    // The print asks the same; the listing before its menu is the item's.
    f.boxes.printAnswer = f.path("out.pdf");
    f.boxes.chooseAnswer = 0;
    fromMenu(Main_Form->pop_print);
    QCOMPARE(f.boxes.choices, (QStringList{"対象: 2件 (管理項目: 仕事,急ぎ)", "対象: すべての要件 4件 (Data1)"}));
    QCOMPARE(logLines().value(0), QString("印刷: 2 件"));
}

void TestExportDialog::unwritableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder that does not exist") << "missing/out.csv";
    QTest::newRow("name of a folder") << "folder.csv";
}

void TestExportDialog::unwritableFile()
{
    QFETCH(QString, name);
    Folder f;
    writeSet(f);
    QDir(f.path("")).mkdir("folder.csv");
    Startup s(f);
    f.boxes.clear();
    exportTo(f, f.path(name), CsvExcel);
    QCOMPARE(f.boxes.messages.size(), 1);
    QVERIFY2(f.boxes.messages[0].startsWith("書き出せませんでした。"), qPrintable(f.boxes.messages[0]));
    QVERIFY2(f.boxes.messages[0].contains(QDir::toNativeSeparators(f.path(name))), qPrintable(f.boxes.messages[0]));
    QVERIFY(logLines().value(0).startsWith("書き出せませんでした: "));
    QVERIFY(!QFileInfo(f.path(name)).isFile());
    QCOMPARE(QDir(f.path("")).entryList(QDir::Files), (QStringList{"Data1", "Kanri1"}));
}

void TestExportDialog::extensionOfTheTypeChosen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension, CSV") << "out" << int(CsvExcel) << "out.csv";
    QTest::newRow("no extension, iCalendar") << "out" << int(ICalendar) << "out.ics";
    QTest::newRow("the CSV name suggested, iCalendar chosen") << "要件.csv" << int(ICalendar) << "要件.ics";
    QTest::newRow("an extension of the user's own") << "out.txt" << int(CsvUtf8) << "out.txt";
}

void TestExportDialog::extensionOfTheTypeChosen()
{
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(QString, written);
    Folder f;
    writeSet(f);
    Startup s(f);
    exportTo(f, f.path(typed), type);
    QCOMPARE(logLines().value(0), QString("書き出し: %1 件 → %2")
                                          .arg(type == ICalendar ? "3" : "4")
                                          .arg(QDir::toNativeSeparators(f.path(written))) +
                                      (type == ICalendar ? " (削除した 1 件は除きました)" : ""));
    // A file of the name given in place of the one the dialog asked about is written over only when the user
    // says so.
    if (written != typed) {
        const QByteArray before = readFile(f.path(written));
        writeFile(f.path(written), "mine");
        f.boxes.confirmAnswer = false;
        f.boxes.clear();
        exportTo(f, f.path(typed), type);
        QCOMPARE(
            f.boxes.confirms,
            QStringList{QString("%1 は既にあります。上書きしますか?").arg(QDir::toNativeSeparators(f.path(written)))});
        QCOMPARE(readFile(f.path(written)), QByteArray("mine"));
        f.boxes.confirmAnswer = true;
        exportTo(f, f.path(typed), type);
        QCOMPARE(readFile(f.path(written)), before);
    }
}

// The export, import and print dialogs start where the last one of theirs ended (the export and import with its
// type), kept in Velm.ini beside the files, which keeps the sections of others and is the user's alone.
void TestExportDialog::dialogsRememberFolderAndType()
{
    Folder f;
    writeSet(f);
    writeFile(f.path("Velm.ini"), "[Sort]\nOrder=title\n");
    QDir(f.path("")).mkdir("out");
    Startup s(f);
    QList<ui::FileQuestion> offered;
    ui::DialogHooks hooks = ui::CurrentDialogHooks();
    hooks.offered = [&](const ui::FileQuestion &q) { offered << q; };
    ui::SetDialogHooksForTests(hooks);
    exportTo(f, f.path("out/a.ics"), ICalendar);
    QCOMPARE(offered.value(0).type, shownAt(xlsxAvailable ? Workbook : CsvExcel));
    QCOMPARE(offered.value(0).folder, QDir::homePath());
    exportTo(f, f.path("out/b.ics"), ICalendar);
    QCOMPARE(offered.value(1).type, shownAt(ICalendar));
    QCOMPARE(offered.value(1).name, QString("要件.ics"));
    QCOMPARE(QDir(offered.value(1).folder), QDir(f.path("out")));
    f.boxes.openAnswer = f.path("out/b.ics");
    f.boxes.confirmAnswer = false;
    fromMenu(Main_Form->pop_import);
    fromMenu(Main_Form->pop_import);
    QCOMPARE(QDir(offered.value(3).folder), QDir(f.path("out")));
    // The print offers its PDF where it printed into one last; a print cancelled changes nothing.
    QDir(f.path("")).mkdir("pdf");
    f.boxes.chooseAnswer = 0;
    f.boxes.printAnswer = f.path("pdf/a.pdf");
    fromMenu(Main_Form->pop_print);
    f.boxes.printAnswer = std::nullopt;
    fromMenu(Main_Form->pop_print);
    f.boxes.printAnswer = f.path("b.pdf");
    fromMenu(Main_Form->pop_print);
    fromMenu(Main_Form->pop_print);
    QCOMPARE(offered.size(), 8);
    QCOMPARE(offered[4].caption, QString("印刷"));
    QCOMPARE(offered[4].name, QString("要件一覧.pdf"));
    QCOMPARE(offered[4].folder, QDir::homePath());
    QCOMPARE(QDir(offered[5].folder), QDir(f.path("pdf")));
    QCOMPARE(QDir(offered[6].folder), QDir(f.path("pdf")));
    QCOMPARE(QDir(offered[7].folder), QDir(f.path("")));
    const QString ini = QString::fromUtf8(readFile(f.path("Velm.ini")));
    // The calendar's export keeps the identity of the folder's files there too (its to-dos' UIDs).
    QVERIFY2(ini.startsWith("[Sort]\nOrder=title\n[Folder]\nidentity="), qPrintable(ini));
    QVERIFY2(ini.contains("\n[Exchange]\n"), qPrintable(ini));
    QVERIFY(ini.contains("ExportType=ics\n"));
#ifdef Q_OS_UNIX
    QCOMPARE(QFileInfo(f.path("Velm.ini")).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
    QVERIFY(!f.read("Kanri1").contains("Exchange"));
}

QTEST_MAIN(TestExportDialog)
#include "tst_ExportDialog.moc"
