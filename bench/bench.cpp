// Measures the list rebuild and the record operations at 1,000, 10,000 and 100,000 requirements against a
// floor measured in the same run on the same file: grep -c of the header lines for the readers; for the
// writers the disk's own work for a save: the file's bytes written from memory to a new name in the same
// folder, fdatasync, a rename and a sync of the folder (a copy of the file, read and written, is shown beside).
// A writer is measured as the user meets it: on a file that the program listed a moment before (its form
// held), with the history of steps watching the files; the same writers on a file that another program
// changed meanwhile are shown for information. An undo is measured against the change it takes back, in the
// same run on the same file. Each size runs in a process of its own, so that its peak memory is its own.

#include "dates.h"
#include "generate.h"
#include "measure.h"

#include "Backup.h"
#include "DataFileRecords.h"
#include "History.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"
#include "VelmForms.h"
#include "Xlsx.h"

#include "os/Clock.h"
#include "os/Memory.h"
#include "os/Paths.h"
#include "os/TextFile.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/Memo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

int measureOne(int argc, char **argv, int n, const QString &source, bool exchange)
{
    BenchProgram program(argc, argv, source);
    QString &searched = program.searched;
    ui::ChosenFile &exportTo = program.exportTo;
    const QString &data = program.data, &pristine = program.pristine;
    const auto path = [&](const QString &name) { return program.path(name); };
    const int runs = n >= 100000 ? 7 : 15;
    const auto none = [] {};
    const auto changed = [&] { program.changed(); };
    const auto fresh = [&] { program.fresh(); };
    const auto paint = paintList;

    const double readerFloor = measure(runs, none, [&] { grepHeaders(data); });
    const double syncedFloor = measure(runs, none, [&] { copyAndRename(data, true); });
    const double copyFloor = measure(runs, none, [&] { copyAndRename(data, true, true); });
    QByteArray held;
    if (QFile file(data); file.open(QIODevice::ReadOnly))
        held = file.readAll();
    const double diskFloor = measure(runs, none, [&] { saveFromMemory(data, held); });
    std::printf("SYNC\t%d\t%.2f\t%.2f\t%.2f\n", n, syncedFloor, copyFloor, diskFloor);

    struct Row {
        const char *name;
        double ms;
        double floor;
        double target;
        double synced = 0; // writers: the floor with the file synced to disk, as every save does
    };
    std::vector<Row> rows;
    const auto report = [&] {
        for (const Row &r : rows)
            std::printf("ROW\t%d\t%s\t%.2f\t%.2f\t%.2f\t%.2f\n", n, r.name, r.ms, r.floor, r.target, r.synced);
        struct rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("PEAK\t%d\t%ld\t%s\n", n, usage.ru_maxrss, exchange ? "export and import" : "");
    };
    if (exchange) {
        // Every requirement of Data1 out into a file, and a file of them in again (appended after the records of
        // Data1, as new ones), through the menu's commands from the dialog's answer to the log line.
        Select_Form->Select_Clear();
        Main_Form->kanri_CB->SetItemIndex(-1);
        // The dialog's types: the workbook (where the build has it), Excel's CSV, UTF-8 CSV, iCalendar.
        const int csvForExcel = xlsxAvailable ? 1 : 0;
        exportTo = {path("export.csv"), csvForExcel};
        rows.push_back(
            {"user: export, CSV for Excel", measure(runs, none, [&] { Main_Form->pop_exportClick(); }), diskFloor, 0});
        exportTo = {path("export.ics"), csvForExcel + 2};
        rows.push_back(
            {"user: export, iCalendar", measure(runs, none, [&] { Main_Form->pop_exportClick(); }), diskFloor, 0});
        exportTo = {path("export.csv"), csvForExcel};
        const QByteArray settings = os::ReadAll(Kanri_file);
        rows.push_back({"user: import, CSV",
                        measure(
                            runs,
                            [&] {
                                fresh();
                                os::SaveBytes(Kanri_file, settings);
                            },
                            [&] { Main_Form->pop_importClick(); }),
                        diskFloor, 0});
        fresh();
        report();
        return 0;
    }
    setSearch({0});
    rows.push_back({"rebuild, every row",
                    measure(runs, none,
                            [&] {
                                Select_Form->data_Get(data);
                                paint();
                            }),
                    readerFloor, 6});
    const int everyRow = Select_Form->Select_CB->Count();
    setSearch({10, 11});
    rows.push_back({"rebuild, two items (or)",
                    measure(runs, none,
                            [&] {
                                Select_Form->data_Get(data);
                                paint();
                            }),
                    readerFloor, 2});
    const int twoItems = Select_Form->Select_CB->Count();
    rows.push_back({"Data_Get, last record",
                    measure(runs, none, [&] { records::ReadRecord(n, data, Date_now, kugiri_len); }), readerFloor, 3});
    // The same file with its lines ended by CR alone: read in one pass all the same.
    const QString crOnly = path("Data1-cr");
    {
        QFile in(pristine), out(crOnly);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        out.write(in.readAll().replace("\r\n", "\r"));
    }
    rows.push_back({"Data_Get, last record, CR ends",
                    measure(runs, none, [&] { records::ReadRecord(n, crOnly, Date_now, kugiri_len); }), readerFloor,
                    3});
    const QStringList lines{"変更した要件の題名", "詳細の一行目", "詳細の二行目"};
    check_str = "0,10,12";
    const auto put = [&] { Input_Form->Data_put(n / 2, data, lines, records::Put::Replace); };
    const auto tick = [&] { Input_Form->Data_checked(n / 2, 1, 0); };
    int archived = 0;
    const auto archive = [&] { archived = records::Archive_Done(data, delete_file, kugiri_len); };
    // The same tick and archive with no history watching the files: what the history adds to every save.
    history::Reset();
    const double unwatched = measure(runs, fresh, tick);
    const double archiveUnwatched = measure(runs, fresh, archive);
    history::Watch({Kanri_file, data_file, delete_file});
    const double ticked = measure(runs, fresh, tick);
    rows.push_back({"Data_put, existing record", measure(runs, fresh, put), diskFloor, 1.5});
    rows.push_back({"Data_checked", ticked, diskFloor, 1.5});
    rows.push_back({"Data_checked vs no history", ticked, unwatched, 0});
    // The undo of that tick: the file checked where the tick wrote, and saved with the mark taken back. Its floor
    // is the tick itself.
    rows.push_back({"undo of a done tick",
                    measure(
                        runs,
                        [&] {
                            fresh();
                            Input_Form->Data_checked(n / 2, 0, 0); // whatever the generated mark, the next is a tick
                            Input_Form->Data_checked(n / 2, 1, 0);
                        },
                        [&] {
                            const history::Outcome o = history::Undo();
                            if (o.result != history::Outcome::Done)
                                std::fprintf(stderr, "the undo was not made: %d %s\n", int(o.result),
                                             qPrintable(o.refusal));
                        }),
                    ticked, 1});
    // What a hundred ticks keep: the history's part of the memory for the commonest step.
    history::Reset();
    history::Watch({Kanri_file, data_file, delete_file});
    fresh();
    for (int i = 0; i < 100; ++i)
        Input_Form->Data_checked(n / 2 - 50 + i, 1, 0);
    const qsizetype hundredTicks = history::HeldBytes();
    // The day's first backup: the data file changed since yesterday's backup is copied, an archive as large that
    // did not change is linked to yesterday's copy. Its floor is one synced copy of the data file.
    {
        const QDate today = os::Now().date();
        const QString backups = path("Velm-backup");
        QDir(backups).removeRecursively();
        copyFile(pristine, delete_file);
        copyFile(pristine, data);
        backup::Reset();
        backup::Daily(program.folder(), today.addDays(-1));
        put();
        rows.push_back({"first backup of the day",
                        measure(
                            runs,
                            [&] {
                                QDir(backups + "/" + today.toString(Qt::ISODate)).removeRecursively();
                                backup::Reset();
                            },
                            [&] {
                                const QString said = backup::Daily(program.folder(), today);
                                if (!said.startsWith("バックアップしました"))
                                    std::fprintf(stderr, "%s\n", qPrintable(said));
                            }),
                        diskFloor, 3});
        QFile::remove(delete_file);
    }
    const double archived_ms = measure(runs, fresh, archive);
    rows.push_back({"archive of the done records", archived_ms, diskFloor, 1.5});
    rows.push_back({"archive vs no history", archived_ms, archiveUnwatched, 0});
    rows.push_back({"Data_put, file changed before", measure(runs, changed, put), diskFloor, 0});
    rows.push_back({"Data_checked, changed before", measure(runs, changed, tick), diskFloor, 0});
    rows.push_back({"archive, file changed before", measure(runs, changed, archive), diskFloor, 0});

    // The user's paths through the windows: a list button released until the list is painted, a row clicked
    // until its requirement is shown, a done box and a re-tag click until the file is saved.
    Main_Form->kanri_CB->SetChecked(0, true);
    Main_Form->kanri_CB->SetChecked(1, true);
    Main_Form->Check_tbl_Set();
    rows.push_back({"user: 一覧or, two items",
                    measure(runs, none,
                            [&] {
                                clickAt(Main_Form->Or_Select_btn, {10, 10});
                                paint();
                            }),
                    readerFloor, 3});
    ui::CheckListBox *list = Select_Form->Select_CB;
    const int middle = list->Count() / 2;
    rows.push_back({"user: row click, shown",
                    measure(runs, none,
                            [&] {
                                clickAt(list->viewport(), rowPoint(list, middle, false));
                                QCoreApplication::processEvents();
                            }),
                    readerFloor, 3});
    // The box toggles and the file is saved at the press; the release then shows the row's requirement.
    bool released = true;
    const QPoint box = rowPoint(list, middle, true);
    auto releaseBox = [&] {
        if (!released)
            releaseAt(list->viewport(), box);
        released = true;
    };
    // Each press follows a listing of the file as it is, as the user's does: a box is ticked over what the
    // list shows.
    const auto listed = [&] {
        fresh();
        Select_Form->data_Get(data);
        rowPoint(list, middle, true); // scrolled back to the row
    };
    rows.push_back({"user: done box press, saved",
                    measure(
                        runs,
                        [&] {
                            releaseBox();
                            listed();
                        },
                        [&] {
                            pressAt(list->viewport(), box);
                            released = false;
                        }),
                    diskFloor, 1.5});
    releaseBox();
    rows.push_back(
        {"user: done box click, shown", measure(runs, listed, [&] { clickAt(list->viewport(), box); }), diskFloor, 3});
    Select_Form->only_cb->setChecked(true);
    rows.push_back({"user: re-tag click, saved",
                    measure(runs, listed, [&] { clickAt(list->viewport(), rowPoint(list, middle, false)); }), diskFloor,
                    1.5});
    Select_Form->only_cb->setChecked(false);
    // A new requirement: its number is checked against the counter and the header lines of both data files
    // as they are at that moment, then the counter and the record are saved.
    Input_Form->youken_in->setText("新しい要件");
    Input_Form->Memo1->setPlainText("詳細");
    rows.push_back({"user: new requirement stored",
                    measure(runs, fresh, [&] { clickAt(Input_Form->add_rep_btn, {10, 10}); }), diskFloor, 1.5});
    // Finding requirements by their words, from the dialog's answer to the list shown; gives the rows found.
    auto searchRow = [&](const char *name, const QString &words, double target) {
        searched = words;
        rows.push_back({name,
                        measure(runs, none,
                                [&] {
                                    Main_Form->pop_searchClick();
                                    paint();
                                }),
                        readerFloor, target});
        return Select_Form->Select_CB->Count();
    };
    const int foundOne = searchRow("user: search, one word", "確認", 2);
    const int foundTwo = searchRow("user: search, two words", "確認　連絡", 2);
    // A katakana word has two forms in the file's bytes, so every record is decoded and folded to find it.
    searchRow("user: search, katakana word", "ケコ", 0);

    // Scrolling to a row, painting and clicking it, on this list against a list of 1,000 rows: the same rows
    // are painted and the same scrolling done, so any difference comes from the list's length.
    auto clickAround = [&](int count) {
        ui::CheckListBox *list = Select_Form->Select_CB;
        for (int k = 0; k < 20; ++k) {
            const QModelIndex row = list->model()->index((k * 7919) % count, 0);
            list->scrollTo(row);
            list->viewport()->repaint();
            const QRect r = list->visualRect(row);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(r.left() + 60, r.center().y()),
                              list->viewport()->mapToGlobal(QPointF(r.left() + 60, r.center().y())), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &press);
        }
    };
    setSearch({0});
    Select_Form->data_Get(data);
    const double clickBig = measure(runs, none, [&] { clickAround(Select_Form->Select_CB->Count()); });
    QStringList first;
    for (int i = 0; i < 1000 && i < Select_Form->Select_CB->Count(); ++i)
        first << Select_Form->Select_CB->Item(i);
    Select_Form->Select_Clear();
    for (const QString &title : first)
        Select_Form->Select_CB->Add(title);
    const double clickShort = measure(runs, none, [&] { clickAround(int(first.size())); });
    rows.push_back({"20 scroll+clicks vs 1,000 rows", clickBig, clickShort, 3});

    const qsizetype heldNow = history::HeldBytes();
    std::printf("HELD\t%d\t%lld\t%lld\t%d\n", n, static_cast<long long>(heldNow), static_cast<long long>(hundredTicks),
                history::StepsKept());
    std::printf("INFO\t%d\t%lld\t%d\t%d\t%d\t%d\t%d\n", n, static_cast<long long>(QFileInfo(source).size()), everyRow,
                twoItems, archived, foundOne, foundTwo);
    report();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4) {
        const QByteArray mode = argv[1];
        const int n = QByteArray(argv[2]).toInt();
        const QString source = QString::fromLocal8Bit(argv[3]);
        if (mode == "--measure-dates")
            return measureDates(argc, argv, n, source);
        if (mode == "--measure" || mode == "--measure-exchange")
            return measureOne(argc, argv, n, source, mode == "--measure-exchange");
    }

    QCoreApplication app(argc, argv);
    const QString dataDir = QCoreApplication::applicationDirPath() + "/data";
    QDir().mkpath(dataDir);
    std::printf("%-8s %-30s %10s %10s %7s %7s  %s\n", "size", "operation", "median ms", "floor ms", "ratio", "target",
                "");
    bool allMet = true;
    for (int n : {1000, 10000, 100000}) {
        const QString file = dataDir + QString("/Data1-%1").arg(n);
        if (!QFile::exists(file)) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(GenerateData(n));
        }
        // The export and the import run in a process of their own after the others, with a peak of their own.
        // The dated file is made anew each run: its dates lie around today.
        const QString dated = dataDir + QString("/Data1-dated-%1").arg(n);
        if (QFile f(dated); f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(GenerateDatedData(n, os::Now().date()));
        QByteArray output;
        for (const auto &[mode, source] : {std::pair{"--measure", file}, std::pair{"--measure-exchange", file},
                                           std::pair{"--measure-dates", dated}}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(n), source});
            child.waitForFinished(-1);
            output += child.readAllStandardOutput();
        }
        bool synced = false;
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f[0] == "ROW") {
                const double ms = f[3].toDouble(), floor = f[4].toDouble(), target = f[5].toDouble();
                const double ratio = ms / floor;
                const bool met = n < 100000 || target == 0 || ratio <= target; // 0: for information
                allMet = allMet && met;
                const double synced = f[6].toDouble();
                std::printf(
                    "%-8d %-30s %10.2f %10.2f %7.2f %7s  %s%s\n", n, f[2].constData(), ms, floor, ratio,
                    n == 100000 && target > 0 ? qPrintable(QString("<= %1").arg(target)) : "", met ? "" : "MISSED",
                    synced > 0 ? qPrintable(QString(" (%1 x the synced floor)").arg(ms / synced, 0, 'f', 2)) : "");
            } else if (f[0] == "SYNC" && !std::exchange(synced, true)) {
                // The writers' floor, and beside it a copy of the file (read and written) for comparison.
                std::printf("%-8d %-30s %10s %10.2f  (bytes from memory, fdatasync, rename, folder sync)\n", n,
                            "floor of the writers", "", f[4].toDouble());
                std::printf("%-8d %-30s %10s %10.2f  (read, write, fsync, rename; folder sync adds %.2f ms)\n", n,
                            "copy of the file", "", f[3].toDouble(), f[3].toDouble() - f[2].toDouble());
            } else if (f[0] == "INFO") {
                std::printf("%-8d file %.1f MB, %s rows listed for every item, %s for two items, %s archived, "
                            "%s found by one word, %s by two\n",
                            n, f[2].toDouble() / 1e6, f[3].constData(), f[4].constData(), f[5].constData(),
                            f[6].constData(), f[7].constData());
            } else if (f[0] == "DATES") {
                std::printf("%-8d dated file: %s rows in 期限一覧, a reminder %s, the next occurrence stored: %s\n", n,
                            f[2].constData(), f[3] == "1" ? "waited for" : "not ahead", f[4].constData());
                allMet = allMet && f[4] == "yes";
            } else if (f[0] == "HELD") {
                std::printf("%-8d undo history: %.2f MB for the last %s steps of the run (at most %d steps and "
                            "%.0f MB), %.1f KB for 100 done ticks\n",
                            n, f[2].toDouble() / 1e6, f[4].constData(), history::maxSteps,
                            history::maxHeldBytes / 1048576.0, f[3].toDouble() / 1e3);
            } else if (f[0] == "PEAK") {
                const double mb = f[2].toDouble() / 1024;
                // The export and the import of every requirement hold the data file and the file made of it
                // at once: their peak is for information.
                const bool exchange = !f.value(3).isEmpty();
                const bool met = n < 100000 || mb < 100 || exchange;
                allMet = allMet && met;
                const QByteArray what = f.value(3).isEmpty() ? QByteArray() : " (" + f[3] + ")";
                std::printf("%-8d peak memory%s %.1f MB%s\n%s", n, what.constData(), mb,
                            n == 100000 && !exchange ? (met ? " (target < 100)" : " MISSED") : "",
                            exchange ? "\n" : "");
            }
        }
    }
    std::printf("%s\n", allMet ? "every target met" : "some targets missed");
    return 0;
}
