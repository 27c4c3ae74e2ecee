#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Dispatch.h"
#include "ui/Form.h"

#include "os/Errors.h"

#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace ui {

namespace {
QPointer<Form> mainForm;
}

void HandleException(std::exception_ptr error) noexcept
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const os::Error &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    try {
        ShowError(message);
    } catch (...) {
    }
}

namespace {

// The application's default face is one the font database knows styles of. Under Wine the system names
// "MS Shell Dlg", a substitute name that the database lists without any style; the font dialog starts on the
// default face and reads its missing first style (a crash in the toolkit). A real face with styles stands in
// then; on Windows and Linux the system's own face is kept.
void ensureDefaultFaceHasStyles()
{
    QFont font = QGuiApplication::font();
    if (!QFontDatabase::styles(font.family()).isEmpty())
        return;
    for (const char *face : {"Meiryo UI", "Yu Gothic UI", "MS UI Gothic", "Segoe UI", "Tahoma", "Noto Sans CJK JP"}) {
        if (!QFontDatabase::styles(QLatin1String(face)).isEmpty()) {
            font.setFamilies({QLatin1String(face)});
            QGuiApplication::setFont(font);
            return;
        }
    }
}

} // namespace

bool InstallToolkitTranslation()
{
    static QTranslator translator;
    if (!translator.isEmpty())
        return true;
    const QString name = QStringLiteral("qtbase_ja.qm");
    const QString builtIn = QStringLiteral(":/i18n/") + name;
    const bool loaded = QFile::exists(builtIn)
                            ? translator.load(builtIn)
                            : translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return loaded && QCoreApplication::installTranslator(&translator);
}

Application::Application(int &argc, char **argv) : app_(std::make_unique<QApplication>(argc, argv))
{
    QApplication::setApplicationName(QStringLiteral("Velm"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed menu entry and icon carry this name; a copy outside the install finds no icon and
    // keeps the platform's.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velm.Velm"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.velm.Velm")));
    InstallToolkitTranslation();
    ensureDefaultFaceHasStyles();
}

Application::~Application() = default;

void Application::SetMainForm(Form *form) { mainForm = form; }

Form *Application::MainForm() { return mainForm; }

int Application::run()
{
    if (mainForm) {
        mainForm->show();
        // Without a window manager nobody would activate the window, and its first activation matters.
        mainForm->activateWindow();
    }
    return QApplication::exec();
}

} // namespace ui
