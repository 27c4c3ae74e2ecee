// One Velm per data folder: the folder's claim and its runtime files; a start finishing an interrupted write.
#include "Fixture.h"
#include "FolderClaim.h"

#include "UMain.h"
#include "USelect.h"

#include "os/TextFile.h"
#include "ui/CheckListBox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cstdio>
#include <memory>

using namespace fixture;

class TestUMainFolder : public QObject {
    Q_OBJECT
private slots:
    void oneProgramPerFolder();
#ifndef Q_OS_WIN // links, owners and modes as Unix has them
    void runtimeFilesAreNotReachedThroughLinks();
    void runtimeFolderThatCannotBeUsed();
#endif
    void folderThatCannotBeLocked();
#ifndef Q_OS_WIN // files with several names are written in place on Unix only
    void interruptedWriteFinishedAtStart();
#endif
};

void TestUMainFolder::oneProgramPerFolder()
{
    // The request files go into a runtime folder of the test's own (on Windows: the temporary folder's).
    Folder runtime, one, two, otherRuntime, otherTemp;
    const Environment environment({"XDG_RUNTIME_DIR", "TMPDIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
#ifdef Q_OS_WIN
    const QString sameFolder = one.path("") + "/./"; // another spelling of the same folder
    const QString sameFolderShown = QDir::toNativeSeparators(QDir::cleanPath(one.path("")));
#else
    QVERIFY(QFile::link(one.path(""), two.path("link")));
    const QString sameFolder = two.path("link") + "/";
    const QString sameFolderShown = QDir::toNativeSeparators(QDir::cleanPath(two.path("link")));
#endif

    auto first = std::make_unique<FolderClaim>(one.path(""));
    QCOMPARE(first->take(), FolderClaim::Result::Taken);
    QCOMPARE(first->problem(), QString());
    QVERIFY(QDir(one.path("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()); // nothing in the folder
    // The same folder however it is reached: in use, and the holder is asked for its window.
    FolderClaim second(sameFolder);
    QCOMPARE(second.take(), FolderClaim::Result::InUse);
    QVERIFY2(second.message().contains(sameFolderShown), qPrintable(second.message()));
    QSignalSpy raise(first.get(), &FolderClaim::raiseRequested);
    second.askHolderToRaise();
    QVERIFY(raise.wait(5000));
    // Whatever the environment of the start: another runtime folder, or none and another temporary folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path("")));
    FolderClaim otherSession(one.path(""));
    QCOMPARE(otherSession.take(), FolderClaim::Result::InUse);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(otherTemp.path("")));
    FolderClaim noSession(sameFolder);
    QCOMPARE(noSession.take(), FolderClaim::Result::InUse);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    // Another folder runs side by side.
    FolderClaim other(two.path(""));
    QCOMPARE(other.take(), FolderClaim::Result::Taken);
    // Released at the end, the folder is free for the next start.
    first.reset();
    FolderClaim next(one.path(""));
    QCOMPARE(next.take(), FolderClaim::Result::Taken);

    // A holder started without a runtime folder keeps its request file in Velm's own folder in the temporary
    // folder; a start with a runtime folder finds it there.
    Folder three;
    qunsetenv("XDG_RUNTIME_DIR");
    FolderClaim holder(three.path(""));
    QCOMPARE(holder.take(), FolderClaim::Result::Taken);
    QSignalSpy holderRaise(&holder, &FolderClaim::raiseRequested);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path("")));
    FolderClaim withSession(three.path(""));
    QCOMPARE(withSession.take(), FolderClaim::Result::InUse);
    withSession.askHolderToRaise();
    QVERIFY(holderRaise.wait(5000));
}

#ifndef Q_OS_WIN
namespace {

// The names in a folder, links and files alike.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A link planted where the request file goes is never followed: not by the holder that makes the file, not by
// a second start that writes the request. A file of another user there does not stop the start.
void TestUMainFolder::runtimeFilesAreNotReachedThroughLinks()
{
    Folder runtime, data, victim;
    const Environment environment({"XDG_RUNTIME_DIR"});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path("")));
    victim.write("Data1", {"^!**)&#&-,1,0,0,2024/01/01", "0", "title"});
    const QByteArray victimBytes = victim.read("Data1");
    QString request;
    {
        FolderClaim probe(data.path(""));
        QCOMPARE(probe.take(), FolderClaim::Result::Taken);
        QCOMPARE(entries(runtime.path("")).size(), 1);
        request = runtime.path(entries(runtime.path("")).first());
    }
    QVERIFY(entries(runtime.path("")).isEmpty()); // removed at the end

    // Planted before the start.
    QVERIFY(QFile::link(victim.path("Data1"), request));
    auto first = std::make_unique<FolderClaim>(data.path(""));
    QCOMPARE(first->take(), FolderClaim::Result::Taken);
    QCOMPARE(victim.read("Data1"), victimBytes);
    QVERIFY(!QFileInfo(request).isSymLink());
    QSignalSpy raise(first.get(), &FolderClaim::raiseRequested);
    FolderClaim second(data.path(""));
    QCOMPARE(second.take(), FolderClaim::Result::InUse);
    second.askHolderToRaise();
    QVERIFY(raise.wait(5000));
    QCOMPARE(victim.read("Data1"), victimBytes);

    // Planted while it runs: a second start writes nothing through it.
    QVERIFY(QFile::remove(request));
    QVERIFY(QFile::link(victim.path("Data1"), request));
    second.askHolderToRaise();
    QCOMPARE(victim.read("Data1"), victimBytes);
    // The holder puts its own file back, and watches that, not what the link led to.
    QTRY_VERIFY(QFileInfo(request).isFile() && !QFileInfo(request).isSymLink());
    QCOMPARE(victim.read("Data1"), victimBytes);

    // A file of another user (as root only: a test may give its own files to nobody).
    if (::geteuid() != 0)
        return;
    first.reset();
    writeFile(request, "theirs\n");
    QCOMPARE(::chown(QFile::encodeName(request).constData(), 65534, 65534), 0);
    FolderClaim again(data.path(""));
    QCOMPARE(again.take(), FolderClaim::Result::Taken);
    QCOMPARE(QFileInfo(request).ownerId(), uint(::geteuid()));
    QCOMPARE(QFileInfo(request).size(), 0);
}

// A runtime folder that cannot hold the request file is named in what the log will say, and Velm starts all
// the same: the folder is claimed by its lock, not by a file there.
void TestUMainFolder::runtimeFolderThatCannotBeUsed()
{
    Folder temp, data;
    const Environment environment({"XDG_RUNTIME_DIR", "TMPDIR"});
    // Open to others, and Velm's own folder in the temporary folder made open by someone else first.
    QVERIFY(QDir().mkdir(temp.path("shared")));
    QCOMPARE(::chmod(QFile::encodeName(temp.path("shared")).constData(), 0755), 0);
    const QString own = temp.path("velm-") + QString::number(::geteuid());
    QVERIFY(QDir().mkdir(own));
    QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp.path("shared")));
    qputenv("TMPDIR", QFile::encodeName(temp.path("")));
    {
        FolderClaim claim(data.path(""));
        QCOMPARE(claim.take(), FolderClaim::Result::Taken);
        for (const QString &part : {temp.path("shared"), own, QString("前面に出ません")})
            QVERIFY2(claim.problem().contains(part), qPrintable(claim.problem()));
        QVERIFY(entries(temp.path("shared")).isEmpty());
        QVERIFY(entries(own).isEmpty());
        // A second start is still refused; its request goes nowhere.
        FolderClaim second(data.path(""));
        QCOMPARE(second.take(), FolderClaim::Result::InUse);
        second.askHolderToRaise();
        QVERIFY(entries(own).isEmpty());
    }
    // A runtime folder on a read-only file system: the request file cannot be made, and the log will say why.
    MOUNT_TMPFS(tmpfs, temp, "ro", "ro,mode=0700,size=64k");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmpfs.path()));
    FolderClaim claim(data.path(""));
    QCOMPARE(claim.take(), FolderClaim::Result::Taken);
    QVERIFY2(claim.problem().contains(QDir::toNativeSeparators(tmpfs.path())), qPrintable(claim.problem()));
    QVERIFY2(claim.problem().contains("読み取り専用"), qPrintable(claim.problem()));
}
#endif

// A folder that cannot be locked (here: it is gone) stops the start, and the message names it.
void TestUMainFolder::folderThatCannotBeLocked()
{
    Folder data;
    FolderClaim claim(data.path("gone"));
    QCOMPARE(claim.take(), FolderClaim::Result::Failed);
    QVERIFY2(claim.message().contains(QDir::toNativeSeparators(data.path("gone"))), qPrintable(claim.message()));
}

#ifndef Q_OS_WIN
// A start after a crash in the middle of an in-place write finishes it before the files are read, and says so
// once, naming the file.
void TestUMainFolder::interruptedWriteFinishedAtStart()
{
    Folder folder;
    const QStringList saved{"^!**)&#&-,1,0,0,2024/01/01", "0,10", "the saved title",
                            "^!**)&#&-,2,0,0,2024/01/02", "0",    "second"};
    const QStringList old{"^!**)&#&-,1,0,0,2024/01/01", "0", "old title", "old details", "more old details",
                          "^!**)&#&-,2,0,0,2024/01/02", "0", "second",    "old tail"};
    const QByteArray whole = cp932(saved);
    writeFile(folder.path("Data1"), whole.left(30) + cp932(old).mid(30));
    writeFile(os::InPlaceCopyPath(folder.path("Data1")), os::InPlaceCopyBytes(folder.path("Data1"), whole));
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[No]", "11"});
    {
        Startup start(folder);
        QCOMPARE(folder.read("Data1"), whole);
        QCOMPARE(folder.boxes.messages.size(), 1);
        QVERIFY2(folder.boxes.messages[0].contains(QDir::toNativeSeparators(folder.path("Data1"))),
                 qPrintable(folder.boxes.messages[0]));
        clickRow(Main_Form->kanri_CB, 0);
        QCOMPARE(rows(Select_Form->Select_CB), QStringList{"the saved title"});
    }
    QVERIFY(!QFile::exists(os::InPlaceCopyPath(folder.path("Data1"))));
    folder.boxes.clear();
    Startup again(folder);
    QVERIFY(folder.boxes.messages.isEmpty());
}
#endif

QTEST_MAIN(TestUMainFolder)
#include "tst_UMainFolder.moc"
