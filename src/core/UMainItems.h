#pragma once
// The management items as the settings file keeps them: names and numbers in list order ("Kanri",
// "Kanri_No") and the next number to hand out ("No"). The rules of the item commands stand here, apart
// from the list control: a command takes the items, changes a copy or gives a refusal, and the main
// window writes the copy, keeps it and shows it. No widget is involved.

#include <QString>
#include <QStringList>
#include <vector>

struct Kanri_Items {
    static constexpr int max_items = 1001;

    QStringList kanri_SL;     // names in list order
    QStringList No_SL;        // numbers as decimal text, parallel to kanri_SL
    int No_t[max_items] = {}; // the same numbers as integers; No_t[i] belongs to row i
    int Kanri_No = 10;        // the next item number to hand out

    int count() const { return static_cast<int>(kanri_SL.size()); }
    // No_t from No_SL, after every change of order or length.
    void rebuildNumbers();
};

// What start-up reads: the items that could be read, and what is wrong with the file ("" when nothing).
struct Kanri_Loaded {
    Kanri_Items items;
    QString damage;
};
// Reads "No", "Kanri" and "Kanri_No". A damaged section does not stop the reading: the items up to the
// first damaged line (or as many as both sections pair) are given, and the damage names the file, the
// section and the line.
Kanri_Loaded Kanri_Read(const QString &Kanri_file);

// Which sections a command changed; they are written in the order "Kanri", "Kanri_No", "No", in one save.
enum Kanri_Sections { Sec_Kanri = 1, Sec_Kanri_No = 2, Sec_No = 4 };
void Kanri_Write(const QString &Kanri_file, const Kanri_Items &items, int sections);

// Why a name cannot be added or given to an item, or "" when it can: empty, already in the list (exact,
// case-sensitive), or beginning with "[" (the settings file would read it as a section header).
QString Kanri_NameRefusal(const Kanri_Items &items, const QString &name);
// Why no item command can be given now, or "": the list shows items but the settings file is gone (a sync
// tool between its removal and its new copy, a file moved away) or holds no item list. A command would
// write a file without the other items, and reading it back would empty the list and its marks. With no
// items shown, a missing file is a first start: the first item creates it.
QString Kanri_FileRefusal(const Kanri_Items &items, const QString &Kanri_file);
// Why one more item cannot be added, or "".
QString Kanri_FullRefusal(const Kanri_Items &items);
// Why no new item number can be handed out (the counter is at the largest number), or "".
QString Kanri_NumberRefusal(const Kanri_Items &items);
// Why the deleted item of that number cannot come back (another item has its number now), or "".
QString Kanri_RestoreRefusal(const Kanri_Items &items, int number);

// The commands on a copy of the items. Add and restore append at the end; add hands out Kanri_No, or a
// number above every item's when an item already has that one.
void Kanri_Add(Kanri_Items &items, const QString &name);
void Kanri_Restore(Kanri_Items &items, int number, const QString &name);
void Kanri_Rename(Kanri_Items &items, int row, const QString &name);
void Kanri_Delete(Kanri_Items &items, int row);

// Moves the one checked row in front of the selected row s. Gives the log line of a refusal, or "" when
// it moved: then moved is the new row of the item.
QString Kanri_Move(Kanri_Items &items, const std::vector<bool> &checked, int s, int *moved = nullptr);

// The tag line and the search table of the check marks: "0" and the checked rows' numbers top to bottom;
// with nothing checked the table is the single entry check_0 when it is above 0, else 0.
struct Kanri_CheckTable {
    QString check_str;
    std::vector<int> check_tbl;
};
Kanri_CheckTable Check_tbl_Build(const Kanri_Items &items, const std::vector<bool> &checked, int check_0);

// The rows that a tag line names: for each field, the first row with that number. Every field is read,
// however many; fields that name no row (the leading 0, deleted items) or are no number are passed over.
std::vector<int> Kanri_RowsOfTags(const Kanri_Items &items, const QString &tags);
