#pragma once
// Modal boxes. Only windows call these; storage raises errors instead.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ui {

// A modal box with the text and an OK button.
void ShowMessage(const QString &text);
// A warning dialog with OK and Cancel; true on OK. Closing it without a button counts as Cancel.
bool ConfirmWarning(const QString &text);
// The default error handler's box.
void ShowError(const QString &text);
// A small dialog asking for one line of text, starting with the given text; nothing on Cancel.
std::optional<QString> AskText(const QString &caption, const QString &label, const QString &text);
// A dialog listing texts to choose one from, with OK and Cancel: the row chosen, nothing on Cancel.
std::optional<int> AskChoice(const QString &caption, const QString &label, const QStringList &texts);
// A message box shown once the event loop runs, after start-up has finished. Texts given before it shows
// share one box, a blank line between them, so that start-up says what is wrong in one place.
void ShowMessageLater(const QString &text);

// A file dialog's question: the types offered (such as "Excel 用 CSV (*.csv)"), the one chosen first, the
// folder it starts in, and for a save the name suggested and what will be written. More than one scope is a
// choice ("対象: 3件 (検索: 資料)", "対象: すべての要件 32件"), the first one chosen; a single one is said.
struct FileQuestion {
    QString caption;
    QStringList types;
    int type = 0;
    QString folder;
    QString name;
    QStringList scopes;
};
// The path, the index of the type chosen and of the scope; a name given without an extension gets the chosen
// type's.
struct ChosenFile {
    QString path;
    int type = 0;
    int scope = 0;
};
// The toolkit's own save dialog (the same on every system, so that it can hold the choice of scope); nothing
// on Cancel.
std::optional<ChosenFile> AskSaveFile(const FileQuestion &question);
// The system's dialog asking for a file to open; nothing on Cancel.
std::optional<ChosenFile> AskOpenFile(const FileQuestion &question);

// Tests answer the boxes instead of a user; an empty member leaves that box as it is.
struct DialogHooks {
    std::function<void(const QString &)> message;
    std::function<bool(const QString &)> confirm;
    std::function<void(const QString &)> error;
    std::function<std::optional<QString>(const QString &label, const QString &text)> ask;
    std::function<std::optional<int>(const QString &label, const QStringList &texts)> choose;
    std::function<std::optional<ChosenFile>(const QStringList &types)> saveFile;
    std::function<std::optional<QString>(const QStringList &types)> openFile;
    // The print dialog: the PDF file to print into, nothing for Cancel.
    std::function<std::optional<QString>()> print;
    // Sees what a file dialog was asked to offer, before saveFile or openFile answers.
    std::function<void(const FileQuestion &)> offered;
};
void SetDialogHooksForTests(DialogHooks hooks);
// The hooks set, for the other dialogs of this layer.
const DialogHooks &CurrentDialogHooks();

} // namespace ui
