// The folders of the files and of Velm's own: where the files are kept, the folder lock and the runtime folder,
// and what another account leaves in them.
#include "Fixture.h"
#include "OwnSettings.h"

#include "os/Errors.h"
#include "os/FileState.h"
#include "os/FolderLock.h"
#include "os/OwnFile.h"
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

class TestOsFolders : public QObject {
    Q_OBJECT
private slots:
    void folderLockByIdentity();
    void folderLockGoesWithItsProcess();
#ifndef Q_OS_WIN // owners, modes and links as Unix has them
    void folderLockWhereFoldersCannotBeLocked();
    void runtimeFolder_data();
    void runtimeFolder();
    void ownFilesOnly_data();
    void ownFilesOnly();
    void foreignCopyIsLeftAlone_data();
    void foreignCopyIsLeftAlone();
    void folderLockOfAnotherAccountIsPassedOver();
    void ownFileReadOnlyWhenPlainlyTheUsers_data();
    void ownFileReadOnlyWhenPlainlyTheUsers();
    void ownFileSavedNeverThroughALink();
#endif
};

// One lock per folder, whatever path reaches it; other folders are locked side by side; the lock goes with
// the object that holds it.
void TestOsFolders::folderLockByIdentity()
{
    Folder one, two;
#ifdef Q_OS_WIN
    const QString sameFolder = one.path("") + "/./";
#else
    QVERIFY(QFile::link(one.path(""), two.path("link")));
    const QString sameFolder = two.path("link") + "/";
#endif
    auto first = std::make_unique<os::FolderLock>();
    QCOMPARE(first->take(one.path("")), os::FolderLock::Result::Taken);
    os::FolderLock second;
    QCOMPARE(second.take(sameFolder), os::FolderLock::Result::InUse);
    QCOMPARE(second.identity(), first->identity());
    os::FolderLock other;
    QCOMPARE(other.take(two.path("")), os::FolderLock::Result::Taken);
    QVERIFY(other.identity() != first->identity());
    QVERIFY(QDir(one.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()); // nothing written
    first.reset();
    os::FolderLock next;
    QCOMPARE(next.take(sameFolder), os::FolderLock::Result::Taken);

    os::FolderLock missing;
    QCOMPARE(missing.take(one.path("missing")), os::FolderLock::Result::Failed);
    QVERIFY(!missing.error().isEmpty());
}

// A holder that is killed leaves no lock behind: the next start takes the folder, with no stale file to judge.
void TestOsFolders::folderLockGoesWithItsProcess()
{
    Folder folder;
    QProcess holder;
    holder.start(LOCKHOLDER_PATH, {folder.path("")});
    QVERIFY(holder.waitForStarted());
    const auto end = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 20000);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    os::FolderLock lock;
    QCOMPARE(lock.take(folder.path("")), os::FolderLock::Result::InUse);
    holder.kill();
    QVERIFY(holder.waitForFinished());
    os::FolderLock after;
    QCOMPARE(after.take(folder.path("")), os::FolderLock::Result::Taken);
}

#ifndef Q_OS_WIN
namespace {

// Gives a file or folder inside a test's folder to the account nobody (root only), without following a link.
bool giveToNobody(const QString &path) { return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0; }

void makeFolder(const QString &path, mode_t mode)
{
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// A file system that locks no folder (NFS): the lock is taken on a file named after the folder's identity in the
// runtime folder, with the same one-per-folder rule; a link at that name is not followed.
void TestOsFolders::folderLockWhereFoldersCannotBeLocked()
{
    Folder runtime, one, two, victim;
    const fixture::Environment environment({"XDG_RUNTIME_DIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    os::FolderLock::SetFolderLocksRefusedForTests(true);
    const auto undo = qScopeGuard([] { os::FolderLock::SetFolderLocksRefusedForTests(false); });
    QVERIFY(QFile::link(one.path(""), two.path("link")));

    auto first = std::make_unique<os::FolderLock>();
    QCOMPARE(first->take(one.path("")), os::FolderLock::Result::Taken);
    const QString lockFile = runtime.path("velm-" + first->identity() + ".lock");
    QVERIFY(QFileInfo(lockFile).isFile());
    os::FolderLock second;
    QCOMPARE(second.take(two.path("link")), os::FolderLock::Result::InUse);
    first.reset();
    auto next = std::make_unique<os::FolderLock>();
    QCOMPARE(next->take(one.path("")), os::FolderLock::Result::Taken); // the file stays, its lock is gone
    next.reset();

    writeFile(victim.path("Data1"), "data\r\n");
    QVERIFY(QFile::remove(lockFile));
    QVERIFY(QFile::link(victim.path("Data1"), lockFile));
    os::FolderLock planted;
    QCOMPARE(planted.take(one.path("")), os::FolderLock::Result::Failed);
    QVERIFY2(planted.error().contains(lockFile), qPrintable(planted.error()));
    QCOMPARE(readFile(victim.path("Data1")), QByteArray("data\r\n"));
}

void TestOsFolders::runtimeFolder_data()
{
    // xdg: what XDG_RUNTIME_DIR is ("" unset); own: what stands at velm-<uid> in the temporary folder first.
    // used: "runtime", "own" or "" for none; said: what the problem says (nothing when there is none).
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("runtime folder of the user's own, 0700") << "0700" << "" << "runtime" << QStringList{};
    QTest::newRow("no runtime folder: one of Velm's own is made") << "" << "" << "own" << QStringList{};
    QTest::newRow("no runtime folder: Velm's own from an earlier run") << "" << "0700" << "own" << QStringList{};
    QTest::newRow("runtime folder open to others") << "0755" << "" << "own" << QStringList{"runtime", "0755"};
    QTest::newRow("runtime folder the user cannot write") << "0500" << "" << "own" << QStringList{"runtime", "0500"};
    QTest::newRow("runtime folder is a link") << "link" << "" << "own" << QStringList{"runtime", "シンボリックリンク"};
    QTest::newRow("runtime folder of another user")
        << "nobody" << "" << "own" << QStringList{"runtime", "ほかのユーザー"};
    QTest::newRow("relative runtime folder") << "relative" << "" << "own" << QStringList{"相対パス"};
    QTest::newRow("own folder made first by another user")
        << "" << "nobody" << "" << QStringList{"velm-", "ほかのユーザー"};
    QTest::newRow("own folder open to others") << "" << "0777" << "" << QStringList{"velm-", "0777"};
    QTest::newRow("own folder is a link") << "" << "link" << "" << QStringList{"velm-", "シンボリックリンク"};
    QTest::newRow("own folder is a file") << "" << "file" << "" << QStringList{"velm-", "フォルダではありません"};
    QTest::newRow("both refused") << "0755" << "0755" << "" << QStringList{"runtime", "velm-"};
}

// Runtime files go only into a folder of the user's own that no one else may enter; a folder that is not such
// is passed over (or refused) and named, never changed.
void TestOsFolders::runtimeFolder()
{
    QFETCH(QString, xdg);
    QFETCH(QString, own);
    QFETCH(QString, used);
    QFETCH(QStringList, said);
    if ((xdg == "nobody" || own == "nobody") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    Folder folder;
    const fixture::Environment environment({"XDG_RUNTIME_DIR", "TMPDIR"});
    qputenv("TMPDIR", QFile::encodeName(folder.path("tmp")));
    makeFolder(folder.path("tmp"), 0755);
    makeFolder(folder.path("elsewhere"), 0700);
    const QString runtime = folder.path("runtime");
    const QString ownPath = folder.path("tmp/velm-") + QString::number(::geteuid());
    const auto plant = [&](const QString &path, const QString &what) {
        if (what == "link")
            QVERIFY(QFile::link(folder.path("elsewhere"), path));
        else if (what == "file")
            writeFile(path, "x");
        else if (what == "nobody") {
            makeFolder(path, 0700);
            QVERIFY(giveToNobody(path));
        } else if (!what.isEmpty() && what != "relative")
            makeFolder(path, mode_t(what.toUInt(nullptr, 8)));
    };
    plant(runtime, xdg);
    plant(ownPath, own);
    if (xdg == "relative")
        qputenv("XDG_RUNTIME_DIR", "runtime");
    else if (xdg.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QFileInfo ownBefore(ownPath);

    const os::RuntimeFolder chosen = os::UserRuntimeFolder();
    QCOMPARE(chosen.path, used == "runtime" ? runtime : used == "own" ? ownPath : QString());
    for (const QString &part : said)
        QVERIFY2(chosen.problem.contains(part == "runtime" ? QDir::toNativeSeparators(runtime)
                                         : part == "velm-" ? QDir::toNativeSeparators(ownPath)
                                                           : part),
                 qPrintable(chosen.problem));
    QCOMPARE(chosen.problem.isEmpty(), said.isEmpty());
    if (used == "own") {
        struct stat st{};
        QCOMPARE(::lstat(QFile::encodeName(ownPath).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
    // What stood at Velm's own name is as it was: no mode or owner changed, nothing made through a link.
    if (!own.isEmpty()) {
        const QFileInfo ownAfter(ownPath);
        QCOMPARE(ownAfter.permissions(), ownBefore.permissions());
        QCOMPARE(ownAfter.ownerId(), ownBefore.ownerId());
    }
    QVERIFY(QDir(folder.path("elsewhere")).isEmpty());
}

void TestOsFolders::ownFilesOnly_data()
{
    // What stands at the file's place before; whether a write there is done.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("written");
    QTest::newRow("the user's own file") << "own" << true;
    QTest::newRow("nothing: not made by a write") << "" << false;
    QTest::newRow("a link to the user's data file") << "link" << false;
    QTest::newRow("a second name of the user's data file") << "hard link" << false;
    QTest::newRow("a file of another user") << "nobody" << false;
    QTest::newRow("a pipe") << "pipe" << false;
}

// A runtime file is written only when it is the user's own plain file; made anew, whatever stood there goes
// (a link itself, not what it leads to), and the new file is the user's own.
void TestOsFolders::ownFilesOnly()
{
    QFETCH(QString, planted);
    QFETCH(bool, written);
    if (planted == "nobody" && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    Folder folder;
    const QString data = folder.path("Data1");
    const QByteArray dataBytes = "^!**)&#&-,1,0,0,2024/01/01\r\n0\r\ntitle\r\n";
    writeFile(data, dataBytes);
    const QString path = folder.path("velm-1-2.raise");
    if (planted == "own" || planted == "nobody")
        writeFile(path, "old line\n");
    if (planted == "nobody")
        QVERIFY(giveToNobody(path));
    if (planted == "link")
        QVERIFY(QFile::link(data, path));
    if (planted == "hard link")
        QCOMPARE(::link(QFile::encodeName(data).constData(), QFile::encodeName(path).constData()), 0);
    if (planted == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    QCOMPARE(os::WriteOwnFile(path, "raise\n"), written);
    QCOMPARE(readFile(data), dataBytes);
    if (planted.isEmpty())
        QVERIFY(!QFileInfo::exists(path));
    if (planted == "own")
        QCOMPARE(readFile(path), QByteArray("raise\nne\n")); // over its start, never cut short
    if (planted == "nobody")
        QCOMPARE(readFile(path), QByteArray("old line\n"));

    QString reason;
    QVERIFY2(os::CreateOwnFile(path, &reason), qPrintable(reason));
    QCOMPARE(readFile(data), dataBytes);
    struct stat st{};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_nlink, nlink_t(1));
    QCOMPARE(st.st_size, off_t(0));
    QVERIFY(os::WriteOwnFile(path, "raise\n"));
    QCOMPARE(readFile(path), QByteArray("raise\n"));
}
// What stands at the name of an in-place write's copy without being the program's copy for this file: never
// applied, neither read whole nor removed, and never in the way of a save of the file; the log is told why.
void TestOsFolders::foreignCopyIsLeftAlone_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a copy without the mark") << "unmarked";
    QTest::newRow("a copy marked for another file") << "other file";
    QTest::newRow("a copy whose content was changed") << "changed";
    QTest::newRow("a copy that others may write") << "open to all";
    QTest::newRow("a copy with a second name") << "linked";
    QTest::newRow("a link to a private file") << "link";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a copy of another account") << "nobody";
}

void TestOsFolders::foreignCopyIsLeftAlone()
{
    QFETCH(QString, planted);
    if (planted == "nobody" && ::geteuid() != 0)
        QSKIP("only root may give a file to another account");
    Folder folder;
    const QString path = folder.path("Data1"), copy = os::InPlaceCopyPath(path);
    writeFile(path, "saved\r\n");
    writeFile(folder.path("private"), "secret\r\n");
    QByteArray marked = os::InPlaceCopyBytes(path, "planted\r\n");
    if (planted == "unmarked")
        writeFile(copy, "planted\r\n");
    else if (planted == "other file")
        writeFile(copy, os::InPlaceCopyBytes(folder.path("private"), "planted\r\n"));
    else if (planted == "changed")
        writeFile(copy, marked.replace("planted", "PLANTED"));
    else if (planted == "link")
        QVERIFY(QFile::link(folder.path("private"), copy));
    else if (planted == "folder")
        QVERIFY(QDir().mkdir(copy));
    else
        writeFile(copy, marked);
    if (planted == "open to all")
        QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0666), 0);
    if (planted == "linked")
        QCOMPARE(::link(QFile::encodeName(copy).constData(), QFile::encodeName(folder.path("second")).constData()), 0);
    if (planted == "nobody")
        QVERIFY(giveToNobody(copy));

    const os::InterruptedWrite left = os::FinishInterruptedWrite(path);
    QCOMPARE(left.finished, QString());
    QVERIFY2(left.ignored.contains(os::NativePath(copy)), qPrintable(left.ignored));
    QCOMPARE(readFile(path), QByteArray("saved\r\n"));
    QCOMPARE(readFile(folder.path("private")), QByteArray("secret\r\n"));
    struct stat st{};
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &st), 0); // left where it is
    os::SaveBytes(path, "later\r\n");
    QCOMPARE(readFile(path), QByteArray("later\r\n"));
    // A file with a second name is written in place, with its copy at that name: what stands there is not
    // replaced, and that save is refused instead.
    if (planted == "nobody") {
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder.path("other")).constData()), 0);
        QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveBytes(path, "linked\r\n"));
        QCOMPARE(readFile(path), QByteArray("later\r\n"));
        QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
    }
}

// Any account that may read the data folder may lock it: a lock that only another account's process holds does
// not stop the user's Velm, which keeps one Velm per folder through its runtime folder instead, even once the
// other account lets go.
void TestOsFolders::folderLockOfAnotherAccountIsPassedOver()
{
    if (::geteuid() != 0)
        QSKIP("only root may run a process as another account");
    Folder runtime, data;
    const fixture::Environment environment({"XDG_RUNTIME_DIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    const QByteArray dir = QFile::encodeName(data.path(""));
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) { // the other account's process: the lock, then its own account, then it waits
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    bool ended = false;
    const auto end = [&] {
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ended = true;
        }
    };
    const auto guard = qScopeGuard(end);
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    ::close(ready[0]);

    os::FolderLock first;
    QCOMPARE(first.take(data.path("")), os::FolderLock::Result::Taken);
    QVERIFY2(first.notice().contains("65534"), qPrintable(first.notice()));
    os::FolderLock second;
    QCOMPARE(second.take(data.path("")), os::FolderLock::Result::InUse);
    end();
    os::FolderLock third;
    QCOMPARE(third.take(data.path("")), os::FolderLock::Result::InUse);
    QVERIFY(third.notice().isEmpty());
}

// Velm.ini and the autostart entry are read only when they are plainly the user's own.
void TestOsFolders::ownFileReadOnlyWhenPlainlyTheUsers_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("read");
    QTest::newRow("a private file of the user's") << "own" << true;
    QTest::newRow("a link to a file of the user's") << "link" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("a file others may write") << "writable" << false;
    QTest::newRow("a file of another account") << "foreign" << false;
    QTest::newRow("a file with a second name") << "second name" << false;
    QTest::newRow("nothing") << "missing" << false;
}

void TestOsFolders::ownFileReadOnlyWhenPlainlyTheUsers()
{
    QFETCH(QString, what);
    QFETCH(bool, read);
    Folder folder;
    const QString path = folder.path("Velm.ini");
    folder.write("target", {"[Sort]", "Order=title"});
    if (what == "link")
        QVERIFY(QFile::link(folder.path("target"), path));
    else if (what == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (what == "second name")
        QCOMPARE(::link(QFile::encodeName(folder.path("target")).constData(), QFile::encodeName(path).constData()), 0);
    else if (what != "missing") {
        QVERIFY(QFile::copy(folder.path("target"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        if (what == "writable")
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        if (what == "foreign" && (::geteuid() != 0 || !giveToNobody(path)))
            QSKIP("giving a file to another account needs root");
    }
    QString why;
    const std::optional<QByteArray> bytes = os::ReadOwnFile(path, &why);
    QCOMPARE(bytes.has_value(), read);
    QCOMPARE(why.isEmpty(), read || what == "missing");
    if (read)
        QCOMPARE(*bytes, QByteArray("[Sort]\r\nOrder=title\r\n"));
}

// A save of Velm.ini replaces a link at the name with a private file of its own; the link's target is never
// written.
void TestOsFolders::ownFileSavedNeverThroughALink()
{
    Folder folder;
    folder.write("target", {"the user's other file"});
    const QByteArray before = folder.read("target");
    const QString path = folder.path("Velm.ini");
    QVERIFY(QFile::link(folder.path("target"), path));
    OwnSettings_Put(path, "Sort", {{"Order", "title"}}); // as every write of Velm.ini
    QCOMPARE(folder.read("target"), before);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(os::ReadOwnFile(path), std::optional<QByteArray>("[Sort]\nOrder=title\n"));
    QCOMPARE(int(QFileInfo(path).permissions() & 0x0077), 0);
    QCOMPARE(QDir(folder.path("")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             (QStringList{"Velm.ini", "target"})); // no part left beside it
}
#endif

QTEST_GUILESS_MAIN(TestOsFolders)
#include "tst_osFolders.moc"
