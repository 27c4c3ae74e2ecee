/*
 * Times operations and supplies what the benchmarks need around them: floors made of plain file
 * work, mouse events sent to widgets, and the program's forms set up over a folder of their own.
 * measure() runs an untimed preparation before each timed call; changed() and fresh() serve as
 * such preparations and put the pristine copy back, so that each run starts from the same bytes.
 * The forms and the search table are globals, so a BenchProgram must exist before paintList() is
 * called.
 */
#include "measure.h"

#include "DataFileRecords.h"
#include "UMainState.h"
#include "USelect.h"
#include "VelmForms.h"

#include "os/Memory.h"
#include "os/Paths.h"
#include "os/TextFile.h"
#include "ui/CheckListBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // The middle of an odd count: of 7 runs, the fourth smallest. An empty vector has no such
    // element, so runs must be at least 1.
    return v[v.size() / 2];
}

} // namespace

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
    // QFile::copy does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    QFile::copy(from, to);
}

void copyAndRename(const QString &path, bool sync, bool syncFolder)
{
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    QFile out(path + ".copy");
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    // fsync covers only what has reached the kernel, so QFile's own buffer is emptied before it.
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

void saveFromMemory(const QString &path, const QByteArray &bytes)
{
    const QByteArray temporary = QFile::encodeName(path + ".floor"), moved = QFile::encodeName(path + ".moved");
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (qsizetype done = 0; fd >= 0 && done < bytes.size();) {
        // write() may take only part of the bytes; the next pass goes on from where it stopped.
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

void pressAt(QWidget *widget, QPoint at, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), button, button,
                      Qt::NoModifier);
    // sendEvent returns after the handlers have run, so a timed press includes the work done in
    // them.
    QCoreApplication::sendEvent(widget, &press);
}

void releaseAt(QWidget *widget, QPoint at, Qt::MouseButton button)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)), button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void clickAt(QWidget *widget, QPoint at, Qt::MouseButton button)
{
    pressAt(widget, at, button);
    releaseAt(widget, at, button);
}

QPoint rowPoint(ui::CheckListBox *list, int row, bool box)
{
    const QModelIndex index = list->model()->index(row, 0);
    // Scrolling comes first, because visualRect gives the row's place in the viewport as it is
    // scrolled now.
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
    // Entries start at index 1: {10, 11} fills slots 1 and 2 and leaves kensaku_tbl_last at 2.
    for (int e : entries)
        kensaku_tbl[++kensaku_tbl_last] = e;
    And_flag = false;
    off_flag = false;
}

// The measurements of one size, in a process of its own. With exchange, only the export and the import, so
double cpuMilliseconds()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time together, in milliseconds: 1 s and 250,000 µs make 1,250.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void paintList()
{
    // repaint() paints before it returns, where update() would only queue the painting and leave
    // it out of the time.
    Select_Form->Select_CB->viewport()->repaint();
    QCoreApplication::processEvents();
}

BenchProgram::BenchProgram(int argc, char **argv, const QString &source)
    : data(dir_.filePath("Data1")), pristine(dir_.filePath("pristine"))
{
    // Qt reads this when the QApplication is constructed, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    os::GiveLargeBlocksBack(); // as the program does
    app_ = std::make_unique<QApplication>(argc, argv);
    os::SetExecDirForTests(dir_.path());
    // The hooks answer in place of the user. Those that capture this read searched and exportTo at
    // the moment of the call, so a benchmark sets them just before the command it runs.
    ui::SetDialogHooksForTests({[](const QString &t) { std::fprintf(stderr, "message: %s\n", qPrintable(t)); },
                                [](const QString &) { return true; },
                                [](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); },
                                [this](const QString &, const QString &) { return std::optional<QString>(searched); },
                                [](const QString &, const QStringList &) { return std::optional<int>(); },
                                [this](const QStringList &) { return std::optional<ui::ChosenFile>(exportTo); },
                                [this](const QStringList &) { return std::optional<QString>(exportTo.path); }});
    QStringList settings{"[Kanri]"}, numbers{"[Kanri_No]"};
    for (int i = 10; i < 60; ++i)
        settings << QString("項目%1").arg(i), numbers << QString::number(i);
    os::SaveLines(dir_.filePath("Kanri1"), settings + numbers + QStringList{"[No]", "60"});
    CreateAllForms();
    copyFile(source, pristine);
    copyFile(pristine, data);
}

// The body runs before the members are destroyed, so the forms go while app_ still exists; widgets
// must not outlive the QApplication.
BenchProgram::~BenchProgram() { DestroyAllForms(); }

void BenchProgram::changed()
{
    copyFile(pristine, data);
    QFile::remove(delete_file);
}

void BenchProgram::fresh()
{
    changed();
    // Done within the untimed preparation. After changed() alone, the timed operation is the first
    // to meet the replaced file.
    records::DataFile(data, kugiri_len).checkCodePageText();
}
