/*
 * Keeps the item list as two parallel string lists with an integer copy of the numbers, loads and
 * saves it by sections, and carries out the commands on it. Adding, restoring, renaming and
 * deleting check nothing themselves, so the matching refusal functions have to come back empty
 * first. A command that changes length or order treats both lists alike and then rebuilds the
 * integers, on which numbering, check table and tag lookup rely.
 */
#include "UMainItems.h"
#include "DataFile.h"
#include "UAlogIni.h"

#include "os/CodePage.h"
#include "os/Convert.h"
#include "os/TextFile.h"

#include <algorithm>
#include <limits>

void Kanri_Items::rebuildNumbers()
{
    // Clearing the whole array first keeps the number of a removed last row from staying behind.
    std::fill(std::begin(No_t), std::end(No_t), 0);
    for (int i = 0; i < count() && i < max_items; ++i)
        No_t[i] = os::StrToInt(No_SL[i]);
}

Kanri_Loaded Kanri_Read(const QString &Kanri_file)
{
    Kanri_Loaded loaded;
    Kanri_Items &items = loaded.items;
    QStringList damage;
    auto notAnInteger = [&](const QString &section, qsizetype line, const QString &text) {
        damage << QStringLiteral("[%1] の %2 行目: %3").arg(section).arg(line).arg(os::NotIntegerReason(text));
    };

    QStringList w_SL;
    ini_get(QStringLiteral("No"), Kanri_file, w_SL);
    // Kanri_No keeps its default of 10 when [No] is empty or its first line is no integer.
    if (!w_SL.isEmpty()) {
        if (auto n = os::TryStrToInt(w_SL[0]))
            items.Kanri_No = *n;
        else
            notAnInteger(QStringLiteral("No"), 1, w_SL[0]);
    }

    if (os::FileExists(Kanri_file)) {
        // A file that is no settings file at all (random bytes, another program's file) gives no items; it
        // is said rather than taken for an empty list.
        const QByteArray bytes = os::ReadAll(Kanri_file);
        const qsizetype bad = os::ByteOrderMark(bytes) == os::Bom::None ? os::FirstNonCodePageByte(bytes) : -1;
        if (bad >= 0)
            damage << QStringLiteral("%1 行目にコード932のテキストとして読めないバイトがあります")
                          .arg(bytes.left(bad).count('\n') + 1);
        else if (!bytes.trimmed().isEmpty() && !bytes.startsWith('[') && !bytes.contains("\n[") &&
                 !bytes.contains("\r["))
            damage << QStringLiteral("見出しの行 ([Kanri] など) が一つもありません");
        QStringList names, numbers;
        ini_get(QStringLiteral("Kanri"), Kanri_file, names);
        ini_get(QStringLiteral("Kanri_No"), Kanri_file, numbers);
        if (names.size() != numbers.size())
            damage << QStringLiteral("[Kanri] (%1 行) と [Kanri_No] (%2 行) の行数が違います")
                          .arg(names.size())
                          .arg(numbers.size());
        if (names.size() > Kanri_Items::max_items)
            damage << QStringLiteral("[Kanri] の項目が %1 を超えています").arg(Kanri_Items::max_items);
        const qsizetype pairs = std::min<qsizetype>({names.size(), numbers.size(), qsizetype(Kanri_Items::max_items)});
        for (qsizetype i = 0; i < pairs; ++i) {
            const auto n = os::TryStrToInt(numbers[i]);
            if (!n) {
                notAnInteger(QStringLiteral("Kanri_No"), i + 1, numbers[i]);
                break;
            }
            items.kanri_SL << names[i];
            items.No_SL << numbers[i];
            items.No_t[i] = *n;
        }
    }

    // Path and findings go in through one arg call, so a percent sign in the path is not taken for
    // a place marker.
    if (!damage.isEmpty())
        loaded.damage = QStringLiteral("設定ファイル %1 が壊れています。\n%2\n"
                                       "このファイルを直すまで、管理項目の追加・変更・削除・移動はできません。")
                            .arg(os::NativePath(Kanri_file), damage.join(QLatin1Char('\n')));
    return loaded;
}

void Kanri_Write(const QString &Kanri_file, const Kanri_Items &items, int sections)
{
    std::vector<IniSection> changed;
    if (sections & Sec_Kanri)
        changed.emplace_back(QStringLiteral("Kanri"), items.kanri_SL);
    if (sections & Sec_Kanri_No)
        changed.emplace_back(QStringLiteral("Kanri_No"), items.No_SL);
    if (sections & Sec_No)
        changed.emplace_back(QStringLiteral("No"), QStringList{os::IntToStr(items.Kanri_No)});
    ini_put_sections(Kanri_file, changed);
}

QString Kanri_NameRefusal(const Kanri_Items &items, const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("管理項目が入力されていない");
    if (items.kanri_SL.contains(name))
        return QStringLiteral("同じ管理項目が存在します");
    if (name.startsWith(QLatin1Char('[')))
        return QStringLiteral("管理項目の先頭に \"[\" は使えません (設定ファイルの見出しと区別できなくなります)");
    return {};
}

QString Kanri_FileRefusal(const Kanri_Items &items, const QString &Kanri_file)
{
    if (items.count() == 0)
        return {};
    QString why;
    if (!os::FileExists(Kanri_file)) {
        why = QStringLiteral("設定ファイル %1 がありません。");
    } else {
        const QStringList lines = os::ReadLines(Kanri_file);
        // The header line alone is enough, with or without entries under it.
        const bool listed = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
            return ini_is_header(line) && ini_section_name(line) == QLatin1String("Kanri");
        });
        if (listed)
            return {};
        why = QStringLiteral("設定ファイル %1 に管理項目の一覧 ([Kanri]) がありません。");
    }
    return why.arg(os::NativePath(Kanri_file)) +
           QStringLiteral("管理項目の追加・変更・削除・移動はできません。一覧とチェックは今のままです");
}

namespace {

// The number an added item gets: the counter, or above every number in the list when an item already has
// the counter's number or a larger one (a settings file edited by hand or by another program), so that no
// two items ever share a number. Wider than int: the largest number itself is never handed out.
qint64 nextItemNumber(const Kanri_Items &items)
{
    // A counter of 10 with items 3 and 12 gives 13. Widening before the + 1 lets 2147483647 give
    // 2147483648 without overflow.
    qint64 next = items.Kanri_No;
    for (int i = 0; i < items.count(); ++i)
        next = std::max<qint64>(next, qint64(items.No_t[i]) + 1);
    return next;
}

} // namespace

// Kanri_Add relies on this for its cast and its + 1: 2147483646 is still handed out and leaves the
// counter at 2147483647.
QString Kanri_NumberRefusal(const Kanri_Items &items)
{
    // "No" holds the next number: the largest one is never handed out, as the counter could not go past it.
    if (nextItemNumber(items) >= std::numeric_limits<int>::max())
        return QStringLiteral("管理項目の番号が上限の %1 に達したため、これ以上項目を追加できません。")
            .arg(std::numeric_limits<int>::max());
    return {};
}

// A deleted number can come into use again when the counter stood below it: with the counter at 10
// and the only item, 12, deleted, the third item added gets 12.
QString Kanri_RestoreRefusal(const Kanri_Items &items, int number)
{
    for (int i = 0; i < items.count(); ++i)
        if (items.No_t[i] == number)
            return QStringLiteral("削除した項目の番号 %1 は、その後に追加された項目「%2」が使っています。"
                                  "削除復活すると二つの項目が同じ番号になるため、復活できません")
                .arg(number)
                .arg(items.kanri_SL[i]);
    return {};
}

QString Kanri_FullRefusal(const Kanri_Items &items)
{
    if (items.count() < Kanri_Items::max_items)
        return {};
    return QStringLiteral("管理項目は %1 個までです。使わない項目を削除してください").arg(Kanri_Items::max_items);
}

// The number is taken before the append, since the new row would push it one higher. From a
// counter of 10 with item 12 present, the new item gets 13 and the counter becomes 14.
void Kanri_Add(Kanri_Items &items, const QString &name)
{
    const int number = static_cast<int>(nextItemNumber(items));
    Kanri_Restore(items, number, name);
    items.Kanri_No = number + 1;
}

// Kanri_No stays as it is; a restored number at or above it is stepped over by nextItemNumber.
void Kanri_Restore(Kanri_Items &items, int number, const QString &name)
{
    items.kanri_SL << name;
    items.No_SL << os::IntToStr(number);
    items.rebuildNumbers();
}

void Kanri_Rename(Kanri_Items &items, int row, const QString &name) { items.kanri_SL[row] = name; }

void Kanri_Delete(Kanri_Items &items, int row)
{
    items.kanri_SL.removeAt(row);
    items.No_SL.removeAt(row);
    items.rebuildNumbers();
}

// A refusal leaves items and moved untouched. Both s and the checked index must be rows of the
// list.
QString Kanri_Move(Kanri_Items &items, const std::vector<bool> &checked, int s, int *moved)
{
    if (s < 0)
        return QStringLiteral("選択されていない");
    int j = -1;
    for (int i = 0; i < static_cast<int>(checked.size()); ++i) {
        if (!checked[i])
            continue;
        if (j >= 0)
            return QStringLiteral("複数チェックされている");
        j = i;
    }
    if (j < 0)
        return QStringLiteral("checkされていない");
    if (j == s)
        return QStringLiteral("同一行である");
    // Copying in before taking out lets s keep its meaning as the selected row: moving A of A, B,
    // C to s = 2 gives A, B, A, C, then B, A, C.
    items.kanri_SL.insert(s, items.kanri_SL[j]);
    items.No_SL.insert(s, items.No_SL[j]);
    if (j > s)
        ++j; // the insertion pushed the source row down
    items.kanri_SL.removeAt(j);
    items.No_SL.removeAt(j);
    items.rebuildNumbers();
    // Removing a source above s pulls the item up by one: j = 0, s = 2 ends at row 1.
    if (moved)
        *moved = j < s ? s - 1 : s;
    return {};
}

// With rows 10, 11, 12 and the first and third checked, the text is "0,10,12" and the table holds
// 10 and 12, without the leading 0.
Kanri_CheckTable Check_tbl_Build(const Kanri_Items &items, const std::vector<bool> &checked, int check_0)
{
    Kanri_CheckTable t{QStringLiteral("0"), {}};
    for (int i = 0; i < static_cast<int>(checked.size()) && i < items.count(); ++i) {
        if (!checked[i])
            continue;
        t.check_str += QLatin1Char(',') + items.No_SL[i];
        t.check_tbl.push_back(items.No_t[i]);
    }
    if (t.check_tbl.empty())
        t.check_tbl.push_back(check_0 > 0 ? check_0 : 0);
    return t;
}

std::vector<int> Kanri_RowsOfTags(const Kanri_Items &items, const QString &tags)
{
    std::vector<int> rows;
    std::vector<QStringView> fields;
    records::SplitFields(QStringView(tags), fields);
    for (const QStringView field : fields) {
        const auto n = os::TryStrToInt(field.toString());
        if (!n)
            continue;
        // The search stops at the last row because the unused rest of No_t is 0, which the leading
        // 0 of a tag line would match.
        const int *end = items.No_t + std::min(items.count(), Kanri_Items::max_items);
        const int *hit = std::find(items.No_t, end, *n);
        if (hit != end)
            rows.push_back(static_cast<int>(hit - items.No_t));
    }
    return rows;
}
