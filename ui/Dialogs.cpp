/*
 * Asks the user through modal boxes and file dialogs and turns the answer into a plain value, or
 * nothing on Cancel. The functions share one set of hooks, and a hook that is set answers in place
 * of its box. A save answer, whether from the hook or the dialog, then goes through the same
 * extension repair and overwrite question before it is returned. Texts for later are gathered in a
 * list that a zero timer empties into a single box.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

DialogHooks hooks;

// Null when no window of the program is active; the box then has no parent.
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
    // The flag tells Cancel from an empty text: confirming an empty field returns an empty string,
    // not nothing.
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
    // The row is found again from its text, so the texts offered must differ from each other.
    return static_cast<int>(texts.indexOf(answer));
}

namespace {

// The line under the file name and type that says what will be written, with radio buttons when there is a
// choice: the group holds them, its checked id the one chosen.
void addScopes(QFileDialog &dialog, const QStringList &scopes, QButtonGroup &group)
{
    // Without a grid layout the scopes are left out; the group then stays empty and its
    // checkedId() is -1, which AskSaveFile turns into scope 0.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid || scopes.isEmpty())
        return;
    auto *box = new QWidget(&dialog);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    if (scopes.size() == 1)
        column->addWidget(new QLabel(scopes[0], box));
    // Runs only for two scopes or more. Each button's id is its index in scopes, so checkedId()
    // can serve directly as ChosenFile::scope.
    for (int i = 0; scopes.size() > 1 && i < scopes.size(); ++i) {
        auto *button = new QRadioButton(scopes[i], box);
        button->setChecked(i == 0);
        group.addButton(button, i);
        column->addWidget(button);
    }
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

std::optional<ChosenFile> AskSaveFile(const FileQuestion &q)
{
    if (hooks.offered)
        hooks.offered(q);
    std::optional<ChosenFile> chosen;
    const QStringList &types = q.types;
    if (hooks.saveFile) {
        chosen = hooks.saveFile(types);
    } else {
        QFileDialog dialog(parentWindow(), q.caption, q.folder, types.join(QStringLiteral(";;")));
        // Must come before addScopes: a native dialog has no widget layout that could hold the
        // radio buttons.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectNameFilter(types.value(q.type));
        dialog.selectFile(q.name);
        QButtonGroup group;
        addScopes(dialog, q.scopes, group);
        // A filter not found in types and a group without a checked button both give -1; each is
        // raised to 0, the first entry.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = ChosenFile{dialog.selectedFiles().constFirst(),
                                int(std::max<qsizetype>(0, types.indexOf(dialog.selectedNameFilter()))),
                                std::max(0, group.checkedId())};
    }
    if (!chosen)
        return chosen;
    // "Excel 用 CSV (*.csv)": the extension between "*." and ")".
    const auto extension = [](const QString &type) {
        // For the example above, mid() leaves "csv)" and chopped(1) drops the bracket. A type
        // without "*." gives an empty string.
        const qsizetype star = type.lastIndexOf(QStringLiteral("*."));
        return star < 0 ? QString() : type.mid(star + 2).chopped(1);
    };
    const QString wanted = extension(types.value(chosen->type));
    const QFileInfo info(chosen->path);
    // With "csv" wanted and a txt type also offered, "list" becomes "list.csv" and "list.txt"
    // becomes "list.csv", while "list.CSV" stays as typed. "list.v2" also stays, as long as no
    // offered type has the extension "v2".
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

std::optional<ChosenFile> AskOpenFile(const FileQuestion &q)
{
    if (hooks.offered)
        hooks.offered(q);
    if (hooks.openFile) {
        // The hook answers with a path alone, so the type asked for first is returned as the
        // chosen one.
        const auto path = hooks.openFile(q.types);
        return path ? std::optional(ChosenFile{*path, q.type}) : std::nullopt;
    }
    QString type = q.types.value(q.type);
    const QString path =
        QFileDialog::getOpenFileName(parentWindow(), q.caption, q.folder, q.types.join(QStringLiteral(";;")), &type);
    if (path.isEmpty())
        return std::nullopt;
    return ChosenFile{path, int(std::max<qsizetype>(0, q.types.indexOf(type)))};
}

const DialogHooks &CurrentDialogHooks() { return hooks; }

void ShowMessageLater(const QString &text)
{
    // A non-empty list means a timer is already pending: the first text starts it, later ones only
    // join the list.
    static QStringList waiting;
    waiting << text;
    if (waiting.size() > 1)
        return; // the box already on its way shows this text too
    QTimer::singleShot(0, qApp, [] {
        // Taken out and cleared before the box opens, because the box runs its own event loop: a
        // text given meanwhile must find the list empty to start a new timer.
        const QString all = waiting.join(QStringLiteral("\n\n"));
        waiting.clear();
        ShowMessage(all);
    });
}

} // namespace ui
