#pragma once
// What every test needs: files written as users' files are (code page 932, CR LF), and a true start-up of
// the four windows over a temporary folder, with the program's boxes answered and recorded.

#include "ui/Dialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace ui {
class ListBox;
class MenuItem;
} // namespace ui

namespace fixture {

// The record separator, as header lines are written in the tests.
inline const QString H = "^!**)&#&-";
// Four requirements over the items 10, 12 and 15: one done, one deleted, one with two items and one with details.
inline const QStringList fourRequirements{H + ",1,0,0,2024/01/01",
                                          "0,10",
                                          "one",
                                          "d1",
                                          H + ",2,1,0,2024/01/01",
                                          "0,12",
                                          "two",
                                          H + ",3,0,1,2024/01/01",
                                          "0",
                                          "three",
                                          H + ",4,0,0,2024/01/01",
                                          "0,10,15",
                                          "four"};

// The settings file as another program left it: item "beta" added with number 13, and a requirement stored.
inline const QStringList theirs{"[Kanri]", "A",  "B",  "C",    "beta", "[Kanri_No]",  "10",
                                "11",      "12", "13", "[No]", "14",   "[Youken_No]", "5"};

// Five management items, A to E, numbered 10 to 14, as the settings file holds them.
inline QStringList items5()
{
    return {"[Kanri]", "A", "B", "C", "D", "E", "[Kanri_No]", "10", "11", "12", "13", "14", "[No]", "15"};
}

// A face this system has, other than the designed ones, to be stored as the chosen one: the start's "Font:" line
// names it as stored.
QString presentFace();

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
    QStringList asked;                        // the text each line dialog started with
    std::optional<QString> askAnswer;         // what the user types into it; nothing for Cancel
    QStringList choices;                      // the texts the last choice dialog listed
    std::optional<int> chooseAnswer;          // the row the user chooses there; nothing for Cancel
    std::optional<ui::ChosenFile> saveAnswer; // the file and type chosen in a save dialog; nothing for Cancel
    std::optional<QString> openAnswer;        // the file chosen in an open dialog
    std::optional<QString> printAnswer;       // the PDF file the print dialog prints into; nothing for Cancel
    void clear() { messages.clear(), errors.clear(), confirms.clear(), asked.clear(), choices.clear(); }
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

// A small tmpfs mounted on a new folder inside a test's own folder, unmounted when the guard goes out of scope,
// on every path out of the test (a failed check included). Mounting needs root and the right to mount; where
// either is missing, mounted() is false and why() says so, for the test to skip.
class Tmpfs {
public:
    Tmpfs(const Folder &folder, const QString &name, const QString &options);
    ~Tmpfs();
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    bool mounted() const { return mounted_; }
    QString path() const { return path_; }
    const char *why() const { return why_; }

private:
    QString path_;
    bool mounted_ = false;
    const char *why_ = "";
};

// Mounts a tmpfs as `guard` on the folder `name` of `folder`, or skips the test where that is not possible.
#define MOUNT_TMPFS(guard, folder, name, options)                                                                      \
    const fixture::Tmpfs guard(folder, name, options);                                                                 \
    if (!guard.mounted())                                                                                              \
        QSKIP(guard.why());

// Creates the four windows over the folder and lets the event loop run once (boxes shown after start-up
// appear then); the destructor tears them down and resets every unit.
class Startup {
public:
    explicit Startup(Folder &folder, bool activate = true);
    ~Startup();
};

// What a test class starts each test function from: a fresh folder (begin, in its init), with the clock standing at
// now when one is given and the windows started over the folder when started; end, in its cleanup, ends them.
class PerTest {
protected:
    void begin(bool started, std::optional<QDateTime> now = std::nullopt);
    void end();
    // Writes Data1, lists every requirement in it and shows the first row, as a user's click does.
    void showFirstOf(const QStringList &data);

    Folder *folder = nullptr;
    Startup *start = nullptr;
};

// Moves the mouse over a point of a widget with no button held.
void moveOver(QWidget *widget, QPoint pos);

// A press and release of a mouse button over a widget, as a user clicks it.
void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);
// A click on a row of a list: on its text, or on its check box.
enum class On { Text, Box };
void clickRow(ui::ListBox *list, int row, Qt::MouseButton button = Qt::LeftButton, On on = On::Text);
// A key pressed and released while the widget has the focus.
void typeKey(QWidget *widget, Qt::Key key);
// The rows of a list, as texts; checked rows begin with "[x] ".
QStringList rows(const ui::ListBox *list, bool marks = false);
// The log lines, newest first, without their time stamps.
QStringList logLines();
// Chooses a command of an open popup menu.
void choose(ui::MenuItem *item);
// Chooses a face at a size in pixels with the Font command of the management list's menu.
void chooseFont(const QString &face, int pixels);
// Opens the management list's menu with a right click and chooses the command.
void fromMenu(ui::MenuItem *item);
// The command of the management list's menu whose caption is text, in a submenu too; none when there is none.
ui::MenuItem *menuItem(const QString &text);
// Stores requirement number into the data file in use: into its record, or as a new one where none has it.
void storeAnyway(int number, const QStringList &lines);
// Types a name into the main window's name field and releases a mouse button over "追加/変更".
void addItem(const QString &name, Qt::MouseButton button = Qt::LeftButton);
// Types the title and details into the input window and releases a mouse button over "追加/変更".
void typeAndStore(const QString &title, const QString &details, Qt::MouseButton button = Qt::LeftButton);
// Checks the rows of the management list, and only those, with clicks on their boxes.
void checkItems(const QList<int> &rows);
// Items A (10), B (12), C (15) and the requirements data; the windows started over them (start replaced) and
// every requirement listed with "一覧or".
void startListed(Folder *folder, Startup *&start, const QStringList &data = fourRequirements);

// Environment variables that a test sets, put back as they were (or unset again) when the guard goes.
class Environment {
public:
    explicit Environment(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            saved_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    ~Environment()
    {
        for (const auto &[name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> saved_;
};

} // namespace fixture
