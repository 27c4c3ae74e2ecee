#include "ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace ui {

namespace {

DialogHooks hooks;

QWidget *parentWindow() { return QApplication::activeWindow(); }

} // namespace

void SetDialogHooksForTests(DialogHooks h) { hooks = std::move(h); }

void ShowMessage(const QString &text)
{
    if (hooks.message)
        return hooks.message(text);
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    parentWindow());
    box.exec();
}

bool ConfirmWarning(const QString &text)
{
    if (hooks.confirm)
        return hooks.confirm(text);
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parentWindow());
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void ShowError(const QString &text)
{
    if (hooks.error)
        return hooks.error(text);
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    parentWindow());
    box.exec();
}

void ShowMessageLater(const QString &text)
{
    QTimer::singleShot(0, qApp, [text] { ShowMessage(text); });
}

} // namespace ui
