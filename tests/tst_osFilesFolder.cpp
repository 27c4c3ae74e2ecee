// Where the three files are kept: beside the program or in the user's data folder, and why.
#include "Fixture.h"

#include "os/Errors.h"
#include "os/FileState.h"
#include "os/InPlaceWrite.h"
#include "os/Paths.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace fixture;

class TestOsFilesFolder : public QObject {
    Q_OBJECT
private slots:
    void filesFolder_data();
    void filesFolder();
#ifdef Q_OS_WIN
    void saveOfAFileHeldOpen();
#else
    void filesFolderProblems_data();
    void filesFolderProblems();
#endif
};

void TestOsFilesFolder::filesFolder_data()
{
    // How the executable's folder is made, inside a temporary folder unless it is a full path.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("userData");
    QTest::newRow("folder of the user's own") << "own" << false;
#ifdef Q_OS_WIN
    // Program Files is made in the test's folder and named so through the variables Windows sets.
    QTest::newRow("installed in Program Files") << "Program Files/Velm" << true;
    QTest::newRow("folder named Program Files elsewhere") << "own/Program Files/Velm" << false;
    // The installer's mark beside velm.exe, wherever it was installed: files beside it are not used.
    QTest::newRow("installed by the installer") << "installed/Velm" << true;
#else
    // /usr, permissions and mounts are Linux's; Windows has Program Files and access lists instead.
    QTest::newRow("folder named usr elsewhere") << "own/usr/bin" << false;
    QTest::newRow("installed in /usr/bin") << "/usr/bin" << true;
    QTest::newRow("link to /usr/bin, as /bin is") << "link" << true;
    QTest::newRow("folder without write permission") << "no-write" << true;
    QTest::newRow("read-only file system") << "read-only-mount" << true;
#endif
}

// The files stay beside the executable where the user can write, else go to the user's data folder, which is
// made when missing; nothing is copied or moved from the executable's folder.
void TestOsFilesFolder::filesFolder()
{
    QFETCH(QString, place);
    QFETCH(bool, userData);
    Folder folder;
    const QString exec = place.startsWith('/') ? place : folder.path(place);
    const QString data = folder.path("home/.local/share/Velm");
    os::SetExecDirForTests(exec);
    os::SetUserDataDirForTests(data);
    const auto forgetUserData = qScopeGuard([] { os::SetUserDataDirForTests(QString()); });
#ifdef Q_OS_WIN
    const QByteArray programFiles = qgetenv("ProgramFiles");
    qputenv("ProgramFiles", QDir::toNativeSeparators(folder.path("Program Files")).toLocal8Bit());
    const auto restoreProgramFiles = qScopeGuard([&] { qputenv("ProgramFiles", programFiles); });
#endif
    // Only folders made here are written to or changed; the system's folders are only looked at.
    std::optional<Tmpfs> tmpfs;
    if (place == "link") {
        QVERIFY(QFile::link("/usr/bin", exec));
    } else if (place == "read-only-mount") {
        tmpfs.emplace(folder, place, "ro,size=16k");
        if (!tmpfs->mounted())
            QSKIP(tmpfs->why());
    } else if (!place.startsWith('/')) {
        QVERIFY(QDir().mkpath(exec));
        writeFile(exec + "/Kanri1", cp932({"[Kanri]", "仕事", "[Kanri_No]", "10"}));
        if (place.startsWith("installed"))
            writeFile(exec + "/installed.txt", "Velm was installed here by its installer.\r\n");
    }
    // The folder made without write permission gets it back on every way out, so that it can be removed.
    const auto restore = qScopeGuard([&] {
        if (place == "no-write")
            QFile::setPermissions(exec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
#ifndef Q_OS_WIN
    if (place == "no-write") {
        if (geteuid() == 0)
            QSKIP("root writes whatever the permissions say");
        QVERIFY(QFile::setPermissions(exec, QFile::ReadOwner | QFile::ExeOwner));
    }
#endif

    const QString chosen = os::ExecDir();
    const bool chosenUserData = os::ExecDirIsUserData();

    QCOMPARE(chosen, (userData ? data : exec) + '/');
    QCOMPARE(chosenUserData, userData);
    QCOMPARE(QDir(data).exists(), userData);
    if (userData)
        QVERIFY(QDir(data).isEmpty());
    else
        QCOMPARE(QDir(folder.path("home")).exists(), false);
}

#ifdef Q_OS_WIN
// Scanners, indexers and sync tools open a file without letting others delete or replace it. While another
// process holds Data1 so, a save cannot rename over it: it tries for a while, then reports, and the file is
// as it was, with no temporary file left; once the file is let go, a save goes through.
void TestOsFilesFolder::saveOfAFileHeldOpen()
{
    Folder folder;
    const QString path = folder.path("Data1");
    writeFile(path, "old\r\n");
    HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    auto release = qScopeGuard([&] { CloseHandle(held); });
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveBytes(path, "new\r\n"));
    QCOMPARE(readFile(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(folder.path("")).entryList(QDir::Files), QStringList{"Data1"});
    release.dismiss();
    CloseHandle(held);
    os::SaveBytes(path, "new\r\n");
    QCOMPARE(readFile(path), QByteArray("new\r\n"));
}
#else
void TestOsFilesFolder::filesFolderProblems_data()
{
    // Names inside the test's folder: "exec" the executable's folder, "home" HOME; "" for unset.
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("dir");      // chosen, inside the test's folder; "" for none
    QTest::addColumn<QStringList>("said"); // what the problem says; nothing when there is none
    QTest::newRow("executable's folder named with a byte that is no UTF-8")
        << QByteArray("bin\xFF") << QByteArray("home") << QByteArray() << "home/.local/share/Velm/"
        << QStringList{"UTF-8", "bin", "home/.local/share/Velm"};
    QTest::newRow("HOME unset") << QByteArray("/usr/bin") << QByteArray() << QByteArray() << ""
                                << QStringList{"HOME が設定されていません"};
    QTest::newRow("HOME where a folder cannot be made")
        << QByteArray("/usr/bin") << QByteArray("a file") << QByteArray() << "a file/.local/share/Velm/"
        << QStringList{"a file/.local/share/Velm", "を作成できません"};
    QTest::newRow("relative XDG_DATA_HOME is ignored")
        << QByteArray("/usr/bin") << QByteArray("home") << QByteArray("relative") << "home/.local/share/Velm/"
        << QStringList{};
    QTest::newRow("full XDG_DATA_HOME") << QByteArray("/usr/bin") << QByteArray("home") << QByteArray("xdg")
                                        << "xdg/Velm/" << QStringList{};
}

// Where the files cannot be kept, the problem says what and where; nothing outside the test's folder is made.
void TestOsFilesFolder::filesFolderProblems()
{
    QFETCH(QByteArray, exec);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, xdg);
    QFETCH(QString, dir);
    QFETCH(QStringList, said);
    Folder folder;
    const QByteArray root = QFile::encodeName(folder.path(""));
    const auto inside = [&](const QByteArray &name) {
        return name.isEmpty() || name.startsWith('/') || name == "relative" ? name : root + '/' + name;
    };
    // The program cannot open a folder by such a name, nor can the temporary folder's clean-up: it is made
    // and removed by its bytes.
    const QByteArray besideKanri = inside(exec) + "/Kanri1";
    const auto removeExec = qScopeGuard([&] {
        if (!exec.startsWith('/')) {
            ::unlink(besideKanri.constData());
            ::rmdir(inside(exec).constData());
        }
    });
    if (!exec.startsWith('/')) {
        QCOMPARE(::mkdir(inside(exec).constData(), 0755), 0);
        const int fd = ::open(besideKanri.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "[Kanri]\r\nA\r\n", 12), ssize_t(12));
        ::close(fd);
    }
    if (home == "a file")
        writeFile(folder.path("a file"), "x");
    else if (!home.isEmpty())
        QCOMPARE(::mkdir(inside(home).constData(), 0755), 0);

    const os::FilesFolder chosen = os::ChooseFilesFolder(inside(exec), os::XdgDataFolder(inside(home), inside(xdg)));
    QCOMPARE(chosen.dir, dir.isEmpty() ? QString() : folder.path(dir));
    QVERIFY(chosen.userData);
    for (const QString &part : said)
        QVERIFY2(chosen.problem.contains(part), qPrintable(chosen.problem));
    QCOMPARE(chosen.problem.isEmpty(), said.isEmpty());
    if (said.isEmpty() || said[0] == "UTF-8")
        QVERIFY(QDir(chosen.dir).exists());
}
#endif

QTEST_GUILESS_MAIN(TestOsFilesFolder)
#include "tst_osFilesFolder.moc"
