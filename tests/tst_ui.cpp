/*
 * Drives the toolkit's widgets with simulated mouse, keyboard and help events and checks what they
 * report and show. Before a test, a new folder, form and three-row list are built, and the list's
 * signals are joined to a string log, so most of the list tests compare that log as one ordered
 * sequence. Other tests add their own widgets to the same form or call free functions with plain
 * numbers. Modal dialogs are driven from a zero-delay timer queued before the dialog opens,
 * because the opening call blocks until the dialog is closed.
 */
#include "Fixture.h"

#include "os/Errors.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Dialogs.h"
#include "ui/Dispatch.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Fonts.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Timer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontComboBox>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace fixture;

// Qt Test runs the private slots as tests, except init and cleanup, which it calls around each
// test and each data row, and the slots ending in _data, which fill the table for the test of the
// same name.
class TestUi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clickOnCheckBoxReportsToggleBetweenDownAndUp();
    void clickOnTextSelectsWithoutToggle();
    void spaceTogglesBeforeKeyUp();
    void programChecksReportNothing();
    void otherButtonsKeepTheSelectedRow();
    void clickBelowTheLastRowSelectsNothing();
    void buttonReportsShiftStateOfThePress();
    void checkBoxClickFiresOnProgramChange();
    void memoGivesLinesAsDisplayed();
    void handlerErrorsGoToTheDefaultHandler();
    void closingAWindowOnlyHidesIt();
    void timerRunsFromCreation();
    void messageBoxButtonsInJapanese();
    void ontoScreen_data();
    void ontoScreen();
    void tabLeavesTheMemo();
    void hintIsReadWhole();
    void closedWindowComesBackAtItsPlace();
    void aFrameReportedOffReadsAsItsPlace_data();
    void aFrameReportedOffReadsAsItsPlace();
    void rowTextFitsItsRow_data();
    void rowTextFitsItsRow();
    void longRowsAreCutShortWithTheirWholeTextAsTooltip();
    void listWithTheFocusShowsIt();
    void biggerFontGivesTallerRows();
    void fontDialogOffersFaceAndSizeOnly();

private:
    // Holds the message boxes' record: boxes.errors gathers the error texts that
    // handlerErrorsGoToTheDefaultHandler reads.
    Folder *folder = nullptr;
    ui::Form *form = nullptr;
    ui::CheckListBox *list = nullptr;
    // Signals of the list in the order they came. A test that acts twice clears it in between, so
    // that the second comparison sees the second action alone.
    QStringList events;
};

void TestUi::init()
{
    // Made before the form and deleted after it, so it is there for as long as the widgets are.
    folder = new Folder;
    form = new ui::Form("t", 300, 300);
    list = new ui::CheckListBox(14, form);
    list->setGeometry(0, 0, 300, 200);
    for (const char *t : {"A", "B", "C"})
        list->Add(QString::fromUtf8(t));
    events.clear();
    // Only the right button is marked: a middle press is logged as plain "down", just like a left
    // one.
    connect(list, &ui::CheckListBox::mouseDown, this,
            [this](const ui::MouseArgs &a) { events << QString("down%1").arg(a.shift.right ? "R" : ""); });
    // Takes ItemIndex at the moment of the signal, so "check1" also proves that the row was
    // already selected when its toggle was reported.
    connect(list, &ui::CheckListBox::clickCheck, this, [this] { events << QString("check%1").arg(list->ItemIndex()); });
    connect(list, &ui::CheckListBox::mouseUp, this, [this] { events << "up"; });
    connect(list, &ui::CheckListBox::keyUp, this, [this] { events << "keyup"; });
    form->show();
    // Mouse positions and grabbed images depend on a window that is really up. A failure here
    // makes Qt Test skip the test function itself.
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestUi::cleanup()
{
    // The list goes with the form, its parent, and so do widgets that a test has added to the
    // form. Qt Test calls cleanup after a failed check too, so tests need not delete them.
    delete form;
    delete folder;
}

void TestUi::clickOnCheckBoxReportsToggleBetweenDownAndUp()
{
    const QRect row1 = list->visualRect(list->model()->index(1, 0));
    // Five pixels in from the row's left edge falls on the check box; the text test below uses 60,
    // which is past it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row1.left() + 5, row1.center().y()));
    QCOMPARE(events, (QStringList{"down", "check1", "up"}));
    QVERIFY(list->Checked(1));
    QCOMPARE(list->ItemIndex(), 1);
}

void TestUi::clickOnTextSelectsWithoutToggle()
{
    const QRect row2 = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row2.left() + 60, row2.center().y()));
    QCOMPARE(events, (QStringList{"down", "up"}));
    QVERIFY(!list->Checked(2));
    QCOMPARE(list->ItemIndex(), 2);
}

void TestUi::spaceTogglesBeforeKeyUp()
{
    list->setFocus();
    // Space acts on the selected row, so one is chosen first. Selecting it from the program adds
    // nothing to the log.
    list->SetItemIndex(0);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(events, (QStringList{"check0", "keyup"}));
    QVERIFY(list->Checked(0));
    events.clear();
    // Moving the selection by key must not look like a toggle: the row goes from 0 to 1 and only
    // the key's release is logged.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(events, QStringList{"keyup"});
    QCOMPARE(list->ItemIndex(), 1);
}

void TestUi::programChecksReportNothing()
{
    list->SetChecked(2, true);
    list->SetChecked(2, false);
    list->SetChecked(0, true);
    QVERIFY(events.isEmpty());
    QVERIFY(list->Checked(0));
}

void TestUi::otherButtonsKeepTheSelectedRow()
{
    list->SetItemIndex(0);
    const QRect row2 = list->visualRect(list->model()->index(2, 0));
    // Aimed at the check box column, where a left click would toggle. The middle click then goes
    // to the row's centre, so both places are tried with a button that must change nothing.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(row2.left() + 5, row2.center().y()));
    QTest::mouseClick(list->viewport(), Qt::MiddleButton, {}, row2.center());
    QCOMPARE(events, (QStringList{"downR", "up", "down", "up"}));
    QCOMPARE(list->ItemIndex(), 0);
    QVERIFY(!list->Checked(2));
}

void TestUi::clickBelowTheLastRowSelectsNothing()
{
    // Three rows of 14 pixels end at 42 and the list is 200 high, so 150 is inside the list but
    // under its rows. The press and release are still reported.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 150));
    QCOMPARE(list->ItemIndex(), -1);
    QCOMPARE(events, (QStringList{"down", "up"}));
    list->Clear();
    QCOMPARE(list->ItemIndex(), -1);
    // An index out of range is an exception, not an empty string; after Clear even 0 is out of
    // range.
    QVERIFY_THROWS_EXCEPTION(os::ListIndexError, list->Item(0));
}

void TestUi::buttonReportsShiftStateOfThePress()
{
    auto *button = new ui::Button("b", form);
    button->setGeometry(0, 220, 60, 25);
    button->show();
    QStringList seen;
    connect(button, &ui::Button::mouseDown, this, [&](const ui::MouseArgs &a) {
        seen << QString("down right=%1 shift=%2").arg(a.shift.right).arg(a.shift.shift);
    });
    connect(button, &ui::Button::mouseUp, this,
            [&](const ui::MouseArgs &a) { seen << QString("up %1").arg(a.button); });
    QTest::mouseClick(button, Qt::RightButton);
    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseClick(button, Qt::MiddleButton);
    // The digits after "up" equal Qt's button values: right 2, left 1, middle 4. In the "down"
    // entries a middle press sets neither flag, so it reads like a left press without Shift.
    QCOMPARE(seen, (QStringList{"down right=1 shift=0", "up 2", "down right=0 shift=1", "up 1", "down right=0 shift=0",
                                "up 4"}));
}

void TestUi::checkBoxClickFiresOnProgramChange()
{
    auto *box = new ui::CheckBox("c", form);
    int clicks = 0;
    connect(box, &ui::CheckBox::click, this, [&] { ++clicks; });
    box->setChecked(true);
    box->setChecked(true); // no change, no click
    box->setChecked(false);
    QCOMPARE(clicks, 2);
}

void TestUi::memoGivesLinesAsDisplayed()
{
    auto *memo = new ui::Memo(form);
    // Narrow enough that the twelve words set below cannot stand on one line.
    memo->setGeometry(0, 0, 120, 100);
    memo->show();
    QVERIFY(memo->Lines().isEmpty()); // an empty area gives no lines
    memo->setPlainText("one\n\nthree\n");
    QCOMPARE(memo->Lines(), (QStringList{"one", "", "three"})); // the empty last line is not taken
    memo->setPlainText("word word word word word word word word word word word word");
    const QStringList lines = memo->Lines();
    QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
    // Joined with nothing in between, the lines give back the whole text, so the space at which a
    // line wraps must stay in one of them.
    QCOMPARE(lines.join(""), memo->toPlainText()); // wrapped, nothing lost
}

void TestUi::handlerErrorsGoToTheDefaultHandler()
{
    bool after = false;
    // Dispatch must catch what the handler throws: the rest of the handler is skipped, but the
    // test goes on after the call.
    ui::Dispatch([&] {
        throw os::ConvertError("'x' is not a valid integer value");
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(folder->boxes.errors, QStringList{"'x' is not a valid integer value"});
    // The same rule for a handler run by a signal, and for an exception that is not one of the os
    // errors. Qt does not support exceptions passing through its event delivery, so it has to be
    // caught before it gets there.
    connect(list, &ui::CheckListBox::mouseUp, this, [] { throw std::runtime_error("boom"); });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    QCOMPARE(folder->boxes.errors.last(), QString("boom"));
}

void TestUi::closingAWindowOnlyHidesIt()
{
    int closes = 0;
    connect(form, &ui::Form::closed, this, [&] { ++closes; });
    // Closing must not destroy the form: the list inside is used afterwards, and cleanup still
    // deletes the form.
    form->close();
    QCOMPARE(closes, 1);
    QVERIFY(!form->isVisible());
    list->Add("D"); // still working while hidden
    QCOMPARE(list->Count(), 4);
}

void TestUi::timerRunsFromCreation()
{
    ui::Timer timer(nullptr);
    QVERIFY(timer.Enabled());
    // The interval in force when nobody has set one, in milliseconds. The test reads the state
    // only and waits for no tick.
    QCOMPARE(timer.Interval(), 1000);
    timer.SetEnabled(false);
    QVERIFY(!timer.Enabled());
}

void TestUi::messageBoxButtonsInJapanese()
{
    QVERIFY(ui::InstallToolkitTranslation());
    // The second call finds the translator already filled and returns true without loading or
    // installing it again.
    QVERIFY(ui::InstallToolkitTranslation()); // once is enough
    ui::SetDialogHooksForTests({});           // the real box
    QStringList buttons;
    // Queued first because ConfirmWarning blocks in the box's own event loop, which is where this
    // runs. Rejecting the box ends that loop and makes the answer false.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->reject();
    });
    QVERIFY(!ui::ConfirmWarning("削除(分離)していいですか"));
    // The order of buttons follows the platform's layout, so it is taken out of the comparison.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"OK", "キャンセル"}));
}

void TestUi::ontoScreen_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("result");

    // Two screens side by side, the right one smaller; a panel along the top of the left one.
    QTest::newRow("on a screen") << QPoint(100, 100) << QSize(300, 400) << QPoint(100, 100);
    // 300 wide at -260 leaves 40 pixels on the screen, the least that counts; at -261, in the next
    // row, 39 are left and the window is moved.
    QTest::newRow("handle's width of title bar on the left edge")
        << QPoint(-260, 10) << QSize(300, 400) << QPoint(-260, 10);
    QTest::newRow("less than that") << QPoint(-261, 10) << QSize(300, 400) << QPoint(0, 30);
    QTest::newRow("title bar partly above, partly under the panel")
        << QPoint(100, -12) << QSize(300, 400) << QPoint(100, -12);
    // Moved down to 30, the lower edge of the panel, whereas a window that may stay keeps even a
    // place partly under the panel.
    QTest::newRow("title bar above the screens") << QPoint(100, -30) << QSize(300, 400) << QPoint(100, 30);
    QTest::newRow("bottom of the window off the screen") << QPoint(100, 700) << QSize(300, 400) << QPoint(100, 700);
    QTest::newRow("on the right screen") << QPoint(1500, 500) << QSize(300, 400) << QPoint(1500, 500);
    // Pushed up just far enough to fit: the right screen is 600 high, 600 - 400 = 200. Likewise x
    // = 1800 - 300 = 1500 for the window too far right, and y = 800 - 400 = 400 for the one far
    // below the left screen.
    QTest::newRow("below the right screen") << QPoint(1500, 650) << QSize(300, 400) << QPoint(1500, 200);
    QTest::newRow("far right, saved at a smaller scale") << QPoint(3000, 100) << QSize(300, 400) << QPoint(1500, 100);
    QTest::newRow("far below the left screen") << QPoint(200, 5000) << QSize(300, 400) << QPoint(200, 400);
    // A frame that cannot fit is aligned to the screen's left edge, or to its top in the next row,
    // so that its start stays in view and its far side runs over.
    QTest::newRow("wider than the nearest screen") << QPoint(5000, 0) << QSize(1000, 400) << QPoint(1000, 0);
    QTest::newRow("taller than the nearest screen") << QPoint(5000, 0) << QSize(300, 700) << QPoint(1500, 0);
}

void TestUi::ontoScreen()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, frame);
    QFETCH(QPoint, result);
    const QList<QRect> screens{{0, 0, 1000, 800}, {1000, 0, 800, 600}};
    // Differs from the screens only by the 30 pixels of panel. The results show both lists at
    // work: places at y = 10 and y = -12 are accepted, but a window that has to move lands at 30
    // or lower.
    const QList<QRect> available{{0, 30, 1000, 770}, {1000, 0, 800, 600}};
    QCOMPARE(ui::OntoScreen(place, frame, 24, screens, available), result);
}

void TestUi::tabLeavesTheMemo()
{
    auto *memo = new ui::Memo(form);
    auto *edit = new ui::Edit(form);
    memo->setGeometry(0, 210, 120, 40);
    edit->setGeometry(0, 260, 120, 22);
    form->setTabOrder(memo, edit);
    memo->show();
    edit->show();
    memo->setFocus();
    memo->setPlainText("a");
    // A Qt text editor takes Tab as a character by default; the memo must pass the focus on and
    // keep its text unchanged.
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(memo->toPlainText(), QString("a"));
}

void TestUi::hintIsReadWhole()
{
    ui::HintLabel hint("Meiryo UI", form);
    hint.setGeometry(8, 271, 217, 13);
    const QString text = "選択されている項目を削除 右ボタン→削除復活";
    hint.setText(text);
    // The hint is too long for 217 pixels in its usual font, so the label looks for one in which
    // it fits; the short hint below must get the label's own font back.
    const QFont fitted = hint.fittingFont(text, hint.contentsRect().width());
    QVERIFY(QFontMetrics(fitted).horizontalAdvance(text) <= hint.contentsRect().width());
    QCOMPARE(hint.fittingFont("右ボタン→変更", 217), hint.font()); // a hint that fits is left as it is
    QVERIFY(!hint.grab().isNull());
}

void TestUi::closedWindowComesBackAtItsPlace()
{
    form->move(40, 50);
    // The window system may carry out a move later, so the place is polled until it arrives.
    QTRY_COMPARE(QPoint(form->Left(), form->Top()), QPoint(40, 50));
    form->close();
    QVERIFY(!form->isVisible());
    // Reveal brings back only a window that was closed. After hide(), or before any show(), it
    // leaves the window hidden, so the form has to tell these cases apart.
    form->Reveal();
    QVERIFY(form->isVisible());
    QTRY_COMPARE(QPoint(form->Left(), form->Top()), QPoint(40, 50));

    // Hidden by the program, or never shown: the program decides when it shows.
    form->hide();
    form->Reveal();
    QVERIFY(!form->isVisible());
    ui::Form never("n", 100, 100);
    never.Reveal();
    QVERIFY(!never.isVisible());
}

// The system reports the frame of a window that nobody moved a pixel or two from where it was asked to put
// it (its frame drawn unlike its metrics say): the window still reads the place it was given, so that a
// start that moves nothing saves what it read. A move by the user, farther, reads as the system reports it.
void TestUi::aFrameReportedOffReadsAsItsPlace_data()
{
    QTest::addColumn<QPoint>("reported"); // how far from the place given
    QTest::addColumn<QPoint>("read");
    QTest::newRow("a pixel down") << QPoint(0, 1) << QPoint(40, 50);
    QTest::newRow("a pixel up and two left") << QPoint(-2, -1) << QPoint(40, 50);
    // Two pixels off still counts as the place given; at three the report is believed, 50 + 3 =
    // 53.
    QTest::newRow("three pixels down: moved") << QPoint(0, 3) << QPoint(40, 53);
    QTest::newRow("dragged away") << QPoint(200, -30) << QPoint(240, 20);
}

void TestUi::aFrameReportedOffReadsAsItsPlace()
{
    QFETCH(QPoint, reported);
    QFETCH(QPoint, read);
    form->move(40, 50);
    QTRY_COMPARE(form->pos(), QPoint(40, 50));
    // QWidget::move is not virtual, so the cast goes past the form's own move: the widget's
    // position changes while the place the form was given stays (40, 50).
    static_cast<QWidget *>(form)->move(QPoint(40, 50) + reported); // the system's report
    QTRY_COMPARE(form->pos(), QPoint(40, 50) + reported);
    QCOMPARE(QPoint(form->Left(), form->Top()), read);
}

void TestUi::rowTextFitsItsRow_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("item list") << ui::ControlFont() << 14;
    QTest::newRow("selection list") << ui::FormFont() << 13;
    QTest::newRow("control font in a 13 pixel row") << ui::ControlFont() << 13;
}

// The tails of g, j, p, q, y and the tops of kanji are drawn whole, inside the row that holds them.
void TestUi::rowTextFitsItsRow()
{
    QFETCH(QFont, font);
    QFETCH(int, rowHeight);
    const QString text = "Prepare gjpqy 要件";
    ui::CheckListBox box(rowHeight, form);
    box.setFont(font);
    box.setGeometry(0, 0, 300, 4 * rowHeight);
    // Empty rows above and below, so ink found outside the middle row can only have spilled from
    // its text.
    box.Add("");
    box.Add(text);
    box.Add("");
    box.show();
    QCOMPARE(box.RowHeight(), rowHeight); // the pitch stays
    // The rows of pixels that hold ink, in the text's columns, in the image's own pixels (twice as many as the
    // list's at a scale of 2).
    const auto inkRows = [&](const QImage &image) {
        // Starts as an empty range, first below the image and last above it, so the first dark
        // pixel sets both ends.
        std::pair<int, int> ink{image.height(), -1};
        // Skips the check box, whose frame would count as ink: for a row height of 14 the search
        // starts at x = 16, or 32 at a scale of 2.
        const int left = qRound((rowHeight + 2) * image.devicePixelRatio());
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    ink = {std::min(ink.first, y), std::max(ink.second, y)};
        return ink;
    };
    const QImage shown = box.viewport()->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    const auto [top, bottom] = inkRows(shown);
    const QRect row = box.visualRect(box.model()->index(1, 0));
    // QRect's bottom is the last row inside, hence the + 1. With 14 pixel rows at a scale of 2,
    // row 1 covers 14..27 and its ink must lie within 28..55.
    QVERIFY2(top >= row.top() * scale && bottom < (row.bottom() + 1) * scale,
             qPrintable(QString("ink %1..%2, row %3..%4 at scale %5")
                            .arg(top)
                            .arg(bottom)
                            .arg(row.top())
                            .arg(row.bottom())
                            .arg(scale)));
    // Nothing of the letters is cut off: as tall as the same text drawn freely in the same font.
    QImage free(qRound(300 * scale), qRound(60 * scale), QImage::Format_RGB32);
    // Gives the drawing the same scale as the grabbed list, without which the two heights could
    // not be compared.
    free.setDevicePixelRatio(scale);
    free.fill(Qt::white);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&free);
        painter.setFont(box.RowFont());
        painter.setPen(Qt::black);
        // Starts right of the columns that inkRows skips, with the baseline at 30 of 60 so that
        // there is room above and below the letters.
        painter.drawText(QPoint(rowHeight + 4, 30), text);
    }
    const auto [freeTop, freeBottom] = inkRows(free);
    // Compares heights, not positions, since the baselines differ.
    QCOMPARE(bottom - top, freeBottom - freeTop);
    QVERIFY(box.RowFont().pixelSize() >= font.pixelSize() - 3); // still readable
}

void TestUi::longRowsAreCutShortWithTheirWholeTextAsTooltip()
{
    const QString longText = "Prepare slides for Monday meeting with the whole team, the customer and 管理項目の全員";
    list->Add(longText);
    // Row 3 is the long text, added after the three rows from init.
    const QPoint longRow = list->visualRect(list->model()->index(3, 0)).center();
    const QPoint shortRow = list->visualRect(list->model()->index(0, 0)).center();
    QCOMPARE(list->ToolTipAt(longRow), longText);
    QCOMPARE(list->ToolTipAt(shortRow), QString());       // shown whole: no tooltip
    QCOMPARE(list->ToolTipAt(QPoint(5, 190)), QString()); // below the rows
    // Sent straight to the viewport, so the test need not hover and wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, longRow, list->viewport()->mapToGlobal(longRow));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), longText);
    QToolTip::hideText();
}

void TestUi::listWithTheFocusShowsIt()
{
    auto *edit = new ui::Edit(form);
    edit->setGeometry(0, 250, 100, 22);
    edit->show();
    // A widget has the focus only while its window is the active one, so hasFocus would stay false
    // without this.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    const auto focusOn = [](QWidget *w) {
        w->setFocus();
        return QTest::qWaitFor([w] { return w->hasFocus(); });
    };
    // With no row selected there is no highlighted row to carry the focus mark, so the list has to
    // show it in another way.
    for (int selected : {-1, 1}) {
        list->SetItemIndex(selected);
        QVERIFY(focusOn(edit));
        // Taken with the same selection as the later image, so the focus alone can make the two
        // differ.
        const QImage without = list->grab().toImage();
        QVERIFY(focusOn(list));
        QVERIFY2(list->grab().toImage() != without, selected < 0 ? "no row selected" : "a row selected");
    }
}

void TestUi::biggerFontGivesTallerRows()
{
    QFont font = ui::ControlFont();
    font.setPixelSize(16);
    list->setFont(font);
    // Grows in proportion to the font: 14 * 16 / 11 is 20.36, where adding the 5 extra pixels
    // would give 19.
    QCOMPARE(list->RowHeight(), 20); // 14 at 11 pixels
    QCOMPARE(list->RowFont().pixelSize(), 16);
    font.setPixelSize(9);
    list->setFont(font);
    QCOMPARE(list->RowHeight(), 14); // never below the design
    auto *edit = new ui::Edit(form);
    edit->setGeometry(0, 250, 100, 22);
    // More than a field 22 pixels high can hold, so the size is cut down to what fits, but not
    // below DesignPixels. The last check therefore accepts a text that is too tall at exactly that
    // size.
    ui::SetFontSize(edit, 20);
    QVERIFY(edit->font().pixelSize() >= ui::DesignPixels);
    QVERIFY(QFontMetrics(edit->font()).height() <= edit->contentsRect().height() - 2 ||
            edit->font().pixelSize() == ui::DesignPixels); // a one-line field keeps its text whole
}

// Bold, italic and underline are not kept, so the dialog does not offer them; face and size are.
void TestUi::fontDialogOffersFaceAndSizeOnly()
{
    ui::FontDialog dialog(ui::FormFont(), 8, 20);
    // No count can be -1, so the checks fail if the lambda never gets to the dialog.
    int checkBoxes = -1, spinBoxes = -1, faces = -1;
    QTimer::singleShot(0, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        checkBoxes = static_cast<int>(box->findChildren<QCheckBox *>().size());
        spinBoxes = static_cast<int>(box->findChildren<QSpinBox *>().size());
        faces = static_cast<int>(box->findChildren<QFontComboBox *>().size());
        if (auto *size = box->findChild<QSpinBox *>()) {
            QCOMPARE(size->value(), 11);
            // Changed from the 11 it opens on, so that the final check proves the choice reaches
            // Font() and is not just the starting font.
            size->setValue(14);
        }
        qobject_cast<QDialog *>(box)->accept();
    });
    QVERIFY(dialog.Execute(form));
    QCOMPARE(checkBoxes, 0);
    QCOMPARE(spinBoxes, 1);
    QCOMPARE(faces, 1);
    QCOMPARE(dialog.Font().pixelSize(), 14);
}

// Its main creates a plain QApplication, not ui::Application, so the Japanese toolkit texts are
// not installed by a constructor and the message box test installs them itself.
QTEST_MAIN(TestUi)
#include "tst_ui.moc"
