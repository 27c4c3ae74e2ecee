#pragma once
// Log window: the time-stamped status lines of the run, newest on top, and the coded lines of the message
// catalog (UAlogCatalog.h). Its class also offers the definition store, which keeps its state in this unit.

#include "ui/Form.h"

#include <QString>
#include <optional>

namespace ui {
class Label;
class ListBox;
} // namespace ui

class TAlog : public ui::Form {
    Q_OBJECT
public:
    TAlog();

    ui::ListBox *Msg_LB;
    ui::Label *msg1;
    ui::Label *log_count_lbl;

    // Puts the time text, ":" and d1 at the top of the log list.
    void msglb_log(const QString &d1);

    // Log the catalog's text for the code, with its "@" marks filled in; a coded line never lets the log
    // list grow past log_max rows (at most one row is trimmed per line).
    void Add(const QString &code_1);
    void Add1(const QString &code_1, const QString &msg_a);
    void Add2(const QString &code_1, const QString &msg_a, const QString &msg_b);

    // Definition store.
    void Teigi_Load_Create(const QString &File_nm);
    void Teigi_Mod1(const QString &para1, const QString &para2, const QString &atai1);
    void Teigi_para2_Mod(int i, const QString &para2, const QString &atai1);
    QString Teigi_para2_Get(const QString &para2, const QString &d1);
    std::optional<QString> Teigi_Get1(const QString &para1, const QString &para2);
    void Teigi_Save();

    void FormCreate();
    void FormActivate();
    void FormMouseMove(const ui::MouseArgs &args);

private:
    void addCoded(const QString &text);
};

extern TAlog *Alog;
// Row limit of the log list for coded log lines; read from log_count_lbl at every activation.
extern int log_max;

// The line as it stands in the log list: time text, ":", message.
QString Alog_LogLine(const QString &message);
// Back to the state before the log window's creation.
void UAlog_Reset();
