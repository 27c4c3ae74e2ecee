/*
 * Checks how Tcsv splits a comma-separated line into numbered slots, joins them again and refuses
 * a split while locked. The slots count from 1: sep() fills them and sets end_pos to the number of
 * fields, and toText() reads them back, up to a given slot or, with 0, up to a gap. The first
 * argument of sep() must match the key given to Lock(), and 0 serves while nothing is locked.
 * Thirty slots are the limit, with the rest of a longer line kept in the last.
 */
#include "ClassU.h"

#include <QTest>

class TestClassU : public QObject {
    Q_OBJECT
private slots:
    void sep_data();
    void sep();
    void splitClearsThePreviousFields();
    void toText_data();
    void toText();
    void lock();
    void moreThanThirtyFields();
};

void TestClassU::sep_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("empty text is one empty field") << "" << QStringList{""};
    QTest::newRow("three fields") << "a,b,c" << QStringList{"a", "b", "c"};
    QTest::newRow("empty field between") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
    QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
    QTest::newRow("spaces and quotes kept") << " a , \"b\"" << QStringList{" a ", " \"b\""};
    QTest::newRow("record header") << "^!**)&#&-,12,0,0,2024/05/31"
                                   << QStringList{"^!**)&#&-", "12", "0", "0", "2024/05/31"};
    // The fields are their own slot numbers, so a shift by one would show. Thirty is the largest
    // count at which each field still gets a slot to itself.
    QStringList thirty;
    for (int i = 1; i <= 30; ++i)
        thirty << QString::number(i);
    QTest::newRow("exactly thirty fields") << thirty.join(',') << thirty;
}

void TestClassU::sep()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    Tcsv csv;
    csv.sep(0, line);
    QCOMPARE(int(csv.end_pos), int(fields.size()));
    for (int k = 1; k <= fields.size(); ++k)
        QCOMPARE(csv.t[k], fields[k - 1]);
    // The slot after the last field must be empty. With thirty fields there is no such slot to
    // look at.
    if (fields.size() < 30)
        QCOMPARE(csv.t[fields.size() + 1], QString());
}

void TestClassU::splitClearsThePreviousFields()
{
    Tcsv csv;
    csv.sep(0, "a,b,c,d");
    csv.t[7] = "kept"; // above both the new k+1 and the old end_pos
    csv.sep(0, "x");
    QCOMPARE(csv.t[1], QString("x"));
    // The first split used four slots and the second uses one, so slots 2 to 4 must be emptied or
    // old fields would show up behind the new line.
    for (int k = 2; k <= 4; ++k)
        QVERIFY(csv.t[k].isEmpty());
    QCOMPARE(int(csv.end_pos), 1);
    QCOMPARE(csv.t[7], QString("kept"));
}

void TestClassU::toText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("writes"); // "k=value" written after the split
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("joined");

    QTest::newRow("0 stops at the first empty slot") << "a,,b" << QStringList{} << 0 << "a";
    QTest::newRow("3 keeps empty slots") << "a,,b" << QStringList{} << 3 << "a,,b";
    QTest::newRow("1 gives the first slot alone") << "a,,b" << QStringList{} << 1 << "a";
    QTest::newRow("written slot joined by count") << "x" << QStringList{"3=1"} << 3 << "x,,1";
    QTest::newRow("written slot behind a gap with 0") << "x" << QStringList{"3=1"} << 0 << "x";
    // An empty first slot does not stop the joining: the search for a gap begins at slot 2, which
    // holds "y", and ends at slot 3.
    QTest::newRow("empty first slot") << "" << QStringList{"2=y"} << 0 << ",y";
    QTest::newRow("position line") << "" << QStringList{"1=-640", "2=40"} << 2 << "-640,40";
    QTest::newRow("header with marks rewritten")
        << "^!**)&#&-,5,0,0,2024/01/02" << QStringList{"3=1"} << 5 << "^!**)&#&-,5,1,0,2024/01/02";
}

void TestClassU::toText()
{
    QFETCH(QString, line);
    QFETCH(QStringList, writes);
    QFETCH(int, last);
    QFETCH(QString, joined);
    Tcsv csv;
    csv.sep(0, line);
    for (const QString &w : writes)
        csv.t[w.section('=', 0, 0).toInt()] = w.section('=', 1);
    QCOMPARE(csv.toText(last), joined);
}

void TestClassU::lock()
{
    Tcsv csv;
    csv.sep(0, "p,q,r");
    // While locked with 5, a split with key 0 puts the error text in slot 1 and leaves the rest,
    // so slot 2 and end_pos still tell of "p,q,r". Key 5 splits as usual. A second Lock() does not
    // take over but sets the state to 99, and Unlock() clears even that.
    csv.Lock(5);
    QCOMPARE(int(csv.Lock_csv), 5);
    csv.sep(0, "a,b");
    QCOMPARE(csv.t[1], QString("<<<Lock Error>>>:"));
    QCOMPARE(csv.t[2], QString("q"));
    QCOMPARE(int(csv.end_pos), 3);
    csv.sep(5, "a,b");
    QCOMPARE(csv.t[1], QString("a"));
    QCOMPARE(int(csv.end_pos), 2);
    csv.Lock(7);
    QCOMPARE(int(csv.Lock_csv), 99);
    csv.Unlock();
    QCOMPARE(int(csv.Lock_csv), 0);
}

void TestClassU::moreThanThirtyFields()
{
    // The values run from 0 to 34, so slot 29 holds 28 and slot 30 takes the six that remain,
    // commas included.
    QStringList fields;
    for (int i = 0; i < 35; ++i)
        fields << QString::number(i);
    const QString line = fields.join(',');
    Tcsv csv;
    csv.sep(0, line);
    QCOMPARE(int(csv.end_pos), 30);
    QCOMPARE(csv.t[29], QString("28"));
    QCOMPARE(csv.t[30], QString("29,30,31,32,33,34"));
    QCOMPARE(csv.toText(30), line); // nothing of the line is lost
    QCOMPARE(csv.toText(0), line);
    QCOMPARE(csv.toText(200), line); // above 30: all slots
}

// Creates no application object; these tests need no event loop.
QTEST_APPLESS_MAIN(TestClassU)
#include "tst_ClassU.moc"
