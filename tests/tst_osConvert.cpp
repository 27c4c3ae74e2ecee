// The texts of the system: file errors in Japanese, numbers and dates read and written as the user writes them.
#include "Fixture.h"

#include "os/Clock.h"
#include "os/Convert.h"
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

// Checks how the os layer words failures and reads and writes numbers, times and dates. Qt Test
// runs each private slot, and a slot with a partner ending in _data runs once per row, taking the
// row's columns with QFETCH. The error tests go from the text alone to failures provoked on disk,
// and the number test puts each text through several conversions that must agree. No slot leaves
// state for another, so their order is free.
class TestOsConvert : public QObject {
    Q_OBJECT
private slots:
    void fileErrorsInJapanese_data();
    void fileErrorsInJapanese();
    void realFileErrorsInJapanese();
    void strToInt_data();
    void strToInt();
    void timeAndDateFormats();
};

void TestOsConvert::fileErrorsInJapanese_data()
{
    QTest::addColumn<QString>("platform"); // what the file object reports
    QTest::addColumn<QString>("reason");   // what the user reads

#ifdef Q_OS_WIN // the system's error codes
    // The platform's text is asked for at run time, so the rows hold whatever language the system
    // speaks. Codes 2 and 3 differ but must give the same reason.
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
    // This text comes with a path instead of an error code; the path is the one
    // fileErrorsInJapanese hands to FileReason.
    QTest::newRow("existing file not writable (atomic save)")
        << QString("Existing file /tmp/x/Kanri1 is not writable") << "アクセス権がありません";
#ifdef Q_OS_WIN
    const int other = 1117; // ERROR_IO_DEVICE
#else
    const int other = EIO;
#endif
    // The same call stands on both sides: a code without a Japanese reason must come through
    // unchanged.
    QTest::newRow("other error keeps the platform's text") << qt_error_string(other) << qt_error_string(other);
    QTest::newRow("text of our own is kept") << QString("ファイルではありません") << "ファイルではありません";
}

void TestOsConvert::fileErrorsInJapanese()
{
    QFETCH(QString, platform);
    QFETCH(QString, reason);
    QCOMPARE(os::FileReason(platform, "/tmp/x/Kanri1"), reason);
}

// The messages of real failures end in Japanese, whatever the platform says.
void TestOsConvert::realFileErrorsInJapanese()
{
    Folder folder;
    // Returns the message of the FileError that op throws. Any other exception passes through and
    // fails the test.
    const auto messageOf = [](const std::function<void()> &op) {
        try {
            op();
        } catch (const os::FileError &e) {
            return e.message();
        }
        // Has no Japanese ending, so an operation that wrongly succeeds fails the endsWith check.
        return QString("no error");
    };
    QVERIFY(messageOf([&] { os::ReadAll(folder.path("missing")); }).endsWith("(ファイルまたはフォルダがありません)"));
    QVERIFY(messageOf([&] {
                os::SaveLines(folder.path("no/folder/f"), {"x"});
            }).endsWith("(ファイルまたはフォルダがありません)"));
    // A mount that is really read-only brings out the file system's own error; taking away write
    // permission would give the permission reason instead, and would not stop root.
    MOUNT_TMPFS(tmpfs, folder, "ro", "ro,size=64k");
    const QString message = messageOf([&] { os::SaveLines(tmpfs.path() + "/Kanri1", {"x"}); });
    QVERIFY2(message.endsWith("(読み取り専用のファイルシステムです)"), qPrintable(message));
}

void TestOsConvert::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Read only when valid is true; the 0 in the refused rows is a filler.
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("why"); // what the error says of the text
    const QString notANumber = "は数値ではありません", tooLarge = "は大きすぎます (2147483647 まで)";
    QTest::newRow("plain") << "12" << true << 12 << "";
    QTest::newRow("negative") << "-640" << true << -640 << "";
    QTest::newRow("plus sign") << "+7" << true << 7 << "";
    QTest::newRow("largest") << "2147483647" << true << 2147483647 << "";
    // 2147483648 does not fit an int before the minus is applied, hence LL; the cast back gives
    // the int that the column's type demands.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL) << "";
    QTest::newRow("too large") << "2147483648" << false << 0 << tooLarge;
    // The value exceeds 64 bits as well, so the sign, the leading zeros and the sheer length must
    // still end in "too large".
    QTest::newRow("far too large") << "+000099999999999999999999999999" << false << 0 << tooLarge;
    QTest::newRow("too small") << "-2147483649" << false << 0 << "は小さすぎます (-2147483648 まで)";
    // The digits alone would be too large, but the letter decides: the form of the whole text
    // counts before its range.
    QTest::newRow("too large with a letter at the end") << "99999999999x" << false << 0 << notANumber;
    QTest::newRow("empty") << "" << false << 0 << notANumber;
    QTest::newRow("sign alone") << "-" << false << 0 << notANumber;
    QTest::newRow("letters") << "abc" << false << 0 << notANumber;
    QTest::newRow("blank around") << " 1" << false << 0 << notANumber;
    // Unicode counts these as digits, yet only ASCII digits are accepted.
    QTest::newRow("full-width digits") << "１２" << false << 0 << notANumber;
}

void TestOsConvert::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QFETCH(QString, why);
    QCOMPARE(os::TryStrToInt(text).has_value(), valid);
    const QByteArray bytes = text.toUtf8();
    // The bytes are given as a start and a past-the-end pointer, equal for the empty text. Both
    // conversions must agree on refusals as well as on values.
    QCOMPARE(os::TryBytesToInt(bytes.constData(), bytes.constData() + bytes.size()), os::TryStrToInt(text));
    // For 2147483648 the reason is '2147483648' は大きすぎます (2147483647 まで); for a valid text it is
    // empty.
    QCOMPARE(os::NotIntegerReason(text), valid ? QString() : "'" + text + "' " + why);
    if (valid) {
        QCOMPARE(os::StrToInt(text), value);
    } else {
        try {
            os::StrToInt(text);
            QFAIL("no conversion error");
        } catch (const os::ConvertError &e) {
            // The exception carries the same words as NotIntegerReason.
            QCOMPARE(e.message(), "'" + text + "' " + why);
        }
    }
}

void TestOsConvert::timeAndDateFormats()
{
    const QString format = os::LongTimeFormat();
    // In a Qt time format t stands for the time zone, which must not appear, while the seconds
    // must.
    QVERIFY(!format.contains('t'));
    QVERIFY(format.contains('s'));
    const QString text = os::LongTimeText(QTime(9, 5, 7));
    // Minutes and seconds need two digits; the hour is not checked, as it may be written 9 or 09.
    QVERIFY2(text.contains("05") && text.contains("07"), qPrintable(text));
    QCOMPARE(os::DateText(QDate(2024, 5, 31)), QString("2024/05/31"));
    QCOMPARE(os::TextToDate("2024/01/02"), QDate(2024, 1, 2));
    // Empty text is an error, not a null date.
    QVERIFY_THROWS_EXCEPTION(os::ConvertError, os::TextToDate(""));
    try {
        // The shape is right but there is no month 13, so this must throw too.
        os::TextToDate("2024/13/01");
        QFAIL("no conversion error");
    } catch (const os::ConvertError &e) {
        QCOMPARE(e.message(), QString("'2024/13/01' は日付ではありません"));
    }
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestOsConvert)
#include "tst_osConvert.moc"
