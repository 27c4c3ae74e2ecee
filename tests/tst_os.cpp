#include "Fixture.h"

#include "os/ByteScan.h"
#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/FileState.h"
#include "os/FolderLock.h"
#include "os/Paths.h"
#include "os/TextFile.h"

#include <QDeadlineTimer>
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

class TestOs : public QObject {
    Q_OBJECT
private slots:
    void byteScansAgreeWithPlainLoops();
    void saveOfPiecesGivesTheStateOfWhatItWrote();
    void readers_data();
    void readers();
    void byteOrderMark_data();
    void byteOrderMark();
    void saveWritesCodePageWithCrLf();
    void unrepresentableTextIsRefusedBeforeWriting();
    void typedFormsStoredAsTheirCounterparts_data();
    void typedFormsStoredAsTheirCounterparts();
    void textCheckAgreesWithTheDecoder();
    void undecodableBytesAreNotWrittenBack();
    void failedSaveLeavesTheOldFile();
    void saveWatchSeesWhatEverySaveReplaced();
    void newFilesAndSecondNames();
    void fullDiskLeavesTheOldFile();
    void preparedSaveChangesNothingUntilCommitted();
#ifndef Q_OS_WIN // owners, modes and hard links as Unix has them
    void saveKeepsOwnerModeAndOtherNames();
    void interruptedInPlaceWriteIsFinished_data();
    void interruptedInPlaceWriteIsFinished();
    void killedInPlaceWriteLosesNothing();
    void fullDiskLeavesALinkedFileAsItWas();
    void saveThroughALinkSyncsTheTargetsFolder();
#endif
    void folderIsNotAMissingFile();
    void fileErrorsInJapanese_data();
    void fileErrorsInJapanese();
    void realFileErrorsInJapanese();
    void strToInt_data();
    void strToInt();
    void timeAndDateFormats();
    void filesFolder_data();
    void filesFolder();
#ifdef Q_OS_WIN
    void saveOfAFileHeldOpen();
#else
    void filesFolderProblems_data();
    void filesFolderProblems();
#endif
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
#endif
};

// The scans read sixteen bytes at a time where the processor allows: at every place of a short text, across
// each edge of such a block, they answer as a loop over single bytes does (and so in a build without them).
void TestOs::byteScansAgreeWithPlainLoops()
{
    qInfo("vector scans: %s", os::VectorScans() ? "on" : "off");
    const auto paired = [](QByteArrayView b) {
        for (qsizetype i = 0; i + 1 < b.size(); ++i)
            if ((b[i] == '\r') != (b[i + 1] == '\n'))
                return false;
        return true;
    };
    for (qsizetype size = 0; size <= 40; ++size) {
        const QByteArray lines = QByteArray("ab\r\n").repeated(10).left(size);
        QCOMPARE(os::PairedLineEnds(lines), paired(lines));
        for (qsizetype at = 0; at < size; ++at)
            for (const char c : {'\r', '\n', 'x'}) {
                QByteArray b = lines;
                b[at] = c;
                QCOMPARE(os::PairedLineEnds(b), paired(b));
            }
    }
    for (const QByteArray needle : {QByteArray("\n^!**)&#&-"), QByteArray("x"), QByteArray("\x82\xa0")}) {
        const os::BytesFinder finder(needle);
        for (qsizetype size = 0; size <= 48; ++size)
            for (qsizetype at = 0; at + needle.size() <= size; ++at) {
                QByteArray hay(size, 'a');
                hay.replace(at, needle.size(), needle);
                for (const qsizetype from : {qsizetype(0), at, at + 1})
                    QCOMPARE(finder.in(hay, from), QByteArrayView(hay).indexOf(needle, from));
            }
    }
}

// A save given in pieces writes them one after another; its state is the state of the file it wrote, and a
// rewrite of the same size after it gives the path another state. A file of two names is written in place
// and has the state of what was written there.
void TestOs::saveOfPiecesGivesTheStateOfWhatItWrote()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data1");
    const QByteArray head("head\r\n"), tail("tail\r\n");
    for (const bool linked : {false, true}) {
        writeFile(path, "old");
        if (linked) {
#ifdef Q_OS_WIN
            continue;
#else
            const QByteArray other = QFile::encodeName(dir.filePath("other"));
            QCOMPARE(::link(QFile::encodeName(path).constData(), other.constData()), 0);
#endif
        }
        os::PreparedSave save(path, {QByteArrayView(head), QByteArrayView("new\r\n"), QByteArrayView(tail)});
        save.commit();
        QCOMPARE(readFile(path), head + "new\r\n" + tail);
        QVERIFY(save.state().known());
        QVERIFY(save.state().same(os::StateAt(path)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(head + "NEW\r\n" + tail), qint64(head.size() + 5 + tail.size()));
        file.close();
        QVERIFY(!save.state().same(os::StateAt(path)));
    }
}

void TestOs::readers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("readLines"); // line reader
    QTest::addColumn<QStringList>("loadLines"); // whole-file load

    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("no end on the last line") << QByteArray("a\r\nb") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r\nc") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("CR alone, no LF anywhere")
        << QByteArray("a\r\rb\r") << QStringList{"a", "", "b"} << QStringList{"a", "", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << QStringList{"", "", "x"}
                                      << QStringList{"", "", "x"};
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{};
    QTest::newRow("code page 932") << cp932({"管理項目", "表示"}) << QStringList{"管理項目", "表示"}
                                   << QStringList{"管理項目", "表示"};
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF\xE8\xA6\x81\r\nb") << QStringList{"要", "b"} << QStringList{"要", "b"};
    QTest::newRow("UTF-16 LE byte-order mark") << QByteArray("\xFF\xFE"
                                                             "a\0\r\0\n\0b\0",
                                                             10)
                                               << QStringList{"\xFF\xFE"
                                                              "a"} // not honoured line by line
                                               << QStringList{"a", "b"};
}

void TestOs::readers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, readLines);
    QFETCH(QStringList, loadLines);
    Folder folder;
    writeFile(folder.path("f"), bytes);
    QCOMPARE(os::LoadLines(folder.path("f")), loadLines);
    if (QByteArray(QTest::currentDataTag()).contains("UTF-16"))
        return; // the line reader reads code page 932 and UTF-8 only
    QCOMPARE(os::ReadLines(folder.path("f")), readLines);
}

void TestOs::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<os::Bom>("mark");
    QTest::addColumn<int>("length");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF"
                                         "a")
                           << os::Bom::Utf8 << 3;
    QTest::newRow("UTF-16 LE, nothing after it") << QByteArray("\xFF\xFE") << os::Bom::Utf16LE << 2;
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0a", 4) << os::Bom::Utf16BE << 2;
    QTest::newRow("code page text") << cp932({"要件"}) << os::Bom::None << 0;
    QTest::newRow("empty file") << QByteArray() << os::Bom::None << 0;
    QTest::newRow("UTF-8 mark cut short") << QByteArray("\xEF\xBB") << os::Bom::None << 0;
    QTest::newRow("mark after the first byte") << QByteArray("a\xEF\xBB\xBF") << os::Bom::None << 0;
}

void TestOs::byteOrderMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(os::Bom, mark);
    QFETCH(int, length);
    QCOMPARE(os::ByteOrderMark(bytes), mark);
    QCOMPARE(os::BomLength(mark), length);
}

void TestOs::saveWritesCodePageWithCrLf()
{
    Folder folder;
    os::SaveLines(folder.path("f"), {"要件", "", "x,y"});
    QCOMPARE(folder.read("f"), cp932({"要件", "", "x,y"}));
    os::SaveLines(folder.path("f"), {});
    QCOMPARE(folder.read("f"), QByteArray());
}

void TestOs::unrepresentableTextIsRefusedBeforeWriting()
{
    Folder folder;
    folder.write("f", {"old"});
    try {
        os::SaveLines(folder.path("f"), {"ok", "price 5€ 😀", "€"});
        QFAIL("no error raised");
    } catch (const os::EncodingError &e) {
        QCOMPARE(e.message(), QString("保存できない文字があります:€😀"));
    }
    QCOMPARE(folder.read("f"), cp932({"old"}));
}

void TestOs::typedFormsStoredAsTheirCounterparts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("wave dash") << "10時\u301C12時"
                               << QByteArray("10\x8E\x9E\x81\x60"
                                             "12\x8E\x9E");
    QTest::newRow("minus sign") << "\u2212" << QByteArray("\x81\x7C");
    QTest::newRow("double vertical line") << "\u2016" << QByteArray("\x81\x61");
    QTest::newRow("cent sign") << "\u00A2" << QByteArray("\x81\x91");
    QTest::newRow("pound sign") << "\u00A3" << QByteArray("\x81\x92");
    QTest::newRow("not sign") << "\u00AC" << QByteArray("\x81\xCA");
    QTest::newRow("em dash") << "\u2014" << QByteArray("\x81\x5C");
    QTest::newRow("the code page's own forms")
        << "\uFF5E\uFF0D\u2225\uFFE0\uFFE1\uFFE2\u2015"
        << QByteArray("\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA\x81\x5C");
}

// What input methods and web pages give for a character the code page holds under another code point is
// stored as that character, and reads back as it; the decoding is not changed by it.
void TestOs::typedFormsStoredAsTheirCounterparts()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QCOMPARE(os::Encode(typed), stored);
    QCOMPARE(os::Decode(stored), os::AsStored(typed));
    // Characters with no counterpart are refused as before.
    QVERIFY_THROWS_EXCEPTION(os::EncodingError, os::Encode(typed + "\u2053"));
}

void TestOs::undecodableBytesAreNotWrittenBack()
{
    Folder folder;
    writeFile(folder.path("f"), QByteArray("ok\r\n\x80\xFF\r\n"));
    QCOMPARE(os::ReadLines(folder.path("f")).size(), 2); // readable for display
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::ReadLines(folder.path("f"), os::Fidelity::Exact));
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::LoadLines(folder.path("f"), os::Fidelity::Exact));
}

void TestOs::failedSaveLeavesTheOldFile()
{
    Folder folder;
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveLines(folder.path("no/such/folder/f"), {"x"}));
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::ReadAll(folder.path("missing")));
    // A folder where the file should be: the save cannot replace it.
    QDir(folder.path("")).mkdir("f");
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveLines(folder.path("f"), {"x"}));
}

// A real full disk: a tiny tmpfs filled up. Needs root and the right to mount.
void TestOs::fullDiskLeavesTheOldFile()
{
    Folder folder;
    MOUNT_TMPFS(tmpfs, folder, "mnt", "size=64k");
    const QString mnt = tmpfs.path();
    const QString file = mnt + "/Kanri1";
    const QByteArray old = cp932({"[Kanri]", "仕事", "[Kanri_No]", "10"});
    writeFile(file, old);
    {
        QFile filler(mnt + "/filler");
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QStringList big;
    for (int i = 0; i < 200; ++i)
        big << QString("管理項目の名前 %1").arg(i);
    try {
        os::SaveLines(file, big);
        QFAIL("saved");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains("ディスクに空きがありません"), qPrintable(e.message()));
    }
    QStringList small{"[Kanri]", "x"}; // fits Qt's write buffer: the case that commit() alone misses
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveLines(file, small));
    QCOMPARE(readFile(file), old);
    QCOMPARE(QDir(mnt).entryList(QDir::Files).size(), 2); // no temporary file left behind

    // Room for a part of the content: the write is cut short without a reason from the platform, and the
    // message says what happened.
    QFile::resize(mnt + "/filler", QFileInfo(mnt + "/filler").size() - 8192);
    try {
        os::SaveBytes(file, QByteArray(40000, 'x'));
        QFAIL("saved");
    } catch (const os::FileError &e) {
        QVERIFY2(e.message().contains("ディスクがいっぱいかもしれません: 40000 バイト中 ") &&
                     e.message().contains(os::NativePath(file)) && !e.message().contains("Unknown"),
                 qPrintable(e.message()));
    }
    QCOMPARE(readFile(file), old);
    QCOMPARE(QDir(mnt).entryList(QDir::Files).size(), 2);
}

void TestOs::preparedSaveChangesNothingUntilCommitted()
{
    Folder folder;
    folder.write("f", {"old"});
    {
        os::PreparedSave save(folder.path("f"), "new\r\n");
        QCOMPARE(folder.read("f"), cp932({"old"}));
    }
    QCOMPARE(folder.read("f"), cp932({"old"})); // dropped without commit
    QCOMPARE(QDir(folder.path("")).entryList(QDir::Files), QStringList{"f"});
    os::PreparedSave save(folder.path("f"), "new\r\n");
    save.commit();
    QCOMPARE(folder.read("f"), QByteArray("new\r\n"));
}

// A folder where a file should be is said to be one by the readers, as by the writers.
#ifndef Q_OS_WIN
// A save gives the new file the owner, group and mode of the old one, and a file with a second name keeps
// both names on the one file. Only a file of the test's own folder is changed.
void TestOs::saveKeepsOwnerModeAndOtherNames()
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
void TestOs::interruptedInPlaceWriteIsFinished_data()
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

void TestOs::interruptedInPlaceWriteIsFinished()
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
void TestOs::killedInPlaceWriteLosesNothing()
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
void TestOs::fullDiskLeavesALinkedFileAsItWas()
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
void TestOs::saveThroughALinkSyncsTheTargetsFolder()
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

void TestOs::folderIsNotAMissingFile()
{
    Folder folder;
    QDir(folder.path("")).mkdir("Data1");
    for (auto op : {std::function<void()>([&] { os::FileExists(folder.path("Data1")); }),
                    std::function<void()>([&] { os::ReadAll(folder.path("Data1")); })}) {
        try {
            op();
            QFAIL("no error");
        } catch (const os::FileError &e) {
            QVERIFY2(e.message().contains("フォルダ") && e.message().contains(os::NativePath(folder.path("Data1"))),
                     qPrintable(e.message()));
        }
    }
    QVERIFY(!os::FileExists(folder.path("missing")));
    folder.write("f", {"x"});
    QVERIFY(os::FileExists(folder.path("f")));
}

void TestOs::fileErrorsInJapanese_data()
{
    QTest::addColumn<QString>("platform"); // what the file object reports
    QTest::addColumn<QString>("reason");   // what the user reads

#ifdef Q_OS_WIN // the system's error codes
    QTest::newRow("no such file") << qt_error_string(2) << "ファイルまたはフォルダがありません";
    QTest::newRow("no such folder") << qt_error_string(3) << "ファイルまたはフォルダがありません";
    QTest::newRow("permission denied") << qt_error_string(5) << "アクセス権がありません";
    QTest::newRow("write-protected") << qt_error_string(19) << "読み取り専用のファイルシステムです";
    QTest::newRow("no space") << qt_error_string(112) << "ディスクに空きがありません";
    QTest::newRow("too many open files") << qt_error_string(4) << "開いているファイルが多すぎます";
    QTest::newRow("held by another program") << qt_error_string(32) << "他のプログラムがファイルを使用中です";
#else
    QTest::newRow("no such file") << qt_error_string(ENOENT) << "ファイルまたはフォルダがありません";
    QTest::newRow("permission denied") << qt_error_string(EACCES) << "アクセス権がありません";
    QTest::newRow("read-only file system") << qt_error_string(EROFS) << "読み取り専用のファイルシステムです";
    QTest::newRow("no space") << qt_error_string(ENOSPC) << "ディスクに空きがありません";
    QTest::newRow("is a folder") << qt_error_string(EISDIR) << "ファイルの場所にフォルダがあります";
    QTest::newRow("too many open files") << qt_error_string(EMFILE) << "開いているファイルが多すぎます";
#endif
    QTest::newRow("existing file not writable (atomic save)")
        << QString("Existing file /tmp/x/Kanri1 is not writable") << "アクセス権がありません";
#ifdef Q_OS_WIN
    const int other = 1117; // ERROR_IO_DEVICE
#else
    const int other = EIO;
#endif
    QTest::newRow("other error keeps the platform's text") << qt_error_string(other) << qt_error_string(other);
    QTest::newRow("text of our own is kept") << QString("ファイルではありません") << "ファイルではありません";
}

void TestOs::fileErrorsInJapanese()
{
    QFETCH(QString, platform);
    QFETCH(QString, reason);
    QCOMPARE(os::FileReason(platform, "/tmp/x/Kanri1"), reason);
}

// The messages of real failures end in Japanese, whatever the platform says.
void TestOs::realFileErrorsInJapanese()
{
    Folder folder;
    const auto messageOf = [](const std::function<void()> &op) {
        try {
            op();
        } catch (const os::FileError &e) {
            return e.message();
        }
        return QString("no error");
    };
    QVERIFY(messageOf([&] { os::ReadAll(folder.path("missing")); }).endsWith("(ファイルまたはフォルダがありません)"));
    QVERIFY(messageOf([&] {
                os::SaveLines(folder.path("no/folder/f"), {"x"});
            }).endsWith("(ファイルまたはフォルダがありません)"));
    MOUNT_TMPFS(tmpfs, folder, "ro", "ro,size=64k");
    const QString message = messageOf([&] { os::SaveLines(tmpfs.path() + "/Kanri1", {"x"}); });
    QVERIFY2(message.endsWith("(読み取り専用のファイルシステムです)"), qPrintable(message));
}

void TestOs::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("why"); // what the error says of the text
    const QString notANumber = "は数値ではありません", tooLarge = "は大きすぎます (2147483647 まで)";
    QTest::newRow("plain") << "12" << true << 12 << "";
    QTest::newRow("negative") << "-640" << true << -640 << "";
    QTest::newRow("plus sign") << "+7" << true << 7 << "";
    QTest::newRow("largest") << "2147483647" << true << 2147483647 << "";
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL) << "";
    QTest::newRow("too large") << "2147483648" << false << 0 << tooLarge;
    QTest::newRow("far too large") << "+000099999999999999999999999999" << false << 0 << tooLarge;
    QTest::newRow("too small") << "-2147483649" << false << 0 << "は小さすぎます (-2147483648 まで)";
    QTest::newRow("too large with a letter at the end") << "99999999999x" << false << 0 << notANumber;
    QTest::newRow("empty") << "" << false << 0 << notANumber;
    QTest::newRow("sign alone") << "-" << false << 0 << notANumber;
    QTest::newRow("letters") << "abc" << false << 0 << notANumber;
    QTest::newRow("blank around") << " 1" << false << 0 << notANumber;
    QTest::newRow("full-width digits") << "１２" << false << 0 << notANumber;
}

void TestOs::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QFETCH(QString, why);
    QCOMPARE(os::TryStrToInt(text).has_value(), valid);
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(os::TryBytesToInt(bytes.constData(), bytes.constData() + bytes.size()), os::TryStrToInt(text));
    QCOMPARE(os::NotIntegerReason(text), valid ? QString() : "'" + text + "' " + why);
    if (valid) {
        QCOMPARE(os::StrToInt(text), value);
    } else {
        try {
            os::StrToInt(text);
            QFAIL("no conversion error");
        } catch (const os::ConvertError &e) {
            QCOMPARE(e.message(), "'" + text + "' " + why);
        }
    }
}

void TestOs::timeAndDateFormats()
{
    const QString format = os::LongTimeFormat();
    QVERIFY(!format.contains('t'));
    QVERIFY(format.contains('s'));
    const QString text = os::LongTimeText(QTime(9, 5, 7));
    QVERIFY2(text.contains("05") && text.contains("07"), qPrintable(text));
    QCOMPARE(os::DateText(QDate(2024, 5, 31)), QString("2024/05/31"));
    QCOMPARE(os::TextToDate("2024/01/02"), QDate(2024, 1, 2));
    QVERIFY_THROWS_EXCEPTION(os::ConvertError, os::TextToDate(""));
    try {
        os::TextToDate("2024/13/01");
        QFAIL("no conversion error");
    } catch (const os::ConvertError &e) {
        QCOMPARE(e.message(), QString("'2024/13/01' は日付ではありません"));
    }
}

void TestOs::filesFolder_data()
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
void TestOs::filesFolder()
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
void TestOs::saveOfAFileHeldOpen()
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
void TestOs::filesFolderProblems_data()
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
void TestOs::filesFolderProblems()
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

// One lock per folder, whatever path reaches it; other folders are locked side by side; the lock goes with
// the object that holds it.
void TestOs::folderLockByIdentity()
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
void TestOs::folderLockGoesWithItsProcess()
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
void TestOs::folderLockWhereFoldersCannotBeLocked()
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

void TestOs::runtimeFolder_data()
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
void TestOs::runtimeFolder()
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

void TestOs::ownFilesOnly_data()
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
void TestOs::ownFilesOnly()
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
void TestOs::foreignCopyIsLeftAlone_data()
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

void TestOs::foreignCopyIsLeftAlone()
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
void TestOs::folderLockOfAnotherAccountIsPassedOver()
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
#endif

// The check that a file holds code page text only agrees with the decoder on every byte pair, alone and
// behind ASCII that the check passes over eight bytes at a time.
void TestOs::textCheckAgreesWithTheDecoder()
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const QByteArray pair{char(first), char(second)};
            for (const QByteArray &bytes : {pair, QByteArray("abcdefg") + pair, QByteArray("abcdefgh") + pair}) {
                bool lossy = false;
                os::DecodeCodePage(bytes, &lossy);
                if ((os::FirstNonCodePageByte(bytes) >= 0) != lossy)
                    QFAIL(qPrintable(QString("%1 %2 behind %3 ASCII bytes: the check and the decoder differ")
                                         .arg(first, 2, 16, QChar('0'))
                                         .arg(second, 2, 16, QChar('0'))
                                         .arg(bytes.size() - 2)));
            }
        }
    }
}

namespace {

QStringList watched; // what the save watch was told, in order
QString wantedPath;

bool wants(const QString &path) { return path == wantedPath; }
void replacing(const QString &path) { watched << "replacing " + QFileInfo(path).fileName(); }
void replaced(const QString &path, std::optional<QByteArrayView> before, const std::vector<QByteArrayView> &after)
{
    QByteArray joined;
    for (const QByteArrayView piece : after)
        joined.append(piece);
    watched << QString("replaced %1 %2 -> %3")
                   .arg(QFileInfo(path).fileName(), before ? QString::fromLatin1(*before) : "(none)",
                        QString::fromLatin1(joined));
}

} // namespace

void TestOs::saveWatchSeesWhatEverySaveReplaced()
{
    Folder folder;
    wantedPath = folder.path("f");
    os::SetSaveWatch({&wants, &replacing, &replaced});
    const auto unwatch = qScopeGuard([] { os::SetSaveWatch({}); });
    os::SaveBytes(folder.path("f"), "one");
    os::SaveBytes(folder.path("f"), "two");
    os::SaveBytes(folder.path("g"), "other"); // not wanted: no bytes read, no replaced
    QDir().mkdir(folder.path("d"));
    wantedPath = folder.path("d");
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::SaveBytes(folder.path("d"), "x")); // a failed save: no replaced
    QCOMPARE(watched, (QStringList{"replacing f", "replaced f (none) -> one", "replacing f", "replaced f one -> two",
                                   "replacing g"}));
}

void TestOs::newFilesAndSecondNames()
{
    Folder folder;
    os::WriteNewFile(folder.path("new"), "bytes");
    QCOMPARE(folder.read("new"), QByteArray("bytes"));
    QVERIFY_THROWS_EXCEPTION(os::FileError, os::WriteNewFile(folder.path("new"), "other"));
    QCOMPARE(folder.read("new"), QByteArray("bytes")); // an existing file is left alone
    QVERIFY(os::HardLink(folder.path("new"), folder.path("second")));
    QCOMPARE(folder.read("second"), QByteArray("bytes"));
    QVERIFY(!os::HardLink(folder.path("new"), folder.path("second"))); // a name that is taken
}

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
