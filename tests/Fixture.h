#pragma once
// What every test needs: files written as users' files are (code page 932, CR LF), and a true start-up of
// the four windows over a temporary folder, with the program's boxes answered and recorded.

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace fixture {

QByteArray cp932(const QStringList &lines); // every line followed by CR LF
QByteArray cp932Text(const QString &text);  // as it stands, no line ends added
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The boxes the program showed since the last clear().
struct Boxes {
    QStringList messages;
    QStringList errors;
    QStringList confirms;
    bool confirmAnswer = true;
    void clear() { messages.clear(), errors.clear(), confirms.clear(); }
};

// A temporary folder as the executable's folder, with the boxes recorded instead of shown.
class Folder {
public:
    Folder();
    ~Folder();
    QString path(const QString &name) const { return dir_.filePath(name); }
    void write(const QString &name, const QStringList &lines) const { writeFile(path(name), cp932(lines)); }
    QByteArray read(const QString &name) const { return readFile(path(name)); }
    Boxes boxes;

private:
    QTemporaryDir dir_;
};

// Creates the four windows over the folder and lets the event loop run once (boxes shown after start-up
// appear then); the destructor tears them down and resets every unit.
class Startup {
public:
    explicit Startup(Folder &folder, bool activate = true);
    ~Startup();
};

// Moves the mouse over a point of a widget with no button held.
void moveOver(QWidget *widget, QPoint pos);

} // namespace fixture
