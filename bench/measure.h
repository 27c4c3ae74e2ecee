#pragma once
// What every measurement of the bench shares: the timing, the floors measured beside it, the user's mouse on a
// list, and the program started on a data file in a temporary folder as the user would start it.

#include "ui/Dialogs.h"

#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QApplication;
class QWidget;
namespace ui {
class CheckListBox;
}

// Median milliseconds of runs of op, each after prepare (not timed).
double measure(int runs, const std::function<void()> &prepare, const std::function<void()> &op);
// Milliseconds of processor time (user and system) the process has used so far.
double cpuMilliseconds();

void copyFile(const QString &from, const QString &to);
// A copy of the file, for information beside the writers' floor: the file read, written beside itself and
// renamed over a copy; with sync, the copy synced before the rename; with syncFolder too, the folder synced
// after it, as every save does.
void copyAndRename(const QString &path, bool sync = false, bool syncFolder = false);
// The writers' floor: what the disk must do for any save of the file, with nothing read: its bytes, held in
// memory, written to a new name in its folder, flushed with fdatasync, renamed over the old name, and the
// folder synced so that the rename lasts.
void saveFromMemory(const QString &path, const QByteArray &bytes);
// The readers' floor: grep -c of the header lines.
void grepHeaders(const QString &path);

// A press, or a release, of a mouse button at a point of a widget, as the window system delivers them.
void pressAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void releaseAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void clickAt(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
// A row of a list scrolled into view; the point on its text, or on its check box.
QPoint rowPoint(ui::CheckListBox *list, int row, bool box);
// The selection window painted as the user sees it once a listing ends.
void paintList();

// The search the main window sets for a listing: the items' entries of the search table, or.
void setSearch(std::initializer_list<int> entries);

// The program on a copy of a data file in a temporary folder of its own, with fifty management items numbered
// as the generated requirements' tags are, and its dialogs answered: the search dialog with searched, the save
// and open dialogs with exportTo. The windows are made on creation and ended with it.
class BenchProgram {
    QTemporaryDir dir_; // first made, last removed: the windows end before it goes
    std::unique_ptr<QApplication> app_;

public:
    BenchProgram(int argc, char **argv, const QString &source);
    ~BenchProgram();
    QString path(const QString &name) const { return dir_.filePath(name); }
    QString folder() const { return dir_.path() + "/"; }

    QString searched;
    ui::ChosenFile exportTo;
    const QString data;     // the program's Data1
    const QString pristine; // the source as it came, copied back before a writer's run
    // The data file as another program left it: the program reads it anew.
    void changed();
    // The data file as the program listed it a moment before: read, and checked for code page text.
    void fresh();
};
