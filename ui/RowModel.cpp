/*
 * Keeps a flat list of rows and draws them at a fixed height. Changes go through the model's
 * methods, which alter the stored rows and signal the attached views; a view then reads the values
 * back through data() by role, and the delegate's paint() does the same. Measuring and painting
 * share checkRect(), textRect() and rowFont(), so a change to a margin or the font in one of them
 * must still agree with widthFor().
 */
#include "ui/RowModel.h"

#include "os/Errors.h"

#include <QApplication>
#include <QPainter>

namespace ui {

// The list is flat: a valid parent is itself a row, and rows have no children.
int RowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row &r = rows_[index.row()];
    if (role == Qt::DisplayRole)
        return r.text;
    if (role == Qt::CheckStateRole)
        return r.checked ? Qt::Checked : Qt::Unchecked;
    if (role == NoteRole)
        return r.note;
    if (role == NoteMarkRole)
        return int(r.noteMark);
    return {};
}

// The setters and remove() call this for its range check alone and drop the result.
const Row &RowModel::at(int row) const
{
    if (row < 0 || row >= count())
        os::throwListIndex(row);
    return rows_[row];
}

void RowModel::setText(int row, const QString &text)
{
    at(row);
    rows_[row].text = text;
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

void RowModel::setChecked(int row, bool checked)
{
    at(row);
    // An unchanged state sends no signal, so setting the same value again causes no repaint.
    if (rows_[row].checked == checked)
        return;
    rows_[row].checked = checked;
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

void RowModel::setNote(int row, const QString &note, Row::Mark mark)
{
    at(row);
    rows_[row].note = note;
    rows_[row].noteMark = mark;
    emit dataChanged(index(row), index(row), {NoteRole, NoteMarkRole});
}

void RowModel::insert(int row, Row value)
{
    // Unlike at(), this accepts row == count(), which inserts after the last row.
    if (row < 0 || row > count())
        os::throwListIndex(row);
    // The views must be told before rows_ changes and again after it, so that their indexes and
    // selection move with the rows.
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, std::move(value));
    endInsertRows();
}

void RowModel::append(std::vector<Row> rows)
{
    // With nothing to add, the last row announced below would come before the first.
    if (rows.empty())
        return;
    const int first = count();
    // Both ends are inclusive: 2 rows added to 3 are announced as 3 to 4. The size is read here,
    // before the rows are moved away.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    if (rows_.empty())
        rows_ = std::move(rows);
    else
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void RowModel::remove(int row)
{
    at(row);
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void RowModel::clear()
{
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory of a long list to be
    // given back.
    rows_.shrink_to_fit();
    endResetModel();
}

RowDelegate::RowDelegate(int rowHeight, bool checkBoxes, QObject *parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight), checkBoxes_(checkBoxes)
{
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const { return {rowWidth_, rowHeight_}; }

// The inverse of textRect(): with a row height of 16 and check boxes, the box ends at pixel 14 and
// the text starts at 18, so a text 50 wide needs 18 + 50 + 1 = 69. A note's width is not counted.
int RowDelegate::widthFor(const QString &text, const QFontMetrics &metrics) const
{
    // The text's margins as paint() leaves them.
    const int before = checkBoxes_ ? checkRect(QRect(0, 0, 0, rowHeight_)).right() + 4 : 2;
    return before + metrics.horizontalAdvance(text) + 1;
}

QRect RowDelegate::checkRect(const QRect &rowRect) const
{
    // The box leaves a pixel above and below it, but never shrinks under 7 pixels, even in a very
    // low row.
    const int side = qMax(7, rowHeight_ - 2);
    return {rowRect.left() + 1, rowRect.top() + (rowRect.height() - side) / 2, side, side};
}

QRect RowDelegate::textRect(const QRect &rowRect) const
{
    QRect r = rowRect.adjusted(2, 0, -1, 0);
    if (checkBoxes_)
        r.setLeft(checkRect(rowRect).right() + 4);
    return r;
}

namespace {

// Letters that reach farthest above and below the line in what the lists hold: kanji, capitals, the tails of
// g, j, p, q, y. (Accents over capitals reach a little higher; a row lets them into the gap above it rather
// than draw every row in smaller letters.)
const QString &inkProbe()
{
    static const QString probe = QStringLiteral("国要Hgjpqy");
    return probe;
}

} // namespace

// The answer is kept under the list's font and the row height, so a change of either fits the font
// anew.
QFont RowDelegate::rowFont(const QFont &listFont) const
{
    if (fittedHeight_ == rowHeight_ && fittedFor_ == listFont)
        return fitted_;
    QFont font = listFont;
    // A font set in points reports a pixel size of -1; the loop below needs the real size to count
    // down from.
    if (font.pixelSize() <= 0)
        font.setPixelSize(QFontInfo(font).pixelSize());
    // Shrinking stops at 6 pixels, even if the letters are still too tall for the row.
    while (font.pixelSize() > 6 && QFontMetrics(font).tightBoundingRect(inkProbe()).height() > rowHeight_)
        font.setPixelSize(font.pixelSize() - 1);
    fittedFor_ = listFont;
    fittedHeight_ = rowHeight_;
    fitted_ = font;
    return font;
}

namespace {

QFont noteFont(const QFont &rowFont, int mark)
{
    QFont font = rowFont;
    font.setBold(mark == Row::Strong);
    return font;
}

} // namespace

QString RowDelegate::shownText(const QString &text, const QRect &rowRect, const QFont &listFont,
                               const QString &note) const
{
    const QFont font = rowFont(listFont);
    int width = textRect(rowRect).width();
    // The mark isn't known here, so the note is measured in bold whatever its mark, plus a gap of
    // 8 pixels.
    if (!note.isEmpty())
        width -= QFontMetrics(noteFont(font, Row::Strong)).horizontalAdvance(note) + 8;
    // A note wider than the row would make the width negative.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(width, 0));
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette &pal = option.palette;
    painter->save();
    if (selected)
        painter->fillRect(option.rect, pal.brush(QPalette::Highlight));
    if (checkBoxes_) {
        QStyleOptionButton box;
        box.rect = checkRect(option.rect);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    }
    // The letters' ink, not the font's line height, is centred: a Japanese face's line is taller than a row.
    const QFont font = rowFont(option.font);
    const QRect ink = QFontMetrics(font).tightBoundingRect(inkProbe());
    // ink.top() is measured from the baseline and is negative above it. In a row 16 high at top 0,
    // ink 12 high with a top of -10 gives 0 + 2 + 10 = 12.
    const int baseline = option.rect.top() + (option.rect.height() - ink.height()) / 2 - ink.top();
    painter->setFont(font);
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : textColor_);
    const QString note = index.data(NoteRole).toString();
    // shownText() gets the list's own font because it calls rowFont() itself; the fitted font
    // would displace the kept answer.
    painter->drawText(QPoint(textRect(option.rect).left(), baseline),
                      shownText(index.data(Qt::DisplayRole).toString(), option.rect, option.font, note));
    if (!note.isEmpty()) {
        // The note stands at the right end: red when it alerts, bold when strong, the row's colour otherwise.
        const int mark = index.data(NoteMarkRole).toInt();
        const QFont nf = noteFont(font, mark);
        painter->setFont(nf);
        // On a selected row the note keeps the highlighted text's colour, even when it alerts.
        if (!selected && mark == Row::Alert)
            painter->setPen(alertColor());
        const int right = textRect(option.rect).right();
        painter->drawText(QPoint(right - QFontMetrics(nf).horizontalAdvance(note), baseline), note);
    }
    // The selected row of the list that has the keyboard's focus is framed.
    if (selected && option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches a pixel beyond the rectangle's width and height, hence the
        // -1.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

} // namespace ui
