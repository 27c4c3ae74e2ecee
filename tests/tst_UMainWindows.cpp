// What the user sees of the windows: hints, buttons acting on a release only, closed windows coming back, lists
// growing with their windows, the tab order, the font and its size.
#include "Fixture.h"

#include "UAlog.h"
#include "UInput.h"
#include "UMain.h"
#include "USelect.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/CheckListBox.h"
#include "ui/Edit.h"
#include "ui/FontDialog.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/PopupMenu.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace fixture;

namespace {

// Left() and Top() give the position in the units of the "x,y" lines under [Form_xy], so a stored
// "40,50" can be compared directly with QPoint(40, 50).
QPoint place(const ui::Form *f) { return {f->Left(), f->Top()}; }

} // namespace

// Every test makes its own Folder, writes the settings it needs and only then creates a Startup,
// because the windows take their state from the files at the start. The windows are then reached
// through the global pointers Main_Form, Input_Form, Select_Form and Alog. Folder is declared
// before Startup so that it is destroyed after it; with the order turned round, the directory
// would go while the windows still stand.
class TestUMainWindows : public QObject {
    Q_OBJECT
private slots:
    void hints();
    void buttonsIgnoreTheKeyboard();

    void fontCommand();

    void closedWindowsComeBackWhenSomethingShowsInThem();
    void listsGrowWithTheirWindows_data();
    void listsGrowWithTheirWindows();
    void tabFollowsReadingOrder();
    void fontSizeKeptWhenNotTheDesignedOne();
    void fontSizeRead_data();
    void fontSizeRead();
    void fontLineNamesTheFaceShown();
};

void TestUMainWindows::hints()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10"});
    Startup start(folder);
    // Moves the pointer to a spot just inside the widget and returns what the main window's
    // message label shows after that. The label keeps its text from one call to the next, so the
    // order of the checks below is part of the test: a control without a hint of its own is
    // recognised by the text that the previous move left.
    auto hintAfterMoveOver = [](QWidget *w) {
        moveOver(w, {3, 3});
        return Main_Form->msg_lbl->text();
    };
    // This check has to come first: ">Message" is the text from the start, and any control with a
    // hint would already have replaced it.
    QCOMPARE(hintAfterMoveOver(Main_Form->Label1), QString(">Message")); // labels leave it
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_btn), QString("右ボタン→変更"));
    QCOMPARE(hintAfterMoveOver(Main_Form->Ido_btn), QString("checkした物を選択された物の前に移動"));
    QCOMPARE(hintAfterMoveOver(Main_Form->Or_Select_btn), QString("右ボタン→check非表示"));
    QCOMPARE(hintAfterMoveOver(Main_Form->And_Select_btn), QString("右ボタン→check非表示"));
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_CB->viewport()), QString("右ボタン→Menu"));
    // Nothing is selected yet, so the button asks for a selection. The same button is tried again
    // below once its state has changed, which shows that its hint is chosen when the pointer
    // arrives and is not a fixed text.
    QCOMPARE(hintAfterMoveOver(Main_Form->del_btn), QString("削除する項目を選択　"));
    Main_Form->kanri_CB->SetItemIndex(0);
    // Set by hand in place of a real deletion. A selected row and a nonzero delZ_No are both in
    // place before the next move, so the check covers the two together and not either one alone.
    delZ_No = 12;
    QCOMPARE(hintAfterMoveOver(Main_Form->del_btn), QString("選択されている項目を削除 右ボタン→削除復活"));
    // The edit box has no hint of its own: the expected text is still the delete button's.
    QCOMPARE(hintAfterMoveOver(Main_Form->kanri_in), QString("選択されている項目を削除 右ボタン→削除復活"));
    moveOver(Main_Form, {200, 480}); // the bare window
    QCOMPARE(Main_Form->msg_lbl->text(), QString());

    // The input and selection windows have message labels of their own, and the bare area of each
    // window empties its own label.
    moveOver(Input_Form, {200, 250});
    QCOMPARE(Input_Form->msg_lbl->text(), QString());
    moveOver(Select_Form, {300, 480});
    QCOMPARE(Select_Form->msg_lbl->text(), QString());
}

void TestUMainWindows::buttonsIgnoreTheKeyboard()
{
    Folder folder;
    Startup start(folder);
    // One counter serves both signals. Zero after the keys means that neither mouseUp nor clicked
    // was emitted, and one after the right click means that exactly one of them was, once.
    int ups = 0;
    QObject::connect(Main_Form->kanri_btn, &ui::Button::mouseUp, [&] { ++ups; });
    QObject::connect(Main_Form->kanri_btn, &QPushButton::clicked, [&] { ++ups; });
    Main_Form->kanri_btn->setFocus();
    QTest::keyClick(Main_Form->kanri_btn, Qt::Key_Space);
    QTest::keyClick(Main_Form->kanri_btn, Qt::Key_Return);
    QCOMPARE(ups, 0);
    QTest::mouseClick(Main_Form->kanri_btn, Qt::RightButton);
    QCOMPARE(ups, 1); // a release of any button
}

void TestUMainWindows::fontCommand()
{
    // The same face is chosen in the dialog, expected in the controls and looked for in the file,
    // so it is fetched once.
    const QString face = presentFace();
    Folder folder;
    folder.write("Kanri1", {"[Form_xy]", "1,2", "3,4", "5,6", "7,8"});
    {
        Startup start(folder);
        ui::FontDialog::SetHookForTests([](const QFont &) { return std::nullopt; }); // cancelled
        fromMenu(Main_Form->pop_Font);
        // A cancelled dialog must not touch the file: no [Font] section appears, not even an empty
        // one.
        QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "1,2", "3,4", "5,6", "7,8"}));
        // The second argument of this QFont constructor is a size in points, not pixels. The list
        // is still expected at 11 pixels afterwards, so the 20 must not get through to the
        // controls.
        ui::FontDialog::SetHookForTests([face](const QFont &) { return std::optional<QFont>(QFont(face, 20)); });
        fromMenu(Main_Form->pop_Font);
        // The hook is set through a static function and belongs to no window, so it would outlast
        // this Startup. An empty one takes its place before the block ends.
        ui::FontDialog::SetHookForTests({});
        for (QWidget *w :
             std::initializer_list<QWidget *>{Main_Form->kanri_in, Main_Form->kanri_CB, Input_Form->youken_in,
                                              Input_Form->Memo1, Select_Form->Select_CB})
            QCOMPARE(w->font().family(), face);
        // Buttons are outside the choice: only the text controls in the list above take the face.
        QVERIFY(Main_Form->kanri_btn->font().family() != face);
        QCOMPARE(Main_Form->kanri_CB->font().pixelSize(), 11); // only the face is taken
        QCOMPARE(Font_name, face);
        // The new section goes after those already there, which keep their lines and order. It
        // holds the face alone, since no size line is written here.
        QCOMPARE(folder.read("Kanri1"), cp932({"[Form_xy]", "1,2", "3,4", "5,6", "7,8", "[Font]", face}));
    }
    // The inner block has ended the first start, so the two do not overlap on the global windows.
    // This one sees nothing but the file, which proves that the face was stored and not merely
    // held in Font_name.
    Startup again(folder);
    QCOMPARE(logLines().value(0), QString("Font:" + face));
    QCOMPARE(Input_Form->Memo1->font().family(), face);
}

// A window the user closed comes back at its place when something is shown in it; closing still only hides.
void TestUMainWindows::closedWindowsComeBackWhenSomethingShowsInThem()
{
    Folder folder;
    // Of the four places, the second to fourth are checked below: "300,10" is the log's, "20,30"
    // the input window's and "40,50" the selection window's. The order of these lines decides
    // which window gets which place.
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10", "[Form_xy]", "0,0", "300,10", "20,30", "40,50"});
    // One record: a header with number 1, the tag line "0,10", the title and a detail line. The 10
    // is item A's number under [Kanri_No], which is how a click on A finds this record.
    folder.write("Data1", {"^!**)&#&-,1,0,0,2024/06/10", "0,10", "title", "detail"});
    Startup start(folder);
    for (ui::Form *f : std::initializer_list<ui::Form *>{Alog, Input_Form, Select_Form})
        f->close();
    QVERIFY(!Alog->isVisible() && !Input_Form->isVisible() && !Select_Form->isVisible());

    clickRow(Main_Form->kanri_CB, 0); // lists item A's requirements
    QVERIFY(Select_Form->isVisible());
    QCOMPARE(place(Select_Form), QPoint(40, 50));
    // Listing brings back the selection window only. Showing a requirement, the next step, is what
    // brings back the input window.
    QVERIFY(!Input_Form->isVisible());

    clickRow(Select_Form->Select_CB, 0); // shows the requirement
    QVERIFY(Input_Form->isVisible());
    QCOMPARE(place(Input_Form), QPoint(20, 30));
    QCOMPARE(Input_Form->youken_in->text(), QString("title"));

    // Neither click above may have written to the log, or the log would be visible by now and the
    // next step would prove nothing.
    QVERIFY(!Alog->isVisible());
    Alog->msglb_log("line");
    QVERIFY(Alog->isVisible());
    QCOMPARE(place(Alog), QPoint(300, 10));
}

void TestUMainWindows::listsGrowWithTheirWindows_data()
{
    // The rows carry a name and no pointer because the data function runs before the test body,
    // and the windows exist only once Startup has run there.
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << "main";
    QTest::newRow("log") << "log";
    QTest::newRow("input") << "input";
    QTest::newRow("selection") << "selection";
}

// At the design size every control is where it is designed; a bigger window gives the room to its list (or
// details area), and what lies below moves down with the bottom edge.
void TestUMainWindows::listsGrowWithTheirWindows()
{
    QFETCH(QString, window);
    Folder folder;
    Startup start(folder);
    ui::Form *form = nullptr;
    QWidget *grows = nullptr;
    // "below" holds what must move down with the bottom edge, "stay" what must not move at all. A
    // control missing from both is checked only after the window is back at its design size.
    QList<QWidget *> below, stay;
    if (window == "main") {
        form = Main_Form;
        grows = Main_Form->kanri_CB;
        below = {Main_Form->kanri_in, Main_Form->kanri_btn, Main_Form->del_btn, Main_Form->Ido_btn, Main_Form->msg_lbl};
        stay = {Main_Form->Label1, Main_Form->Or_Select_btn, Main_Form->And_Select_btn};
    } else if (window == "log") {
        form = Alog;
        grows = Alog->Msg_LB;
        below = {Alog->msg1};
    } else if (window == "input") {
        form = Input_Form;
        grows = Input_Form->Memo1;
        below = {Input_Form->msg_lbl};
        stay = {Input_Form->Label1, Input_Form->Label2, Input_Form->add_rep_btn, Input_Form->clear_btn};
    } else {
        form = Select_Form;
        grows = Select_Form->Select_CB;
        below = {Select_Form->only_cb, Select_Form->msg_lbl};
    }
    const QSize design = form->size();
    // The design size is also the minimum, so the window can only grow and the controls never have
    // to share less room than designed.
    QCOMPARE(form->minimumSize(), design);
    // Geometries of direct children are relative to the form, so the recorded rectangles stay
    // comparable whatever the window's place on the screen. They must be taken before the first
    // resize.
    QHash<QWidget *, QRect> at;
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        at[w] = w->geometry();
    const QRect list = grows->geometry();
    form->resize(design + QSize(40, 60));
    // Top left stays, the right edge moves by 40 and the bottom by 60: the main list of 217 x 369
    // becomes 257 x 429.
    QCOMPARE(grows->geometry(), list.adjusted(0, 0, 40, 60));
    // Translated and not adjusted: these controls go down by 60 and keep their width, so the 40
    // extra pixels across belong to the list alone.
    for (QWidget *w : below)
        QCOMPARE(w->geometry(), at[w].translated(0, 60));
    for (QWidget *w : stay)
        QCOMPARE(w->geometry(), at[w]);
    // Going back must restore every direct child exactly. A layout that added up differences
    // instead of working from the design would drift here.
    form->resize(design);
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QCOMPARE(w->geometry(), at[w]);
    // The other checks are relative to what was found at the start; this one ties the main list to
    // fixed numbers.
    if (window == "main")
        QCOMPARE(list, QRect(7, 39, 217, 369));
}

void TestUMainWindows::tabFollowsReadingOrder()
{
    Folder folder;
    Startup start(folder);
    // Follows Qt's focus chain from "first" and collects the widgets that Tab would stop at. The
    // chain is a ring that also holds labels and other widgets without tab focus, hence the
    // filter. The walk ends back at "first" or once "count" widgets, "first" included, are
    // collected.
    const auto chain = [](QWidget *first, int count) {
        QList<QWidget *> order{first};
        for (QWidget *w = first->nextInFocusChain(); w != first && order.size() < count; w = w->nextInFocusChain())
            if (w->isVisibleTo(first->window()) && (w->focusPolicy() & Qt::TabFocus))
                order << w;
        return order;
    };
    // Eight are asked for and seven expected: an extra tab stop would turn up as the eighth and
    // fail the comparison.
    QCOMPARE(chain(Main_Form->Or_Select_btn, 8),
             (QList<QWidget *>{Main_Form->Or_Select_btn, Main_Form->And_Select_btn, Main_Form->kanri_CB,
                               Main_Form->kanri_in, Main_Form->kanri_btn, Main_Form->del_btn, Main_Form->Ido_btn}));
    QCOMPARE(chain(Input_Form->clear_btn, 4), (QList<QWidget *>{Input_Form->clear_btn, Input_Form->add_rep_btn,
                                                                Input_Form->youken_in, Input_Form->Memo1}));
    QCOMPARE(chain(Select_Form->Select_CB, 3), (QList<QWidget *>{Select_Form->Select_CB, Select_Form->only_cb}));
    // Each window starts with its list or field.
    QCOMPARE(Main_Form->focusWidget(), Main_Form->kanri_CB);
    // QWidget::focusWidget() tells which child holds the focus within its window even when the
    // window is not the active one, so both windows can be asked in turn.
    QCOMPARE(Input_Form->focusWidget(), Input_Form->youken_in);
}

// The size chosen with the font is kept as line 2 of "Font", only when it is not the designed 11 pixels, and
// every window's text controls take it, with rows tall enough for it.
void TestUMainWindows::fontSizeKeptWhenNotTheDesignedOne()
{
    Folder folder;
    folder.write("Kanri1", {"[Kanri]", "A", "[Kanri_No]", "10"});
    {
        Startup start(folder);
        chooseFont("IPAGothic", 14);
        QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "[Kanri_No]", "10", "[Font]", "IPAGothic", "14"}));
        // The log's list is among them: it takes the size although, as checked below, not the
        // face.
        for (QWidget *w : std::initializer_list<QWidget *>{Main_Form->kanri_CB, Input_Form->Memo1,
                                                           Select_Form->Select_CB, Alog->Msg_LB})
            QCOMPARE(w->font().pixelSize(), 14);
        // Row heights grow with the font: 14 * 14 / 11 = 17.8 and 13 * 14 / 11 = 16.5 agree with
        // the 18 and 17 expected here.
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 18);                // 14 at 11 pixels
        QCOMPARE(Select_Form->Select_CB->RowHeight(), 17);             // 13 at 11 pixels
        QCOMPARE(Main_Form->kanri_btn->font().pixelSize(), 11);        // buttons and labels keep theirs
        QCOMPARE(Alog->Msg_LB->font().family(), QString("Meiryo UI")); // the log keeps its face
        // For the one-line edits only a lower bound is checked: they may end up smaller than the
        // chosen 14 pixels, but not below the designed 11.
        QVERIFY(Input_Form->youken_in->font().pixelSize() >= 11);
        QVERIFY(Main_Form->kanri_in->font().pixelSize() >= 11);
    }
    {
        Startup again(folder);
        QCOMPARE(Font_size, 14);
        QCOMPARE(Main_Form->kanri_CB->font().pixelSize(), 14);
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 18);
        chooseFont("IPAGothic", 11); // back to the design size: the file as it was before sizes were kept
        QCOMPARE(folder.read("Kanri1"), cp932({"[Kanri]", "A", "[Kanri_No]", "10", "[Font]", "IPAGothic"}));
        QCOMPARE(Main_Form->kanri_CB->RowHeight(), 14);
        QCOMPARE(Select_Form->Select_CB->font().pixelSize(), 11);
    }
}

void TestUMainWindows::fontSizeRead_data()
{
    const QString face = presentFace();
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<int>("pixels");
    QTest::newRow("face only") << QStringList{face} << 11;
    QTest::newRow("size") << QStringList{face, "16"} << 16;
    QTest::newRow("not a number") << QStringList{face, "Other"} << 11;
    QTest::newRow("too big") << QStringList{face, "200"} << 11;
    QTest::newRow("too small") << QStringList{face, "2"} << 11;
}

void TestUMainWindows::fontSizeRead()
{
    const QString face = presentFace();
    QFETCH(QStringList, section);
    QFETCH(int, pixels);
    Folder folder;
    folder.write("Kanri1", QStringList{"[Font]"} + section);
    Startup start(folder);
    QCOMPARE(Font_name, face);
    for (QWidget *w : std::initializer_list<QWidget *>{Main_Form->kanri_CB, Input_Form->Memo1, Select_Form->Select_CB})
        QCOMPARE(w->font().pixelSize(), pixels);
    // The whole log is compared, so a size that was not accepted must not be reported either.
    QCOMPARE(logLines(), QStringList{"Font:" + face}); // a file was there: no first-start line
}

// A face the system lacks is stood in for: the start's line names the face the lists show, then the one stored.
void TestUMainWindows::fontLineNamesTheFaceShown()
{
    if (QFontDatabase::families().isEmpty())
        QSKIP("the platform lists no faces, so it stands in for none");
    Folder folder;
    folder.write("Kanri1", {"[Font]", "No Such Face Anywhere"});
    Startup start(folder);
    QCOMPARE(Font_name, QString("No Such Face Anywhere"));
    // QFont::family() would return the name asked for; QFontInfo tells the family that the system
    // really uses for it.
    const QString shown = QFontInfo(Main_Form->kanri_CB->font()).family();
    QVERIFY2(shown != Font_name && !shown.isEmpty(), qPrintable(shown));
    // Font_name keeps the stored name, so the log line has to give both: first the face in use,
    // then in brackets the one that was not found.
    QCOMPARE(logLines(), QStringList{"Font:" + shown + " (No Such Face Anywhere はこのシステムにありません)"});
}

// The Q_OBJECT class is defined in this .cpp, so the moc output must be included after it; without
// that the meta-object code is missing at link time.
QTEST_MAIN(TestUMainWindows)
#include "tst_UMainWindows.moc"
