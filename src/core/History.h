#pragma once
// The undo history of a run: every save of a watched file (the settings file, the data file, the archive) is
// told to it by the one save point of os/TextFile (os::SetSaveWatch), and it keeps, per step, only the bytes
// that the step replaced and the bytes it wrote, at the places it wrote them. Undo and redo write those bytes
// back through the same save point, and only where each file still holds what the step left there: a file
// that another writer changed at those places, or that a later step changed and nothing undid, is refused,
// and nothing is written. Nothing of the history is kept on disk. QtCore only: the windows show the result.
//
// Grouping. A command that writes several times (or several files) is one step when its writes happen inside
// one history::Step, named by the message the log shows for it:
//
//     history::Step step(QStringLiteral("読み込み"));
//     ... any number of saves ...
//     step.setMessage(...);  // when the message is only known at the end
//
// Steps nest: only the outermost one makes a step. A save outside any Step is a step of its own, named after
// the file. Writes that must not be taken back (the requirement counter, so that no number is handed out
// twice; the window positions) happen inside a history::Unrecorded: they are not steps, and the places of the
// steps kept are moved by what they inserted or removed.

#include "HistoryDiff.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace history {

class Step {
public:
    explicit Step(const QString &message);
    ~Step();
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;
    void setMessage(const QString &message);
};

class Unrecorded {
public:
    Unrecorded();
    ~Unrecorded();
    Unrecorded(const Unrecorded &) = delete;
    Unrecorded &operator=(const Unrecorded &) = delete;
};

// Starts watching: the saves of these files are recorded (the paths as the program writes them). Installs
// the save watch on first use. beforeChange runs before any watched file is replaced, undo and redo included
// (the daily backup); what it raises stops the save.
void Watch(const QStringList &files, std::function<void()> beforeChange = {});
// Forgets every step and stops watching.
void Reset();

bool CanUndo();
bool CanRedo();

// What an undo or redo did.
struct Outcome {
    enum Result { Nothing, Done, Refused } result = Nothing;
    QString message;     // the step's message
    QString refusal;     // why it was refused: which file changed
    QStringList written; // the files written
};
Outcome Undo();
Outcome Redo();

// How many steps are kept, and how many bytes they may hold together: the oldest beyond either are
// forgotten (a step that holds more on its own is kept alone), so that years of large files cannot make the
// history outgrow the memory of the machine.
inline constexpr int maxSteps = 100;
inline constexpr qsizetype maxHeldBytes = 16 * 1024 * 1024;
// The bytes the kept steps hold (each run once its compression is done), and how many steps undo can take
// back: for the benchmark and the tests.
qsizetype HeldBytes();
int StepsKept();

} // namespace history
