// The due, repeat and reminder controls of the input window, and what a store writes of them.
#include "Fixture.h"

#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "os/Clock.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/DateEdit.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/Memo.h"

#include <QTest>
#include <unistd.h>

using namespace fixture;

class TestUInputDates : public QObject, private PerTest {
    Q_OBJECT
private slots:
    void init() { begin(true, QDateTime(QDate(2024, 5, 31), QTime(9, 0))); }
    void cleanup() { end(); }

    void dateFieldsBelowTheDesignedControls();
    void datesStoredAndShown_data();
    void datesStoredAndShown();
    void changeKeepsWhatDoesNotRead();
    void datedChangeIsOneUndoStep();
};

namespace {

// Sets the date controls as a user would: the due (empty: none; a time after a space), the repeat and the
// reminder by the texts of their choices.
void setDates(const QString &due, const QString &repeat, const QString &remind)
{
    TInput_Form *f = Input_Form;
    f->due_cb->setChecked(!due.isEmpty());
    if (!due.isEmpty()) {
        const auto d = dates::ParseDue(due);
        f->due_in->setDate(d->date);
        f->time_cb->setChecked(d->time.has_value());
        if (d->time)
            f->time_in->setTime(*d->time);
    }
    f->repeat_in->setCurrentIndex(f->repeat_in->findText(repeat));
    f->remind_in->setCurrentIndex(f->remind_in->findText(remind));
}

} // namespace

// The designed controls keep their places and sizes; the date controls stand in a band below the hint label,
// reached by Tab after the details.
void TestUInputDates::dateFieldsBelowTheDesignedControls()
{
    QCOMPARE(Input_Form->size(), QSize(388, 324));
    QCOMPARE(Input_Form->youken_in->geometry(), QRect(8, 35, 372, 22));
    QCOMPARE(Input_Form->Memo1->geometry(), QRect(8, 81, 372, 160));
    QCOMPARE(Input_Form->add_rep_btn->geometry(), QRect(315, 8, 65, 23));
    QCOMPARE(Input_Form->clear_btn->geometry(), QRect(228, 8, 61, 23));
    QCOMPARE(Input_Form->msg_lbl->geometry().top(), 247);
    for (QWidget *w : std::initializer_list<QWidget *>{Input_Form->due_cb, Input_Form->due_in, Input_Form->time_in,
                                                       Input_Form->repeat_in, Input_Form->remind_in}) {
        QVERIFY(w->geometry().top() >= 247 + 14);
        QVERIFY(QRect(QPoint(0, 0), Input_Form->size()).contains(w->geometry()));
    }
    QList<QWidget *> order;
    for (QWidget *w = Input_Form->Memo1; order.size() < 7; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == Input_Form)
            order << w;
    QCOMPARE(order, (QList<QWidget *>{Input_Form->Memo1, Input_Form->due_cb, Input_Form->due_in, Input_Form->time_cb,
                                      Input_Form->time_in, Input_Form->repeat_in, Input_Form->remind_in}));
    // Without a due, its date and time take nothing.
    QVERIFY(!Input_Form->due_in->isEnabled());
    QVERIFY(!Input_Form->time_in->isEnabled());
}

void TestUInputDates::datesStoredAndShown_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("remind");
    QTest::addColumn<QString>("header");
    QTest::newRow("nothing set") << "" << "なし" << "なし" << H + ",1,0,0,2024/05/31";
    QTest::newRow("a date alone") << "2024/06/03" << "なし" << "なし" << H + ",1,0,0,2024/05/31,2024/06/03";
    QTest::newRow("all three") << "2024/06/03 14:30" << "毎週" << "15分前"
                               << H + ",1,0,0,2024/05/31,2024/06/03 14:30,毎週,15";
    QTest::newRow("a reminder at the time")
        << "2024/06/03" << "なし" << "期限の時刻" << H + ",1,0,0,2024/05/31,2024/06/03,,0";
}

void TestUInputDates::datesStoredAndShown()
{
    QFETCH(QString, due);
    QFETCH(QString, repeat);
    QFETCH(QString, remind);
    QFETCH(QString, header);
    check_str = "0";
    setDates(due, repeat, remind);
    typeAndStore("報告", "");
    QCOMPARE(folder->read("Data1"), cp932({header, "0", "報告"}));
    // Shown again, the controls say what the file holds; an unchanged change writes the same bytes.
    Input_Form->Fields_Clear();
    Input_Form->Data_Get(1);
    QCOMPARE(Input_Form->due_cb->isChecked(), !due.isEmpty());
    QCOMPARE(Input_Form->repeat_in->currentText(), repeat);
    QCOMPARE(Input_Form->remind_in->currentText(), remind);
    QCOMPARE(Input_Form->Dates_Texts().value(0), due);
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({header, "0", "報告"}));
    // Set to none, the fields Velm added go.
    setDates("", "なし", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",1,0,0,2024/05/31", "0", "報告"}));
}

// A field that does not read is shown as none, named once in the log, and kept by a change unless set anew.
void TestUInputDates::changeKeepsWhatDoesNotRead()
{
    showFirstOf({H + ",4,0,0,2024/05/01,来週,毎日,x,ninth", "0", "four"});
    QVERIFY(!Input_Form->due_cb->isChecked());
    QCOMPARE(Input_Form->repeat_in->currentText(), QString("毎日"));
    QCOMPARE(logLines().filter("来週").size(), 1);
    QVERIFY(logLines().filter("来週").value(0).contains("通知 \"x\""));
    Input_Form->youken_in->setText("four!");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,来週,毎日,x,ninth", "0", "four!"}));
    setDates("", "平日", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,来週,平日,x,ninth", "0", "four!"}));
    setDates("2024/06/07", "平日", "なし");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,2024/06/07,平日,x,ninth", "0", "four!"}));
    Input_Form->Data_Get(4); // shown again: named no second time
    QCOMPARE(logLines().filter("来週").size(), 1);
}

// A change of the title and the dates together is one step: one undo takes both back, and the window shows it.
void TestUInputDates::datedChangeIsOneUndoStep()
{
    showFirstOf({H + ",4,0,0,2024/05/01", "0", "four"});
    Input_Form->youken_in->setText("four!");
    setDates("2024/06/07 10:00", "毎月", "1時間前");
    click(Input_Form->add_rep_btn, Qt::RightButton);
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01,2024/06/07 10:00,毎月,60", "0", "four!"}));
    Main_Form->pop_undoClick();
    QCOMPARE(folder->read("Data1"), cp932({H + ",4,0,0,2024/05/01", "0", "four"}));
    QCOMPARE(Input_Form->youken_in->text(), QString("four"));
    QVERIFY(!Input_Form->due_cb->isChecked());
    QCOMPARE(Input_Form->repeat_in->currentText(), QString("なし"));
}

QTEST_MAIN(TestUInputDates)
#include "tst_UInputDates.moc"
