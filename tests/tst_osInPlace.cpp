// A save of a file with owners, modes and second names as Unix has them: the file written in its place,
// and what is finished after a crash in the middle.
#include "Fixture.h"

#include "os/Errors.h"
#include "os/FileState.h"
#include "os/InPlaceWrite.h"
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

class TestOsInPlace : public QObject {
    Q_OBJECT
private slots:
#ifndef Q_OS_WIN // owners, modes and hard links as Unix has them
    void saveKeepsOwnerModeAndOtherNames();
    void interruptedInPlaceWriteIsFinished_data();
    void interruptedInPlaceWriteIsFinished();
    void killedInPlaceWriteLosesNothing();
    void fullDiskLeavesALinkedFileAsItWas();
    void saveThroughALinkSyncsTheTargetsFolder();
#endif
};

#ifndef Q_OS_WIN
// A save gives the new file the owner, group and mode of the old one, and a file with a second name keeps
// both names on the one file. Only a file of the test's own folder is changed.
void TestOsInPlace::saveKeepsOwnerModeAndOtherNames()
{
    Folder folder;
    const QString path = folder.path("Kanri1");
    const QByteArray native = QFile::encodeName(path);
    folder.write("Kanri1", {"old"});
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root)
        QCOMPARE(::chown(native.constData(), 1234, 2345), 0);
    os::SaveLines(path, {"new"});
    QCOMPARE(folder.read("Kanri1"), cp932({"new"}));
    struct stat after{};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(after.st_uid, uid_t(1234));
        QCOMPARE(after.st_gid, gid_t(2345));
    }

    const QByteArray other = QFile::encodeName(folder.path("other name"));
    QCOMPARE(::link(native.constData(), other.constData()), 0);
    for (const QStringList &lines : {QStringList{"linked", "longer than before"}, QStringList{"short"}}) {
        os::SaveLines(path, lines);
        QCOMPARE(folder.read("other name"), cp932(lines));
        QCOMPARE(folder.read("Kanri1"), cp932(lines));
    }
    // The room check of a save of such a file is the copy its write is finished from: prepared, it stands
    // beside the file with the file's mode; dropped, it goes.
    {
        os::PreparedSave save(path, "dropped\r\n");
        const QString part = os::InPlaceCopyPath(path) + ".part";
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(part).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(readFile(part), os::InPlaceCopyBytes(path, "dropped\r\n"));
    }
    QCOMPARE(folder.read("Kanri1"), cp932({"short"}));
    struct stat linked{}, second{};
    QCOMPARE(::stat(native.constData(), &linked), 0);
    QCOMPARE(::stat(other.constData(), &second), 0);
    QCOMPARE(linked.st_ino, second.st_ino);
    QCOMPARE(linked.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(folder.path("")).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left
}

namespace {

// Every file of a folder, hidden ones included.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Numbered lines, so that bytes of one version spliced into another show.
QByteArray version(const char *name, int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray(name) + ' ' + QByteArray::number(i) + " record line\r\n";
    return bytes;
}

} // namespace

// What a crash leaves at each step of the in-place write of a file with two names, and what the next start
// makes of it: the file as the last save meant it, whole, under both names, and no copy left behind.
void TestOsInPlace::interruptedInPlaceWriteIsFinished_data()
{
    const QByteArray old = version("old", 50), shorter = version("new", 30), longer = version("new", 80);
    QTest::addColumn<QByteArray>("file"); // the file as the crash left it
    QTest::addColumn<QByteArray>("copy"); // the complete copy left beside it (empty: none)
    QTest::addColumn<QByteArray>("part"); // an incomplete copy not yet named (empty: none)
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("killed while the copy was written") << old << QByteArray() << shorter.left(100) << old;
    QTest::newRow("killed before the first byte of the file") << old << shorter << QByteArray() << shorter;
    QTest::newRow("killed in the middle of the write")
        << shorter.left(700) + old.mid(700) << shorter << QByteArray() << shorter;
    QTest::newRow("killed before the new end was set")
        << shorter + old.mid(shorter.size()) << shorter << QByteArray() << shorter;
    QTest::newRow("killed while a longer content was written")
        << longer.left(old.size() + 40) + QByteArray(longer.size() - old.size() - 40, '\0') << longer << QByteArray()
        << longer;
    QTest::newRow("killed after the file was written") << longer << longer << QByteArray() << longer;
    QTest::newRow("killed after the copy was removed") << longer << QByteArray() << QByteArray() << longer;
}

void TestOsInPlace::interruptedInPlaceWriteIsFinished()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, expected);
    Folder folder;
    const QString path = folder.path("Data1");
    writeFile(path, file);
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder.path("other name")).constData()), 0);
    const QString copyPath = os::InPlaceCopyPath(path);
    QCOMPARE(QFileInfo(copyPath).absolutePath(), QFileInfo(path).absolutePath());
    if (!copy.isEmpty()) {
        writeFile(copyPath, os::InPlaceCopyBytes(path, copy));
        // A save while the copy waits is refused: the copy may hold a save that the file lacks.
        try {
            os::SaveBytes(path, "later\r\n");
            QFAIL("saved over a file whose copy was left");
        } catch (const os::FileError &e) {
            QVERIFY2(e.message().contains(os::NativePath(copyPath)), qPrintable(e.message()));
        }
        QCOMPARE(readFile(path), file);
    }
    if (!part.isEmpty())
        writeFile(copyPath + ".part", part);

    const QString told = os::FinishInterruptedWrite(path).finished;
    QCOMPARE(readFile(path), expected);
    QCOMPARE(folder.read("other name"), expected);
    QCOMPARE(filesIn(folder.path("")), (QStringList{"Data1", "other name"}));
    QCOMPARE(told.contains(os::NativePath(path)), !copy.isEmpty());
    QCOMPARE(os::FinishInterruptedWrite(path).finished, QString()); // told once
    os::SaveBytes(path, "later\r\n");
    QCOMPARE(folder.read("other name"), QByteArray("later\r\n"));

    // A copy left for a file that was removed since becomes the file.
    writeFile(copyPath, os::InPlaceCopyBytes(path, expected));
    QVERIFY(QFile::remove(path));
    QVERIFY(!os::FinishInterruptedWrite(path).finished.isEmpty());
    QCOMPARE(readFile(path), expected);
    QCOMPARE(filesIn(folder.path("")), (QStringList{"Data1", "other name"}));
}

// A process killed again and again in the middle of its in-place saves of a file with two names: whatever
// byte the kill cut the write at, the next start gives one of the saved versions whole.
void TestOsInPlace::killedInPlaceWriteLosesNothing()
{
    Folder folder;
    const QByteArray versionA = version("A", 120000), versionB = version("B", 90000);
    writeFile(folder.path("a"), versionA);
    writeFile(folder.path("b"), versionB);
    const QString path = folder.path("Data1");
    writeFile(path, versionA);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder.path("other name")).constData()), 0);
    const QString copyPath = os::InPlaceCopyPath(path);
    int cut = 0, kept = 0;
    quint32 seed = 20261215;
    for (int kill = 0; kill < 12; ++kill) {
        QProcess saver;
        saver.start(SAVER_PATH, {path, folder.path("a"), folder.path("b")});
        QVERIFY(saver.waitForStarted());
        // Killed while a copy is kept, after a pause of its own: the write over the file is under way then,
        // or about to begin, or just done.
        // Looked for without a pause, as the copy stands for milliseconds only.
        const QByteArray copyName = QFile::encodeName(copyPath);
        QDeadlineTimer deadline(20000);
        while (::access(copyName.constData(), F_OK) != 0)
            QVERIFY2(!deadline.hasExpired(), "no in-place write seen");
        seed = seed * 1103515245 + 12345;
        ::usleep((seed >> 16) % 4000);
        saver.kill();
        QVERIFY(saver.waitForFinished());
        const QByteArray now = readFile(path);
        cut += now != versionA && now != versionB;
        if (QFileInfo::exists(copyPath)) {
            ++kept;
            struct stat st{};
            QCOMPARE(::stat(QFile::encodeName(copyPath).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0640));
        }
        os::FinishInterruptedWrite(path);
        const QByteArray after = readFile(path);
        QVERIFY2(after == versionA || after == versionB,
                 qPrintable(QString("kill %1: %2 bytes").arg(kill).arg(after.size())));
        QCOMPARE(folder.read("other name"), after);
        QCOMPARE(filesIn(folder.path("")), (QStringList{"Data1", "a", "b", "other name"}));
    }
    qInfo("of 12 kills, %d left a copy and %d left the file cut in the middle of its write", kept, cut);
}

// A full disk in the middle of the in-place write of a file with two names: the room the file grows by is
// taken before its first byte changes, so the file stays as it was, and the copy goes. A real tmpfs of 4 KiB
// pages, filled up and given back seven pages: the room check (5 pages) and the copy (5) fit, the copy and
// the growth (4 more) do not.
void TestOsInPlace::fullDiskLeavesALinkedFileAsItWas()
{
    Folder folder;
    MOUNT_TMPFS(tmpfs, folder, "mnt", "size=256k");
    const QString mnt = tmpfs.path(), file = mnt + "/Data1";
    const QByteArray old(100, 'o');
    writeFile(file, old);
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(mnt + "/other name").constData()), 0);
    {
        QFile filler(mnt + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    QVERIFY(QFile::resize(mnt + "/filler", QFileInfo(mnt + "/filler").size() / 4096 * 4096 - 7 * 4096));
    try {
        os::SaveBytes(file, QByteArray(20000, 'n'));
        QFAIL("saved");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains("ディスクに空きがありません"), qPrintable(e.message()));
    }
    QCOMPARE(readFile(file), old);
    QCOMPARE(readFile(mnt + "/other name"), old);
    QCOMPARE(filesIn(mnt), (QStringList{"Data1", "filler", "other name"}));
    QCOMPARE(os::FinishInterruptedWrite(file).finished, QString());
    // With the room back, the save goes through.
    QVERIFY(QFile::resize(mnt + "/filler", 0));
    os::SaveBytes(file, QByteArray(20000, 'n'));
    QCOMPARE(readFile(mnt + "/other name"), QByteArray(20000, 'n'));
}

// A file reached through symbolic links is saved where the last link leads, and the link stays a link; the
// folder made lasting after the rename is that one, not the link's.
void TestOsInPlace::saveThroughALinkSyncsTheTargetsFolder()
{
    Folder folder;
    QDir(folder.path("")).mkpath("real");
    QDir(folder.path("")).mkpath("links");
    folder.write("real/Data1", {"old"});
    const QString link = folder.path("links/Data1"), chain = folder.path("Data1");
    QVERIFY(QFile::link("../real/Data1", link));
    QVERIFY(QFile::link("links/Data1", chain));
    const QString real = QFileInfo(folder.path("real")).canonicalFilePath();
    for (const QString &path : {link, chain}) {
        QCOMPARE(QFileInfo(os::SaveFolder(path)).canonicalFilePath(), real);
        QCOMPARE(QFileInfo(os::InPlaceCopyPath(path)).absolutePath(), os::SaveFolder(path));
        os::SaveLines(path, {"new", path});
        QCOMPARE(folder.read("real/Data1"), cp932({"new", path}));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(chain).isSymLink());
        QCOMPARE(filesIn(folder.path("real")), QStringList{"Data1"});
        QCOMPARE(filesIn(folder.path("links")), QStringList{"Data1"});
    }
    QCOMPARE(QFileInfo(os::SaveFolder(folder.path("real/Data1"))).canonicalFilePath(), real);
    QCOMPARE(QFileInfo(os::SaveFolder(folder.path("new file"))).canonicalFilePath(),
             QFileInfo(folder.path("")).canonicalFilePath());
}
#endif

QTEST_GUILESS_MAIN(TestOsInPlace)
#include "tst_osInPlace.moc"
