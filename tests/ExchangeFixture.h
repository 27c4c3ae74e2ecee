#pragma once
// What the tests of the export, the import and the print share: a prepared set of requirements, the files made
// by the export's dialog, and independent readers (Python's csv module, an iCalendar parser, a workbook reader)
// to read them back.

#include "Fixture.h"

#include "DataFile.h"
#include "Export.h"
#include "UMain.h"
#include "Xlsx.h"

#include "ui/PopupMenu.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace fixture {

inline const QString longTitle = QString("ずっと続く要件の題名、まだまだ続く").repeated(6);

// The prepared set: Japanese, commas, quotes, line breaks, characters only code page 932 has (①, ～, 髙),
// an item number that no item has any more, a deleted and a done requirement, an empty detail line; a due with
// its time, a repeat and a reminder, a due on a month's last day, a rule without a due, and no dates at all.
inline void writeSet(const Folder &f)
{
    f.write("Kanri1", {"[No]", "13", "[Kanri]", "仕事,急ぎ", "家\"庭", "①番", "[Kanri_No]", "10", "11", "12",
                       "[Youken_No]", "4"});
    f.write("Data1", {H + ",1,0,0,2024/01/02,2026/12/20 14:30,毎週,30", "0,10,11", "会議の準備, \"資料\" 作成",
                      "①～③を確認", "髙橋さんに連絡; 予定は\\未定", H + ",2,1,0,2024/02/29,2024/03/31,毎月", "0,12,99",
                      "済んだ要件", H + ",3,0,1,2023/12/31,,3日ごと", "0", "削除した要件", "理由: なし",
                      H + ",4,0,0,2024/03/01", "0,10", longTitle, "", "空行の後"});
}

// The set as a CSV reader gives it back: the title row and one row per requirement.
inline QJsonArray expectedCsv()
{
    return QJsonArray{
        QJsonArray{"番号", "完了", "削除", "登録日", "管理項目", "要件", "詳細", "期限", "繰り返し", "通知"},
        QJsonArray{"1", "0", "0", "2024/01/02", "仕事,急ぎ\n家\"庭", "会議の準備, \"資料\" 作成",
                   "①～③を確認\n髙橋さんに連絡; 予定は\\未定", "2026/12/20 14:30", "毎週", "30"},
        QJsonArray{"2", "1", "0", "2024/02/29", "①番\n99", "済んだ要件", "", "2024/03/31", "毎月", ""},
        QJsonArray{"3", "0", "1", "2023/12/31", "", "削除した要件", "理由: なし", "", "3日ごと", ""},
        QJsonArray{"4", "0", "0", "2024/03/01", "仕事,急ぎ", longTitle, "\n空行の後", "", "", ""},
    };
}

// A Python that can import the module (Debian's own first, where its packages are), or nothing.
inline QString pythonWith(const QString &module)
{
    for (const QString &python : {QString("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (python.isEmpty() || !QFileInfo::exists(python))
            continue;
        if (QProcess::execute(python, {"-c", "import " + module}) == 0)
            return python;
    }
    return {};
}

// What the script printed on its standard output, as JSON.
inline QJsonDocument runPython(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// The types of the export's dialog, in its order; a build without the workbook offers the others only.
enum Type { Workbook, CsvExcel, CsvUtf8, ICalendar };
inline int shownAt(int type) { return xlsxAvailable ? type : type - 1; }

inline void exportTo(Folder &f, const QString &path, int type)
{
    f.boxes.saveAnswer = ui::ChosenFile{path, shownAt(type)};
    fromMenu(Main_Form->pop_export);
}

inline QList<Requirement> requirementsOf(const QString &dataFile, const Kanri_Items &items)
{
    const QByteArray bytes = records::DataFile(dataFile, 9).form();
    const auto list = ExportSource(bytes, 9, items).all();
    return QList<Requirement>(list.begin(), list.end());
}

// Texts that a spreadsheet takes for a formula, a number or a date when it may.
inline const QStringList trapTitles{"=1+1",       "0001",  "10月5日",        "=cmd|' /C calc'!A0", "+81 3 1234",
                                    "-5 度",      "@メモ", "\tタブで始まる", "'=引用符の後に式",   "''+二つの引用符",
                                    "'引用符だけ"};

inline void writeTraps(const Folder &f)
{
    QStringList data;
    // Every third one due at a time, with a repeat and a reminder; every third one due on a day.
    const QStringList dates{",2024/11/%1 09:30,毎週,15", ",2024/11/%1", ""};
    for (int i = 0; i < trapTitles.size(); ++i)
        data << H + QString(",%1,%2,0,2024/10/%3").arg(i + 1).arg(i % 2).arg(i + 1, 2, 10, QChar('0')) +
                    QString(dates[i % 3]).replace("%1", QString("%1").arg(i + 1, 2, 10, QChar('0')))
             << "0,10" << trapTitles[i] << "=SUM(A1:A3) のような式" << "-次の行";
    f.write("Kanri1", {"[No]", "11", "[Kanri]", "=仕事", "[Kanri_No]", "10", "[Youken_No]", "11"});
    f.write("Data1", data);
}

// Runs a Python script that makes a file; false when it failed.
inline bool pythonMakes(const QString &python, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{"-c", script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("python failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace fixture

QT_BEGIN_NAMESPACE
namespace QTest {
template <> inline char *toString(const Requirement &q)
{
    return qstrdup(QString("#%1 done %2 del %3 %4 [%5] %6 / %7 due '%8' repeat '%9' remind '%10'")
                       .arg(q.number)
                       .arg(q.done)
                       .arg(q.deleted)
                       .arg(q.date.toString(Qt::ISODate), q.items.join('|'), q.title, q.details.join('|'),
                            Export_DueText(q), Export_RuleText(q), Export_RemindText(q))
                       .toUtf8()
                       .constData());
}
} // namespace QTest
QT_END_NAMESPACE
