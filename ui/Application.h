#pragma once
// The application object: initialises the toolkit, creates the windows and runs the event loop.

#include <QApplication>
#include <memory>

namespace ui {

class Form;

// Puts the toolkit's own texts (the buttons of a message box, the font dialog) into Japanese whatever the
// user's locale, as the rest of the interface is: from the copy built into the program when it has one,
// else from the system's translations. False when neither is there; the toolkit then speaks English and
// everything still works. The application object calls it; calling it again changes nothing.
bool InstallToolkitTranslation();

class Application {
public:
    Application(int &argc, char **argv);
    ~Application();

    // Creates a window, sets its reference before its create handler runs, then runs that handler.
    template <class T> static void CreateForm(T *&ref)
    {
        ref = new T();
        ref->runCreate();
    }

    // The window whose close ends the program.
    static void SetMainForm(Form *form);
    static Form *MainForm();

    // Runs the event loop until the main window is closed.
    int run();

private:
    std::unique_ptr<QApplication> app_;
};

} // namespace ui
