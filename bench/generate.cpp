/*
 * Builds the benchmark's data files in memory, each requirement as a header line, a line of item
 * numbers, a title and up to three detail lines. Both public functions run the same loop, and an
 * invalid date turns the due dates off. bench.cpp keeps an undated file it finds on disk, so a
 * change here shows there only once that file is deleted.
 */
#include "generate.h"

#include "os/TextFile.h"

#include <QDate>
#include <QString>
#include <random>

namespace {

const QString pool = QStringLiteral("要件管理項目確認連絡資料作成会議予定準備提出報告書類整理修正対応検討調査"
                                    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
                                    "アイウエオカキクケコサシスセソタチツテトナニヌネノ");

QString text(std::mt19937 &rng, int minLen, int maxLen)
{
    std::uniform_int_distribution<int> len(minLen, maxLen);
    std::uniform_int_distribution<int> pick(0, int(pool.size()) - 1);
    QString s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i)
        s += pool[pick(rng)];
    return s;
}

QByteArray generate(int n, QDate today)
{
    // All draws come from this one seeded stream, so adding, removing or reordering a draw changes
    // the records after it.
    std::mt19937 rng(20241215);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> tagCount(0, 4);
    std::uniform_int_distribution<int> item(10, 59);
    std::uniform_int_distribution<int> detailCount(0, 3);
    std::uniform_int_distribution<int> day(0, 1500);
    QString out;
    for (int no = 1; no <= n; ++no) {
        int done = percent(rng) < 10 ? 1 : 0;
        int deleted = percent(rng) < 2 ? 1 : 0;
        const QDate date = QDate(2020, 1, 1).addDays(day(rng));
        QString dates;
        if (today.isValid() && no % 5 == 0) {
            // Worked out from the number, not drawn, so the stream stays in step with the undated
            // file's. Number 15 gives 118785 % 91 - 30 = 0: due today, at 13:00.
            dates = QLatin1Char(',') + today.addDays((no * 7919) % 91 - 30).toString("yyyy/MM/dd");
            if (no % 3 == 0)
                dates += QStringLiteral(" %1:00").arg(8 + no % 10, 2, 10, QLatin1Char('0'));
            if (no % 25 == 0) {
                dates += QStringLiteral(",毎週,15");
                // Overrides the two draws above instead of skipping them, for the same reason.
                done = deleted = 0;
            }
        }
        out += QStringLiteral("^!**)&#&-,%1,%2,%3,%4%5\r\n")
                   .arg(no)
                   .arg(done)
                   .arg(deleted)
                   .arg(date.toString("yyyy/MM/dd"), dates);
        QString tags = QStringLiteral("0");
        QList<int> used;
        for (int t = tagCount(rng); t > 0; --t) {
            const int it = item(rng);
            // A repeated item is dropped, so a requirement may end with fewer items than were
            // drawn.
            if (!used.contains(it)) {
                used << it;
                tags += QLatin1Char(',') + QString::number(it);
            }
        }
        out += tags + QStringLiteral("\r\n");
        out += text(rng, 8, 20) + QStringLiteral("\r\n");
        for (int d = detailCount(rng); d > 0; --d)
            out += text(rng, 10, 30) + QStringLiteral("\r\n");
    }
    return os::Encode(out);
}

} // namespace

QByteArray GenerateData(int n) { return generate(n, QDate()); }

QByteArray GenerateDatedData(int n, QDate today) { return generate(n, today); }
