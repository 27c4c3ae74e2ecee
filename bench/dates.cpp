// The due dates at work on a file whose every fifth requirement is dated: the dated listing against the readers'
// floor, a tick of a repeating requirement (the tick and its next occurrence saved) against the writers' floor,
// and what the reminders cost: their look at the file after a change, and their wait while nothing happens,
// which must use no processor time (the next reminder's moment is kept; nothing walks the file on a clock).

#include "dates.h"
#include "measure.h"

#include "Reminders.h"
#include "UMainDates.h"
#include "UMainState.h"
#include "USelect.h"

#include "ui/CheckListBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

void row(int n, const char *name, double ms, double floor, double target, double synced = 0)
{
    std::printf("ROW\t%d\t%s\t%.2f\t%.2f\t%.2f\t%.2f\n", n, name, ms, floor, target, synced);
}

// The list's first row from the middle on whose requirement repeats: each twenty-fifth is made so.
int repeatingRow()
{
    const int count = Select_Form->Select_CB->Count();
    for (int r = count / 2; r < count; ++r)
        if (select_tbl[r + 1][0] % 25 == 0)
            return r;
    return -1;
}

} // namespace

int measureDates(int argc, char **argv, int n, const QString &source)
{
    BenchProgram program(argc, argv, source);
    const QString &data = program.data;
    const int runs = n >= 100000 ? 7 : 15;
    const auto none = [] {};

    const double readerFloor = measure(runs, none, [&] { grepHeaders(data); });
    const double syncedFloor = measure(runs, none, [&] { copyAndRename(data, true); });
    QByteArray held;
    if (QFile file(data); file.open(QIODevice::ReadOnly))
        held = file.readAll();
    const double diskFloor = measure(runs, none, [&] { saveFromMemory(data, held); });

    row(n, "user: 期限一覧",
        measure(runs, none,
                [] {
                    pop_dueListClick();
                    paintList();
                }),
        readerFloor, 2);
    const int dueListed = Select_Form->Select_CB->Count();

    // The box of a repeating requirement pressed on a listing of the file as it is: the tick and the new
    // requirement of its next occurrence are saved at the press.
    ui::CheckListBox *list = Select_Form->Select_CB;
    QPoint box;
    bool released = true;
    const auto listed = [&] {
        if (!released)
            releaseAt(list->viewport(), box);
        released = true;
        program.fresh();
        setSearch({0});
        Select_Form->data_Get(data);
        box = rowPoint(list, repeatingRow(), true);
    };
    row(n, "user: repeating tick, saved",
        measure(runs, listed,
                [&] {
                    pressAt(list->viewport(), box);
                    released = false;
                }),
        diskFloor, 1.5, syncedFloor);
    // The next occurrence is the file's last record, numbered above every generated one.
    QByteArray after;
    if (QFile file(data); file.open(QIODevice::ReadOnly))
        after = file.readAll();
    const qsizetype last = after.lastIndexOf("^!**)&#&-,");
    const bool stored = last >= 0 && after.mid(last + 10, 12).split(',').value(0).toInt() > n;
    listed();

    // The reminders look at the file when it changes: once a save of the program's or of another writer's.
    row(n, "reminders: look after a change", measure(runs, none, [] { Reminders->dataChanged(); }), readerFloor, 0);

    // Two seconds of waiting with the reminders set on this file: the processor time used against the time
    // that passed.
    // The file's last copy is seen by the watch a moment later: that look is let pass first.
    Reminders->dataChanged();
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpuBefore = cpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop idle;
    QTimer::singleShot(2000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpu = cpuMilliseconds() - cpuBefore;
    row(n, "reminders: idle, cpu vs wall", idleCpu, double(wall.elapsed()), 0.01);

    std::printf("DATES\t%d\t%d\t%d\t%s\n", n, dueListed, Reminders->Next() ? 1 : 0, stored ? "yes" : "NO");
    return 0;
}
