// The printed table as a PDF, read back by poppler's pdftotext: the text is the characters printed, and a word
// too wide for its column is broken within the column instead of running out of it; and the print command of
// the item list's menu, printing into a PDF.
#include "ExchangeFixture.h"

#include "os/Clock.h"
#include "os/TextFile.h"
#include "ui/Fonts.h"
#include "ui/Print.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// A word of the text as pdftotext places it on the page.
struct Word {
    QString text;
    double xMin, xMax, yMin;
};

// The table printed into a PDF of its own, read back word by word.
std::vector<Word> printed(const QTemporaryDir &dir, const ui::PrintTable &table)
{
    const QString pdf = dir.filePath("table.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ui::PrintOn(printer, table);
    QProcess p;
    p.start("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"});
    if (!p.waitForFinished(60000))
        return {};
    std::vector<Word> words;
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>");
    for (const auto &m : word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
        words.push_back({m.captured(4).replace("&amp;", "&"), m.captured(1).toDouble(), m.captured(3).toDouble(),
                         m.captured(2).toDouble()});
    return words;
}

ui::PrintTable tableOf(const QString &face, const QStringList &row)
{
    ui::PrintTable table;
    table.document = "test";
    table.heading = {"heading"};
    table.columns = {"first", "second", "third"};
    table.widths = {20, 40, 40};
    table.strongColumn = 1;
    table.rows = {row};
    table.font = ui::PointFont(face, 9);
    return table;
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { os::SetNowForTests(std::nullopt); }
    void ideographsReadBackAsPrinted_data();
    void ideographsReadBackAsPrinted();
    void longWordBrokenWithinItsColumn();
    void printToPdf();
};

void TestPrint::init()
{
    os::SetNowForTests(QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (Debian: poppler-utils) is missing");
}

// Faces that map the radicals of U+2E80..U+2FDF to the ideographs' glyphs gave the radicals back (見 read as ⾒),
// and a face's substitutions gave glyphs that read as no character (fi as one ligature, digits after Latin
// letters lost). The title's first line is printed bold, the details in the regular face: both read as printed.
void TestPrint::ideographsReadBackAsPrinted_data()
{
    QTest::addColumn<QString>("face");
    QTest::newRow("design face (stand-in)") << "Meiryo UI";
    QTest::newRow("the system's Japanese face") << "Noto Sans CJK JP";
}

void TestPrint::ideographsReadBackAsPrinted()
{
    QFETCH(QString, face);
    QTemporaryDir dir;
    const QString text = "見行目日月人長一～file20";
    QString all;
    for (const Word &w : printed(dir, tableOf(face, {"済", text + "\n" + text, text})))
        all += w.text;
    QCOMPARE(all.count(text), 3);
    for (const QChar c : all)
        QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(all));
}

// A web address of 140 characters in the middle column: broken into lines that each end within the column
// (before the third column's text begins), and read back whole; words that fit are never broken.
void TestPrint::longWordBrokenWithinItsColumn()
{
    QTemporaryDir dir;
    QString url = "https://example.com/";
    for (int i = 0; url.size() < 140; ++i)
        url += QString("path%1/").arg(i);
    url.truncate(140);
    const std::vector<Word> words =
        printed(dir, tableOf("Noto Sans CJK JP", {"x", "title\n" + url + " trailing words here", "THIRD"}));
    double third = -1;
    for (const Word &w : words)
        if (w.text == "THIRD")
            third = w.xMin;
    QVERIFY(third > 0);
    QString joined;
    int lines = 0;
    for (const Word &w : words) {
        if ((!w.text.startsWith("https://") && joined.isEmpty()) || w.xMin >= third)
            continue; // before the address, or in the third column
        if (joined.size() >= url.size())
            break;
        QVERIFY2(w.xMax < third, qPrintable(w.text));
        joined += w.text;
        ++lines;
    }
    QCOMPARE(joined, url);
    QVERIFY(lines > 1);
    for (const char *whole : {"trailing", "words", "here", "title"})
        QVERIFY2(std::any_of(words.begin(), words.end(), [&](const Word &w) { return w.text == whole; }), whole);
}

void TestPrint::printToPdf()
{
    Folder f;
    writeSet(f);
    // Enough requirements for a second page.
    QStringList more;
    for (int n = 5; n <= 70; ++n)
        more << H + QString(",%1,0,0,2024/04/01").arg(n) << "0,11" << QString("追加の要件 %1 番").arg(n) << "詳細の行";
    writeFile(f.path("Data1"), readFile(f.path("Data1")) + cp932(more));
    Startup s(f);
    f.boxes.printAnswer = std::nullopt;
    fromMenu(Main_Form->pop_print);
    QVERIFY(!logLines().value(0).startsWith("印刷"));
    const QString pdf = f.path("out.pdf");
    f.boxes.printAnswer = pdf;
    fromMenu(Main_Form->pop_print);
    QCOMPARE(logLines().value(0), QString("印刷: 70 件"));
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Text extraction may break a long line where the printout wraps it: compare without white space. The
    // PDF gives each glyph one character back, and some glyphs stand for two (一 and the radical ⼀, ～ and 〜):
    // the titles are chosen without them.
    const QString flat = QString(text).remove(QRegularExpression("\\s"));
    for (const QString &title : {QString("会議の準備, \"資料\" 作成"), QString("<削除>削除した要件"),
                                 QString("髙橋さんに連絡; 予定は\\未定"), QString("追加の要件 70 番")})
        QVERIFY2(flat.contains(QString(title).remove(' ')), qPrintable(title));
    // A title that wraps shares its lines with the other columns of its row.
    QVERIFY(flat.contains("ずっと続く要件の題名、まだ"));
    // The due column: the due as the data file has it, its repeat rule below it.
    QVERIFY2(flat.contains("完了要件期限管理項目登録日"), qPrintable(flat.left(300)));
    QVERIFY2(flat.contains("2026/12/2014:30毎週"), qPrintable(flat.left(600)));
    QVERIFY(flat.contains("2024/03/31毎月"));
    QVERIFY(flat.contains("3日ごと"));
    QVERIFY(text.contains("すべての要件 (Data"));
    QVERIFY(text.contains("2026/12/15"));
    QVERIFY(flat.contains(QString(QDir::toNativeSeparators(QFileInfo(f.path("Data1")).absolutePath())).remove(' ')));
    // Every page numbered, of more than one.
    QStringList numbers;
    for (const auto &m : QRegularExpression("(?<![\\d/])(\\d+) ?/ ?(\\d+)(?![\\d/])").globalMatch(text))
        numbers << m.captured(1) + '/' + m.captured(2);
    QVERIFY2(numbers.size() >= 2, qPrintable(numbers.join(',')));
    const int pages = numbers.size();
    for (int p = 1; p <= pages; ++p)
        QCOMPARE(numbers[p - 1], QString("%1/%2").arg(p).arg(pages));
}

QTEST_MAIN(TestPrint)
#include "tst_Print.moc"
