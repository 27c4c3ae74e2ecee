#include "Fixture.h"

#include "os/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

class TestOsPaths : public QObject {
    Q_OBJECT
private slots:
    void narrowPathOpensEveryName_data();
    void narrowPathOpensEveryName();
};

void TestOsPaths::narrowPathOpensEveryName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain names") << "plain" << "a.xlsx";
    QTest::newRow("a Japanese folder") << "書類" << "一覧.xlsx";
    // Outside code page 932: on Windows it is reached through its short name.
    QTest::newRow("a folder with an accent") << "café" << "a.xlsx";
    QTest::newRow("a new file in a folder with an accent") << "naïve" << "new.xlsx";
}

// What a library's fopen is given reaches the file the program names, in any folder the user has.
void TestOsPaths::narrowPathOpensEveryName()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString path = dir.filePath(folder + "/" + file);
    const QByteArray narrow = os::NarrowPath(path);
    QVERIFY2(!narrow.isEmpty(), qPrintable(path));
    FILE *f = std::fopen(narrow.constData(), "wb");
    QVERIFY2(f, narrow.constData());
    std::fputs("written", f);
    std::fclose(f);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("written"));
}

QTEST_GUILESS_MAIN(TestOsPaths)
#include "tst_osPaths.moc"
