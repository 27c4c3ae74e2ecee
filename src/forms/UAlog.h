#pragma once
// Log window: the time-stamped status lines of the run, newest on top, and the coded lines of the message
// catalog. The unit's other pieces need no widget and are free functions, each with its state private to
// its source: the settings file (UAlogIni.h), the message catalog (UAlogCatalog.h) and the definition
// store (UAlogTeigi.h).

#include "ui/Form.h"

#include <QString>

namespace ui {
class HintLabel;
class Label;
class ListBox;
} // namespace ui

class TAlog : public ui::Form {
    Q_OBJECT
public:
    TAlog();

    ui::ListBox *Msg_LB;
    ui::HintLabel *msg1;
    ui::Label *log_count_lbl;

    // Puts the time text, ":" and d1 at the top of the log list.
    void msglb_log(const QString &d1);

    // Log the catalog's text for the code, with its "@" marks filled in; a coded line never lets the log
    // list grow past log_max rows (at most one row is trimmed per line).
    void Add(const QString &code_1);
    void Add1(const QString &code_1, const QString &msg_a);
    void Add2(const QString &code_1, const QString &msg_a, const QString &msg_b);

    // The log list takes the size of the font chosen by the user; its face stays.
    void Font_Set();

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
