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
    void folderIsNotAMissingFile();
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
