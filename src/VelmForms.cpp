#include "VelmForms.h"
#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "UMainLock.h"
#include "USelect.h"

#include "os/Paths.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

// The lock of the data folder, held by the application until the program ends (ClaimDataFolder); none in
// tests that create the windows in their own process.
QPointer<FolderLock> folderLock;

} // namespace

bool ClaimDataFolder()
{
    // Released with the application, after the last window has written its files.
    auto lock = std::make_unique<FolderLock>(os::ExecDir());
    switch (lock->take()) {
    case FolderLock::Result::Taken:
        lock->setParent(QCoreApplication::instance());
        folderLock = lock.release();
        return true;
    case FolderLock::Result::InUse:
        // Asked once the box is closed, so that the running one's window ends up in front and focused.
        ui::ShowMessage(lock->message());
        lock->askHolderToRaise();
        return false;
    case FolderLock::Result::Failed:
        ui::ShowMessage(lock->message());
        return false;
    }
    return false;
}

void CreateAllForms()
{
    ui::Application::CreateForm(Main_Form);
    ui::Application::SetMainForm(Main_Form);
    ui::Application::CreateForm(Alog);
    ui::Application::CreateForm(Input_Form);
    ui::Application::CreateForm(Select_Form);
    for (ui::Form *form : std::initializer_list<ui::Form *>{Main_Form, Alog, Input_Form, Select_Form})
    {
        QObject::connect(form, &ui::Form::findKey, Main_Form, &TMain_Form::FormFindKey);
        QObject::connect(form, &ui::Form::undoKey, Main_Form, &TMain_Form::FormUndoKey);
        QObject::connect(form, &ui::Form::redoKey, Main_Form, &TMain_Form::FormRedoKey);
    }
    // The font command of the main window changes Font_name; each window then sets its own controls.
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Main_Form, &TMain_Form::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Alog, &TAlog::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Input_Form, &TInput_Form::Font_Set);
    QObject::connect(Main_Form, &TMain_Form::fontNameChanged, Select_Form, &TSelect_Form::Font_Set);
    if (folderLock)
        QObject::connect(folderLock, &FolderLock::raiseRequested, Main_Form, &TMain_Form::folderLockRaiseRequested);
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
