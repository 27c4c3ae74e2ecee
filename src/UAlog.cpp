/*
 * Builds the log window, puts time-stamped lines at its top and holds the text buffers behind its
 * settings and definition functions. The buffers belong to this unit and not to a window, so
 * creating a TAlog empties them for any other. log_max starts at 0 and gets its working value when
 * the window is activated.
 */
#include "UAlog.h"
#include "UAlogIni.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/ListBox.h"

TAlog *Alog = nullptr;
int log_max = 0;

namespace {
QStringList LB2;      // image of the settings file that ini_put assembles
QStringList Code_LB;  // lines of the message catalog
QStringList Teigi_SL; // lines of the definition store
} // namespace

void UAlog_Reset()
{
    // Only forgets the window; it is not deleted here.
    Alog = nullptr;
    log_max = 0;
    LB2.clear();
    Code_LB.clear();
    Teigi_SL.clear();
}

QString Alog_LogLine(const QString &message)
{
    return os::LongTimeText(os::Now().time()) + QLatin1Char(':') + message;
}

TAlog::TAlog() : ui::Form(QStringLiteral("Message LOG"), 505, 132)
{
    setFont(ui::DesignFont(QStringLiteral("Tahoma"), 11));

    Msg_LB = new ui::ListBox(14, this);
    Msg_LB->setGeometry(8, 8, 489, 97);
    Msg_LB->setFont(ui::DesignFont(QStringLiteral("Meiryo UI"), 11));

    msg1 = new ui::Label(QStringLiteral(">Message"), this);
    msg1->move(8, 111);
    msg1->setFont(ui::DesignFont(QStringLiteral("Meiryo UI"), 11));
    msg1->setStyleSheet(QStringLiteral("color: red"));
    msg1->setMinimumWidth(300);

    // Never shown: its text serves as the setting from which FormActivate takes the row limit.
    log_count_lbl = new ui::Label(QStringLiteral("55"), this);
    log_count_lbl->move(472, 111);
    log_count_lbl->setVisible(false);

    connect(this, &ui::Form::created, this, &TAlog::FormCreate);
    connect(this, &ui::Form::activated, this, &TAlog::FormActivate);
    connect(this, &ui::Form::mouseMoved, this, &TAlog::FormMouseMove);
}

void TAlog::FormCreate()
{
    Teigi_SL.clear();
    Code_LB.clear();
    LB2.clear();
}

// The text set in the constructor gives 55; one that is not an integer gives 99.
void TAlog::FormActivate() { log_max = os::TryStrToInt(log_count_lbl->text()).value_or(99); }

void TAlog::FormMouseMove(const ui::MouseArgs &) { msg1->clear(); }

void TAlog::msglb_log(const QString &d1) { Msg_LB->Insert(0, Alog_LogLine(d1)); }

// The leading :: matters: without it the method would call itself without end.
void TAlog::ini_get(const QString &code_1, const QString &file_1, QStringList &SL1)
{
    ::ini_get(code_1, file_1, SL1);
}

void TAlog::ini_put(const QString &code_1, const QString &file_1, const QStringList &SL1)
{
    ::ini_put(code_1, file_1, SL1, LB2);
}
