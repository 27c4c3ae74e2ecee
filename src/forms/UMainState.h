#pragma once
// The state that the four windows share: one of each per process, read and written by every window.
// Declared apart from the main window's class so that file rules can use it without any widget.

#include "Dates.h"

#include <QString>
#include <QStringList>

class TMain_Form;

// Window position table, indexed by window and edge.
enum form_pos { main_xy, alog_xy, input_xy, select_xy };
enum xy1 { xa, ya };

extern TMain_Form *Main_Form;
extern QString Kanri_file;
extern QString data_file;
extern QString delete_file;
extern QString check_str;
extern int form_xy[4][2];
// The tag and search tables, 1-based, with room for every item of the list checked at once.
inline constexpr int check_tbl_size = 1002;
extern int check_tbl[check_tbl_size];
extern int check_tbl_last;
extern int kensaku_tbl[check_tbl_size];
extern int kensaku_tbl_last;
extern int kugiri_len;
extern bool And_flag;
extern bool off_flag;
extern int Rep_No;
extern int Rep_ix;
extern QString Font_name;
// The character height in pixels chosen with the font, 0 for the designed one: the text controls of every
// window take it.
extern int Font_size;
extern bool eturan_flag;
extern int delZ_No;
extern QString delZ_str;
extern int check_0;
// The order of every listing and search (並べ替え), kept in Velm's own settings file beside the three.
extern dates::SortOrder sort_order;

// What is wrong with the management items in the settings file, empty when nothing is. While it is set,
// the item list is not written back, so that no item is dropped or renumbered.
extern QString Kanri_damage;
// Raises an error with Kanri_damage when the item list must not be written.
void Kanri_CheckWritable();

// The "Font" section: line 1 the face, line 2 the character height in pixels, written only when one other
// than the designed height (0) was chosen, so that such a file reads as before. A line 2 that is no height
// from Font_size_min to Font_size_max reads as the designed height.
inline constexpr int Font_size_min = 8;
inline constexpr int Font_size_max = 20;
// Reads Font_name and Font_size from the settings file: the one reader of the section, at the start and after an
// undo, a redo or a restore wrote the file. Gives whether either differs from before.
bool Font_Load(const QString &Kanri_file);
// The section's lines for a face and a size, as the font command writes them.
QStringList Font_Lines(const QString &name, int size);

// Back to the values before the main window's creation.
void UMainState_Reset();
