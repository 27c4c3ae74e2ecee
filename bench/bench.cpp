// Measures the list rebuild and the record operations at 1,000, 10,000 and 100,000 requirements against a
// floor measured in the same run on the same file: grep -c of the header lines for the readers; for the
// writers the disk's own work for a save: the file's bytes written from memory to a new name in the same
// folder, fdatasync, a rename and a sync of the folder (a copy of the file, read and written, is shown beside).
// A writer is measured as the user meets it: on a file that the program listed a moment before (its form
// held), with the history of steps watching the files; the same writers on a file that another program
// changed meanwhile are shown for information. An undo is measured against the change it takes back, in the
// same run on the same file. Each size runs in a process of its own, so that its peak memory is its own.

#include "generate.h"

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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of runs of op, each after prepare (not timed).
double measure(int runs, const std::function<void()> &prepare, const std::function<void()> &op)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        op();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::copy(from, to);
}

// A copy of the file, for information beside the writers' floor: the file read, written beside itself and
// renamed over a copy; with sync, the copy synced before the rename; with syncFolder too, the folder synced
// after it, as every save does.
void copyAndRename(const QString &path, bool sync = false, bool syncFolder = false)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    QFile out(path + ".copy");
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    out.flush();
    if (sync)
        fsync(out.handle());
    out.close();
    QFile::remove(path + ".moved");
    QFile::rename(path + ".copy", path + ".moved");
    if (syncFolder) {
        const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        fsync(dir);
        ::close(dir);
    }
}

// The writers' floor: what the disk must do for any save of the file, with nothing read: its bytes, held in
// memory, written to a new name in its folder, flushed with fdatasync, renamed over the old name, and the
// folder synced so that the rename lasts.
void saveFromMemory(const QString &path, const QByteArray &bytes)
{
    const QByteArray temporary = QFile::encodeName(path + ".floor"), moved = QFile::encodeName(path + ".moved");
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (qsizetype done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::fdatasync(fd);
    ::close(fd);
    ::rename(temporary.constData(), moved.constData());
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

// A press, or a release, of a mouse button at a point of a widget, as the window system delivers them.
void pressAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

void releaseAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)), button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void clickAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    pressAt(widget, at, button);
    releaseAt(widget, at, button);
}

// A row of a list scrolled into view; the point on its text, or on its check box.
QPoint rowPoint(ui::CheckListBox *list, int row, bool box)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect r = list->visualRect(index);
    return {box ? r.left() + 5 : r.left() + 60, r.center().y()};
}

void grepHeaders(const QString &path)
{
    QProcess grep;
    grep.start("grep", {"-c", "^\\^!\\*\\*)&#&-", path});
    grep.waitForFinished();
}

void setSearch(std::initializer_list<int> entries)
{
    kensaku_tbl_last = 0;
    for (int e : entries)
        kensaku_tbl[++kensaku_tbl_last] = e;
    And_flag = false;
    off_flag = false;
}

// The measurements of one size, in a process of its own. With exchange, only the export and the import, so
// that their peak memory is their own.
int measureOne(int argc, char **argv, int n, const QString &source, bool exchange)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    os::GiveLargeBlocksBack(); // as the program does
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString searched;        // what the search dialog is answered with
    ui::ChosenFile exportTo; // what the save dialog is answered with; the open dialog gives the same file
    os::SetExecDirForTests(dir.path());
    ui::SetDialogHooksForTests({[](const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); },
                                [](const QString &) { return true; },
                                [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); },
                                [&](const QString &, const QString &) { return std::optional<QString>(searched); },
                                [](const QString &, const QStringList &) { return std::optional<int>(); },
                                [&](const QStringList &) { return std::optional<ui::ChosenFile>(exportTo); },
                                [&](const QStringList &) { return std::optional<QString>(exportTo.path); }});
    // Fifty management items, numbered as the generated requirements' tags are.
    {
        QStringList settings{"[Kanri]"}, numbers{"[Kanri_No]"};
        for (int i = 10; i < 60; ++i)
            settings << QString("項目%1").arg(i), numbers << QString::number(i);
        os::SaveLines(dir.filePath("Kanri1"), settings + numbers + QStringList{"[No]", "60"});
    }
    CreateAllForms();
    const QString data = dir.filePath("Data1");
    const QString pristine = dir.filePath("pristine");
    copyFile(source, pristine);
    copyFile(pristine, data);
    const int runs = n >= 100000 ? 7 : 15;
    const auto none = [] {};
    // The file as another program left it: the program reads it anew.
    auto changed = [&] {
        copyFile(pristine, data);
        QFile::remove(delete_file);
    };
    // The file as the program listed it a moment before: read, and checked for code page text.
    auto fresh = [&] {
        changed();
        records::DataFile(data, kugiri_len).checkCodePageText();
    };
    auto paint = [] {
        Select_Form->Select_CB->viewport()->repaint();
        QCoreApplication::processEvents();
    };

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
        exportTo = {dir.filePath("export.csv"), csvForExcel};
        rows.push_back(
            {"user: export, CSV for Excel", measure(runs, none, [&] { Main_Form->pop_exportClick(); }), diskFloor, 0});
        exportTo = {dir.filePath("export.ics"), csvForExcel + 2};
        rows.push_back(
            {"user: export, iCalendar", measure(runs, none, [&] { Main_Form->pop_exportClick(); }), diskFloor, 0});
        exportTo = {dir.filePath("export.csv"), csvForExcel};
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
        DestroyAllForms();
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
    const QString crOnly = dir.filePath("Data1-cr");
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
        const QString backups = dir.filePath("Velm-backup");
        QDir(backups).removeRecursively();
        copyFile(pristine, delete_file);
        copyFile(pristine, data);
        backup::Reset();
        backup::Daily(dir.path() + "/", today.addDays(-1));
        put();
        rows.push_back({"first backup of the day",
                        measure(
                            runs,
                            [&] {
                                QDir(backups + "/" + today.toString(Qt::ISODate)).removeRecursively();
                                backup::Reset();
                            },
                            [&] {
                                const QString said = backup::Daily(dir.path() + "/", today);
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
    DestroyAllForms();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && (QByteArray(argv[1]) == "--measure" || QByteArray(argv[1]) == "--measure-exchange"))
        return measureOne(argc, argv, QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[1]) == "--measure-exchange");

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
        QByteArray output;
        for (const char *mode : {"--measure", "--measure-exchange"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(n), file});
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
