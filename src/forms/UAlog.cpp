#include "UAlog.h"
#include "UAlogCatalog.h"
#include "UAlogTeigi.h"
#include "UMain.h"

#include "os/Clock.h"
#include "os/Convert.h"
#include "ui/Fonts.h"
#include "ui/Label.h"
#include "ui/ListBox.h"

TAlog *Alog = nullptr;
int log_max = 0;

void UAlog_Reset()
{
    Alog = nullptr;
    log_max = 0;
    Catalog_Reset();
    Teigi_Reset();
}

QString Alog_LogLine(const QString &message) { return os::LongTimeText(os::Now().time()) + QLatin1Char(':') + message; }

TAlog::TAlog() : ui::Form(QStringLiteral("Message LOG"), 505, 132)
{
    Msg_LB = new ui::ListBox(14, this);
    Msg_LB->setGeometry(8, 8, 489, 97);
    Msg_LB->setAccessibleName(QStringLiteral("メッセージ ログ"));
    Msg_LB->setFont(ui::ControlFont());
    Msg_LB->SetRowsAsWideAsText(); // a message with a file's path and reason can be read to its end

    msg1 = new ui::HintLabel(QStringLiteral("Meiryo UI"), this);
    msg1->move(8, 111);
    msg1->setMinimumWidth(300);

    log_count_lbl = new ui::Label(QStringLiteral("55"), this);
    log_count_lbl->move(472, 111);
    log_count_lbl->setVisible(false);
    GrowWithWindow(Msg_LB);
    msg1->adjustSize(); // the size it would take when first shown, kept as it follows the window's bottom
    KeepAtBottom(msg1);

    connect(this, &ui::Form::created, this, &TAlog::FormCreate);
    connect(this, &ui::Form::activated, this, &TAlog::FormActivate);
    connect(this, &ui::Form::mouseMoved, this, &TAlog::FormMouseMove);
}

void TAlog::FormCreate()
{
    // The definition store and the message catalog start empty.
    Teigi_Reset();
    Catalog_Reset();
    Font_Set();
}

void TAlog::Font_Set() { ui::SetFontSize(Msg_LB, Font_pixels()); }

void TAlog::FormActivate() { log_max = os::TryStrToInt(log_count_lbl->text()).value_or(99); }

void TAlog::FormMouseMove(const ui::MouseArgs &) { msg1->clear(); }

// Every line brings back a log window that the user closed: what it says is the answer to what was just done.
void TAlog::msglb_log(const QString &d1)
{
    Msg_LB->Insert(0, Alog_LogLine(d1));
    Reveal();
}

void TAlog::addCoded(const QString &text)
{
    Msg_LB->Insert(0, Alog_LogLine(text));
    Reveal();
    if (Msg_LB->Count() > log_max)
        Msg_LB->Delete(Msg_LB->Count() - 1);
}

void TAlog::Add(const QString &code_1) { addCoded(Msg_Edit(Msg_get(code_1), {}, {}, {})); }

void TAlog::Add1(const QString &code_1, const QString &msg_a) { addCoded(Msg_Edit(Msg_get(code_1), msg_a, {}, {})); }

void TAlog::Add2(const QString &code_1, const QString &msg_a, const QString &msg_b)
{
    addCoded(Msg_Edit(Msg_get(code_1), msg_a, msg_b, {}));
}
