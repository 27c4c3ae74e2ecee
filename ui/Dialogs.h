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

// The system's dialog asking where to save a file, offering the types given (such as "Excel 用 CSV (*.csv)"),
// the first one chosen. The path and the index of the type chosen; nothing on Cancel. A name given without an
// extension gets the chosen type's.
struct ChosenFile {
    QString path;
    int type = 0;
};
std::optional<ChosenFile> AskSaveFile(const QString &caption, const QStringList &types, const QString &suggested);
// The system's dialog asking for a file to open; nothing on Cancel.
std::optional<QString> AskOpenFile(const QString &caption, const QStringList &types);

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
};
void SetDialogHooksForTests(DialogHooks hooks);
// The hooks set, for the other dialogs of this layer.
const DialogHooks &CurrentDialogHooks();

} // namespace ui
