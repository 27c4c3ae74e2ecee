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

// Tests answer the boxes instead of a user; an empty member leaves that box as it is.
struct DialogHooks {
    std::function<void(const QString &)> message;
    std::function<bool(const QString &)> confirm;
    std::function<void(const QString &)> error;
    std::function<std::optional<QString>(const QString &label, const QString &text)> ask;
    std::function<std::optional<int>(const QString &label, const QStringList &texts)> choose;
};
void SetDialogHooksForTests(DialogHooks hooks);

} // namespace ui
