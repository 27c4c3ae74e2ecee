#include "Backup.h"
#include "History.h"
#include "Requirements.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "ui/Dialogs.h"
#include "ui/PopupMenu.h"

// The main window's part in taking changes back: the menu commands and keys of undo and redo, the restore
// of a backup, and showing the files again afterwards. The rules are in History and Backup.

void TMain_Form::PopupMenu1Show()
{
    pop_undo->action()->setEnabled(history::CanUndo());
    pop_redo->action()->setEnabled(history::CanRedo());
}

void TMain_Form::pop_undoClick() { historyStep(true); }
void TMain_Form::pop_redoClick() { historyStep(false); }
void TMain_Form::FormUndoKey() { historyStep(true); }
void TMain_Form::FormRedoKey() { historyStep(false); }

void TMain_Form::historyStep(bool back)
{
    const history::Outcome outcome = back ? history::Undo() : history::Redo();
    switch (outcome.result) {
    case history::Outcome::Nothing:
        return Alog->msglb_log(back ? QStringLiteral("元に戻す操作がありません")
                                    : QStringLiteral("やり直す操作がありません"));
    case history::Outcome::Refused:
        return Alog->msglb_log((back ? QStringLiteral("元に戻せません: ") : QStringLiteral("やり直せません: ")) +
                               outcome.message + QStringLiteral(" (") + outcome.refusal + QLatin1Char(')'));
    case history::Outcome::Done:
        break;
    }
    showFilesAgain(outcome.written);
    Alog->msglb_log((back ? QStringLiteral("元に戻しました: ") : QStringLiteral("やり直しました: ")) + outcome.message);
}

void TMain_Form::showFilesAgain(const QStringList &written)
{
    if (written.contains(Kanri_file)) {
        // The items and their marks as the file holds them now; the font too (face and size), should the step
        // have been one.
        reloadItems(Kanri_Read(Kanri_file), QString());
        if (Font_Load(Kanri_file))
            emit fontNameChanged();
    }
    Select_Form->Relist(written);
    if (written.contains(data_file))
        Input_Form->Reshow();
    requirements::Written(written);
}

void TMain_Form::pop_restoreClick()
{
    const QString &folder = execDir();
    const std::vector<backup::Entry> list = backup::List(folder, os::Now().date());
    if (list.empty())
        return ui::ShowMessage(backup::NoneYet(folder));
    QStringList texts;
    for (const backup::Entry &e : list)
        texts << backup::Describe(e);
    const auto chosen = ui::AskChoice(QStringLiteral("バックアップから復元"),
                                      QStringLiteral("戻すバックアップ (新しい順。「-2」などの付いたものは、"
                                                     "復元する前のファイルを残したもの):"),
                                      texts);
    if (!chosen)
        return;
    const QString name = list[*chosen].name;
    if (!ui::ConfirmWarning(
            QStringLiteral("%1 のバックアップに戻しますか。\n今のファイルは先にバックアップします").arg(name)))
        return;
    const QString kept = backup::Keep(folder, os::Now().date());
    {
        history::Step step(QStringLiteral("バックアップから復元:") + name);
        backup::Restore(folder, name);
    }
    showFilesAgain({Kanri_file, data_file, delete_file});
    Alog->msglb_log(
        QStringLiteral("バックアップ %1 から復元しました (今までのファイルは %2 に残しました)").arg(name, kept));
}
