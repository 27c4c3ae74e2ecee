#include "Fixture.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/Errors.h"
#include "os/Paths.h"
#include "os/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <functional>
#include <optional>
#include <QTest>
#include <cerrno>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixture;

class TestOs : public QObject {
    Q_OBJECT
private slots:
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
    void fullDiskLeavesTheOldFile();
    void preparedSaveChangesNothingUntilCommitted();
#ifndef Q_OS_WIN // owners, modes and hard links as Unix has them
    void saveKeepsOwnerModeAndOtherNames();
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
};

void TestOs::readers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("readLines"); // line reader
    QTest::addColumn<QStringList>("loadLines"); // whole-file load

    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("no end on the last line") << QByteArray("a\r\nb") << QStringList{"a", "b"}
                                             << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r\nc") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("CR alone, no LF anywhere") << QByteArray("a\r\rb\r") << QStringList{"a", "", "b"}
                                              << QStringList{"a", "", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n") << QStringList{"", "", "x"}
                                      << QStringList{"", "", "x"};
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{};
    QTest::newRow("code page 932") << cp932({"管理項目", "表示"}) << QStringList{"管理項目", "表示"}
                                   << QStringList{"管理項目", "表示"};
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF\xE8\xA6\x81\r\nb")
                                           << QStringList{"要", "b"} << QStringList{"要", "b"};
    QTest::newRow("UTF-16 LE byte-order mark")
        << QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10) << QStringList{"\xFF\xFE" "a"} // not honoured line by line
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
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF" "a") << os::Bom::Utf8 << 3;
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
    QTest::newRow("wave dash") << "10時\u301C12時" << QByteArray("10\x8E\x9E\x81\x60" "12\x8E\x9E");
    QTest::newRow("minus sign") << "\u2212" << QByteArray("\x81\x7C");
    QTest::newRow("double vertical line") << "\u2016" << QByteArray("\x81\x61");
    QTest::newRow("cent sign") << "\u00A2" << QByteArray("\x81\x91");
    QTest::newRow("pound sign") << "\u00A3" << QByteArray("\x81\x92");
    QTest::newRow("not sign") << "\u00AC" << QByteArray("\x81\xCA");
    QTest::newRow("em dash") << "\u2014" << QByteArray("\x81\x5C");
    QTest::newRow("the code page's own forms") << "\uFF5E\uFF0D\u2225\uFFE0\uFFE1\uFFE2\u2015"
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
    struct stat after {};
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
    struct stat linked {}, second {};
    QCOMPARE(::stat(native.constData(), &linked), 0);
    QCOMPARE(::stat(other.constData(), &second), 0);
    QCOMPARE(linked.st_ino, second.st_ino);
    QCOMPARE(linked.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(folder.path("")).entryList(QDir::Files).size(), 2); // no temporary file left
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
    QVERIFY(messageOf([&] { os::SaveLines(folder.path("no/folder/f"), {"x"}); })
                .endsWith("(ファイルまたはフォルダがありません)"));
    MOUNT_TMPFS(tmpfs, folder, "ro", "ro,size=64k");
    const QString message = messageOf([&] { os::SaveLines(tmpfs.path() + "/Kanri1", {"x"}); });
    QVERIFY2(message.endsWith("(読み取り専用のファイルシステムです)"), qPrintable(message));
}

void TestOs::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << true << 12;
    QTest::newRow("negative") << "-640" << true << -640;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("blank around") << " 1" << false << 0;
    QTest::newRow("full-width digits") << "１２" << false << 0;
}

void TestOs::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QCOMPARE(os::TryStrToInt(text).has_value(), valid);
    if (valid) {
        QCOMPARE(os::StrToInt(text), value);
    } else {
        try {
            os::StrToInt(text);
            QFAIL("no conversion error");
        } catch (const os::ConvertError &e) {
            QVERIFY(e.message().contains("'" + text + "'"));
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
    QVERIFY_THROWS_EXCEPTION(os::ConvertError, os::TextToDate("2024/13/01"));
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
    QTest::addColumn<QString>("dir");     // chosen, inside the test's folder; "" for none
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

    const os::FilesFolder chosen = os::ChooseFilesFolder(inside(exec), inside(home), inside(xdg));
    QCOMPARE(chosen.dir, dir.isEmpty() ? QString() : folder.path(dir));
    QVERIFY(chosen.userData);
    for (const QString &part : said)
        QVERIFY2(chosen.problem.contains(part), qPrintable(chosen.problem));
    QCOMPARE(chosen.problem.isEmpty(), said.isEmpty());
    if (said.isEmpty() || said[0] == "UTF-8")
        QVERIFY(QDir(chosen.dir).exists());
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

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
