// The checked-in code page table is what the converter of Linux gives: regenerating it from ICU's Windows-31J
// through Qt yields the file byte for byte. A difference means that the table or the converter changed;
// either way the files that every platform writes would no longer match this machine's converter.

#include "CodePage932Source.h"

#include "os/CodePage.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void tableIsTheConvertersTable();
    void tableDecodesAndEncodesAsTheConverter();
};

void TestCodePage::tableIsTheConvertersTable()
{
    QFile file(QStringLiteral(CODEPAGE_TABLE_PATH));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray generated = CodePage932Source();
    QVERIFY2(!generated.isEmpty(), "this Qt has no converter for Windows-31J");
    if (generated != file.readAll())
        QFAIL("os/CodePage932Table.cpp differs from the converter's table: regenerate it with tools/codepage");
}

// The same through the program's own functions: every byte pair decodes as the converter decodes it, and
// every character the converter can encode is encoded to the converter's bytes.
void TestCodePage::tableDecodesAndEncodesAsTheConverter()
{
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            QStringDecoder decoder("Windows-31J", QStringConverter::Flag::Stateless);
            const QString want = decoder.decode(QByteArrayView(bytes, 2));
            if (decoder.hasError() || want.size() != 1 || want[0] == QChar(0xFFFD) || want[0] == QChar(0x1A))
                continue; // no character: the table's own tests cover what the program does then
            bool lossy = true;
            QCOMPARE(os::DecodeCodePage(QByteArrayView(bytes, 2), &lossy), want);
            QVERIFY(!lossy);
            ++checked;
        }
    }
    QVERIFY(checked > 7000);
    for (int c = 0x80; c < 0x10000; ++c) {
        if (QChar::isSurrogate(char32_t(c)))
            continue;
        const QString text{QChar(char16_t(c))};
        QStringEncoder encoder("Windows-31J", QStringConverter::Flag::Stateless);
        const QByteArray want = encoder.encode(text);
        if (encoder.hasError() || QStringDecoder("Windows-31J").decode(want) != text)
            continue; // the converter's best-fit guesses are not characters of the code page
        QString bad;
        QCOMPARE(os::EncodeCodePage(text, &bad), want);
        QVERIFY(bad.isEmpty());
    }
}

QTEST_APPLESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
