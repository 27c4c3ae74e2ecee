#pragma once
// The application object: initialises the toolkit, creates the windows and runs the event loop.

#include <QApplication>
#include <memory>

namespace ui {

class Form;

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
