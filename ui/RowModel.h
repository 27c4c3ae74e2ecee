#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <vector>

namespace ui {

struct Row {
    QString text;
    bool checked = false;
    // A short text drawn at the row's right end (a due date), before which the text is cut short, and how it is
    // marked.
    QString note;
    enum Mark { Plain, Alert, Strong } noteMark = Plain;
};

// The roles of a row's note and its mark.
inline constexpr int NoteRole = Qt::UserRole + 1;
inline constexpr int NoteMarkRole = Qt::UserRole + 2;

// The rows of a list control: text and check state, nothing more, so that a list of 100,000 rows is
// rebuilt in one reset and painted in milliseconds.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const Row &at(int row) const;
    void setText(int row, const QString &text);
    void setChecked(int row, bool checked);
    void setNote(int row, const QString &note, Row::Mark mark);
    void insert(int row, Row value);
    void append(std::vector<Row> rows);
    void remove(int row);
    void clear();

private:
    std::vector<Row> rows_;
};

// Paints a row at a fixed height: a check box at its left when the list has them, then the text, whole in
// the row's height (the tails of g, p, y included) and cut short with "…" where the row is too narrow.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(int rowHeight, bool checkBoxes, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    // The check box of a row whose rectangle is given.
    QRect checkRect(const QRect &rowRect) const;
    void setTextColor(const QColor &color) { textColor_ = color; }
    // The width every row reports (100 unless set), as a list of rows of one size asks it.
    void setRowWidth(int width) { rowWidth_ = width; }
    // The width a row needs to show the text whole, in that font.
    int widthFor(const QString &text, const QFontMetrics &metrics) const;
    QColor textColor() const { return textColor_; }

    // The font a row's text is drawn in: the list's font, a pixel smaller at a time while its letters,
    // from the top of a kanji or an accent to the tail of a g, would not fit in the row.
    QFont rowFont(const QFont &listFont) const;
    // The text as a row of that rectangle shows it: cut short with "…" when it is too wide, before the note
    // (when there is one) at the row's right end.
    QString shownText(const QString &text, const QRect &rowRect, const QFont &listFont, const QString &note = {}) const;
    // Overdue notes are drawn in this colour; strong ones (due today) in bold.
    static QColor alertColor() { return QColor(0xc0, 0, 0); }

private:
    QRect textRect(const QRect &rowRect) const;

    int rowHeight_;
    bool checkBoxes_;
    int rowWidth_ = 100;
    QColor textColor_ = Qt::black;
    // rowFont's last answer, kept: every row of a list asks it with the same font.
    mutable QFont fittedFor_;
    mutable QFont fitted_;
    mutable int fittedHeight_ = -1;
};

} // namespace ui
