#pragma once
// What the tests of the undo history and the backups start from: the items A, B, C and four requirements, the
// windows started over them, and a look at all three files.

#include "Fixture.h"

#include "UMain.h"

#include "ui/Button.h"

#include <QFileInfo>

namespace fixture {

inline const QStringList kanri{"[Kanri]", "A",  "B",    "C",  "[Kanri_No]",  "10",
                               "12",      "15", "[No]", "16", "[Youken_No]", "4"};
inline const QStringList data = fourRequirements;

// The three files as they stand; a missing one reads as "(none)".
inline QStringList files(const Folder &folder)
{
    QStringList r;
    for (const QString &name : {"Kanri1", "Data1", "Delete1"})
        r << (QFileInfo::exists(folder.path(name)) ? QString::fromLatin1(folder.read(name).toBase64()) : "(none)");
    return r;
}

// A store of title, with the detail line "detail", by the button.
inline void store(const QString &title, Qt::MouseButton button = Qt::LeftButton)
{
    typeAndStore(title, "detail", button);
}

class HistoryTest : protected PerTest {
protected:
    // The windows started anew over kanri and data1, every requirement listed with "一覧or".
    void startWith(const QStringList &data1 = data)
    {
        folder->write("Kanri1", kanri);
        folder->write("Data1", data1);
        delete start;
        start = new Startup(*folder, false);
        click(Main_Form->Or_Select_btn);
    }
};

} // namespace fixture
