#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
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
    if (!chosen)
        return chosen;
    // "Excel 用 CSV (*.csv)": the extension between "*." and ")".
    const auto extension = [](const QString &type) {
        const qsizetype star = type.lastIndexOf(QStringLiteral("*."));
        return star < 0 ? QString() : type.mid(star + 2).chopped(1);
    };
    const QString wanted = extension(types.value(chosen->type));
    const QFileInfo info(chosen->path);
    QString path = chosen->path;
    // A name without an extension gets the type's; a name with the extension of another type offered (the
    // name suggested, the type changed after) gets the type's in its place.
    if (info.suffix().isEmpty())
        path += QLatin1Char('.') + wanted;
    else if (info.suffix().compare(wanted, Qt::CaseInsensitive) != 0 &&
             std::any_of(types.begin(), types.end(), [&](const QString &t) {
                 return info.suffix().compare(extension(t), Qt::CaseInsensitive) == 0;
             }))
        path = path.chopped(info.suffix().size()) + wanted;
    // The dialog asked about writing over the name it gave, not this one.
    if (path != chosen->path && QFileInfo::exists(path) &&
        !ConfirmWarning(QStringLiteral("%1 は既にあります。上書きしますか?").arg(QDir::toNativeSeparators(path))))
        return std::nullopt;
    chosen->path = path;
    return chosen;
}

std::optional<QString> AskOpenFile(const QString &caption, const QStringList &types)
{
    if (hooks.openFile)
        return hooks.openFile(types);
    const QString path =
        QFileDialog::getOpenFileName(parentWindow(), caption, QString(), types.join(QStringLiteral(";;")));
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
