#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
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

std::optional<ChosenFile> AskSaveFile(const QString &caption, const QStringList &types, const QString &suggested)
{
    std::optional<ChosenFile> chosen;
    if (hooks.saveFile) {
        chosen = hooks.saveFile(types);
    } else {
        QString type = types.value(0);
        const QString path =
            QFileDialog::getSaveFileName(parentWindow(), caption, suggested, types.join(QStringLiteral(";;")), &type);
        if (!path.isEmpty())
            chosen = ChosenFile{path, int(std::max<qsizetype>(0, types.indexOf(type)))};
    }
    if (chosen && QFileInfo(chosen->path).suffix().isEmpty()) {
        // "Excel 用 CSV (*.csv)": the extension between "*" and ")".
        const QString type = types.value(chosen->type);
        const qsizetype star = type.lastIndexOf(QStringLiteral("*."));
        if (star >= 0)
            chosen->path += type.mid(star + 1).chopped(1);
    }
    return chosen;
}

std::optional<QString> AskOpenFile(const QString &caption, const QStringList &types)
{
    if (hooks.openFile)
        return hooks.openFile(types);
    const QString path = QFileDialog::getOpenFileName(parentWindow(), caption, QString(), types.join(QStringLiteral(";;")));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

const DialogHooks &CurrentDialogHooks() { return hooks; }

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
