/*
 * Defines the variables the windows share, puts them back to their starting values, and converts
 * the font choice to and from its settings lines. Font_Load writes straight into the shared font
 * variables, so a caller needs only its result to know whether to act.
 */
#include "UMainState.h"
#include "UAlogIni.h"

#include "os/Convert.h"
#include "os/Errors.h"

#include <algorithm>
#include <iterator>

TMain_Form *Main_Form = nullptr;
QString Kanri_file;
QString data_file;
QString delete_file;
QString check_str;
int form_xy[4][2] = {};
int check_tbl[check_tbl_size] = {};
int check_tbl_last = 0;
int kensaku_tbl[check_tbl_size] = {};
int kensaku_tbl_last = 0;
int kugiri_len = 0;
bool And_flag = false;
bool off_flag = false;
int Rep_No = 0;
int Rep_ix = 0;
QString Font_name;
int Font_size = 0;
bool eturan_flag = false;
int delZ_No = 0;
QString delZ_str;
int check_0 = 0;
dates::SortOrder sort_order;
QString Kanri_damage;

void UMainState_Reset()
{
    // Only the pointer is dropped; the window is not deleted here.
    Main_Form = nullptr;
    Kanri_file.clear();
    data_file.clear();
    delete_file.clear();
    check_str.clear();
    // Fills the 4 by 2 table as one run of 8 ints; a resized table needs this count changed too.
    std::fill(&form_xy[0][0], &form_xy[0][0] + 8, 0);
    std::fill(std::begin(check_tbl), std::end(check_tbl), 0);
    check_tbl_last = 0;
    std::fill(std::begin(kensaku_tbl), std::end(kensaku_tbl), 0);
    kensaku_tbl_last = 0;
    kugiri_len = 0;
    And_flag = off_flag = eturan_flag = false;
    Rep_No = Rep_ix = 0;
    Font_name.clear();
    Font_size = 0;
    delZ_No = 0;
    delZ_str.clear();
    check_0 = 0;
    sort_order = {};
    Kanri_damage.clear();
}

void Kanri_CheckWritable()
{
    if (!Kanri_damage.isEmpty())
        throw os::Error(Kanri_damage);
}

bool Font_Load(const QString &Kanri_file)
{
    // Kept before the read overwrites them, for the comparison at the end.
    const QString name = Font_name;
    const int size = Font_size;
    QStringList lines;
    ini_get(QStringLiteral("Font"), Kanri_file, lines);
    Font_name = lines.isEmpty() ? QString() : lines[0];
    const auto pixels = lines.size() > 1 ? os::TryStrToInt(lines[1]) : std::nullopt;
    // With limits 8 and 20, "20" is kept, while "21" or a missing line gives 0.
    Font_size = pixels && *pixels >= Font_size_min && *pixels <= Font_size_max ? *pixels : 0;
    return Font_name != name || Font_size != size;
}

QStringList Font_Lines(const QString &name, int size)
{
    QStringList lines{name};
    // Size 0 adds no line, which Font_Load reads back as 0.
    if (size != 0)
        lines << os::IntToStr(size);
    return lines;
}
