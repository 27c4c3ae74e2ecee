#include "ui/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace ui {

namespace {

DialogHooks hooks;

QWidget *parentWindow() { return QApplication::activeWindow(); }

} // namespace

void SetDialogHooksForTests(DialogHooks h) { hooks = std::move(h); }

namespace {

int showBox(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QApplication::applicationName(), text, buttons, parentWindow());
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    return box.exec();
}

} // namespace

void ShowMessage(const QString &text)
{
    if (hooks.message)
        return hooks.message(text);
    showBox(QMessageBox::NoIcon, text, QMessageBox::Ok);
}

bool ConfirmWarning(const QString &text)
{
    if (hooks.confirm)
        return hooks.confirm(text);
    return showBox(QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void ShowError(const QString &text)
{
    if (hooks.error)
        return hooks.error(text);
    showBox(QMessageBox::Critical, text, QMessageBox::Ok);
}

std::optional<QString> AskText(const QString &caption, const QString &label, const QString &text)
{
    if (hooks.ask)
        return hooks.ask(label, text);
    bool ok = false;
    const QString answer = QInputDialog::getText(parentWindow(), caption, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

std::optional<int> AskChoice(const QString &caption, const QString &label, const QStringList &texts)
{
    if (hooks.choose)
        return hooks.choose(label, texts);
    bool ok = false;
    const QString answer = QInputDialog::getItem(parentWindow(), caption, label, texts, 0, false, &ok);
    if (!ok || !texts.contains(answer))
        return std::nullopt;
    return static_cast<int>(texts.indexOf(answer));
}

void ShowMessageLater(const QString &text)
{
    static QStringList waiting;
    waiting << text;
    if (waiting.size() > 1)
        return; // the box already on its way shows this text too
    QTimer::singleShot(0, qApp, [] {
        const QString all = waiting.join(QStringLiteral("\n\n"));
        waiting.clear();
        ShowMessage(all);
    });
}

} // namespace ui
