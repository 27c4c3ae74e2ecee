#include "VelmForms.h"
#include "FolderClaim.h"
#include "Reminders.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Paths.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

// The claim of the data folder, held by the application until the program ends (ClaimDataFolder); none in
// tests that create the windows in their own process.
QPointer<FolderClaim> folderClaim;

} // namespace

bool ClaimDataFolder()
{
    // Released with the application, after the last window has written its files.
    auto claim = std::make_unique<FolderClaim>(os::ExecDir());
    switch (claim->take()) {
    case FolderClaim::Result::Taken:
        claim->setParent(QCoreApplication::instance());
        folderClaim = claim.release();
        return true;
    case FolderClaim::Result::InUse:
        // Asked once the box is closed, so that the running one's window ends up in front and focused.
        ui::ShowMessage(claim->message());
        claim->askHolderToRaise();
        return false;
    case FolderClaim::Result::Failed:
        ui::ShowMessage(claim->message());
        return false;
    }
    return false;
}

QString ClaimedDataFolder() { return folderClaim ? folderClaim->folder() : QString(); }

void CreateAllForms()
{
    ui::Application::CreateForm(Main_Form);
    ui::Application::SetMainForm(Main_Form);
    ui::Application::CreateForm(Alog);
    ui::Application::CreateForm(Input_Form);
    ui::Application::CreateForm(Select_Form);
    for (ui::Form *form : std::initializer_list<ui::Form *>{Main_Form, Alog, Input_Form, Select_Form}) {
        QObject::connect(form, &ui::Form::findKey, Main_Form, &TMain_Form::FormFindKey);
        QObject::connect(form, &ui::Form::undoKey, Main_Form, &TMain_Form::FormUndoKey);
        QObject::connect(form, &ui::Form::redoKey, Main_Form, &TMain_Form::FormRedoKey);
    }
    // The font command of the main window changes Font_name; each window then sets its own controls.
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Main_Form, &TMain_Form::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Alog, &TAlog::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Input_Form, &TInput_Form::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Select_Form, &TSelect_Form::Font_Set);
    Main_Form->placeLog();
    for (const QString &note : std::as_const(Main_Form->startNotes))
        Alog->msglb_log(note);
    if (folderClaim) {
        QObject::connect(folderClaim, &FolderClaim::raiseRequested, Main_Form, &TMain_Form::folderLockRaiseRequested);
        if (!folderClaim->problem().isEmpty())
            Alog->msglb_log(folderClaim->problem());
    }
    Reminders_Create();
}

void DestroyAllForms()
{
    ui::Application::SetMainForm(nullptr);
    delete Select_Form;
    delete Input_Form;
    delete Alog;
    delete Main_Form;
    USelect_Reset();
    UInput_Reset();
    UAlog_Reset();
    UMain_Reset();
}
