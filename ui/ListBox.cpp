#include "ui/ListBox.h"
#include "ui/Fonts.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace ui {

ListBox::ListBox(int rowHeight, QWidget *parent, bool checkBoxes)
    : QListView(parent), model_(new RowModel(this)), delegate_(new RowDelegate(rowHeight, checkBoxes, this)),
      designRowHeight_(rowHeight)
{
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAttribute(Qt::WA_NoMousePropagation);
}

void ListBox::SetItem(int row, const QString &text)
{
    widen(text);
    model_->setText(row, text);
}

void ListBox::Add(const QString &text, bool checked)
{
    widen(text);
    model_->insert(Count(), {text, checked});
}

void ListBox::Insert(int row, const QString &text)
{
    widen(text);
    model_->insert(row, {text, false});
}

void ListBox::AddRows(std::vector<Row> rows)
{
    if (widest_ >= 0)
        for (const Row &r : rows)
            widen(r.text);
    model_->append(std::move(rows));
}

void ListBox::Delete(int row)
{
    const bool wasSelected = row == ItemIndex();
    model_->remove(row);
    if (wasSelected)
        SetItemIndex(-1);
}

int ListBox::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void ListBox::SetItemIndex(int row)
{
    if (row < 0 || row >= Count()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
        return;
    }
    setCurrentIndex(model_->index(row));
}

void ListBox::SetRowsAsWideAsText()
{
    widest_ = 0;
    measureAll();
}

void ListBox::widen(const QString &text)
{
    if (widest_ < 0)
        return;
    const int width = delegate_->widthFor(text, fontMetrics());
    if (width <= widest_)
        return;
    widest_ = width;
    delegate_->setRowWidth(width);
    scheduleDelayedItemsLayout();
}

void ListBox::measureAll()
{
    widest_ = 0;
    delegate_->setRowWidth(100);
    for (int row = 0; row < Count(); ++row)
        widen(Item(row));
}

void ListBox::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    const int pixels = font().pixelSize();
    const int height =
        pixels > DesignPixels ? (designRowHeight_ * pixels + DesignPixels / 2) / DesignPixels : designRowHeight_;
    if (height != delegate_->rowHeight()) {
        delegate_->setRowHeight(height);
        scheduleDelayedItemsLayout();
    }
    if (widest_ >= 0)
        measureAll();
}

QString ListBox::ToolTipAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const QString text = Item(index.row());
    const QRect row = visualRect(index);
    if (delegate_->shownText(text, row, font(), model_->at(index.row()).note) != text)
        return text; // cut short with "…"
    // A row as wide as its text (SetRowsAsWideAsText) shows it whole only where the viewport shows the row's
    // text from its start to its end; a part scrolled away or beyond the right edge is not seen.
    const int textRight = row.left() + delegate_->widthFor(text, QFontMetrics(delegate_->rowFont(font())));
    return row.left() < 0 || textRight > viewport()->width() ? text : QString();
}

bool ListBox::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    if (const QString tip = ToolTipAt(help->pos()); !tip.isEmpty())
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
    else
        QToolTip::hideText();
    return true;
}

void ListBox::paintEvent(QPaintEvent *e)
{
    QListView::paintEvent(e);
    if (!hasFocus() || ItemIndex() >= 0)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
}

void ListBox::keyPressEvent(QKeyEvent *e)
{
    // With no row selected, as after a listing, the view may still keep a current row of its own (the top
    // one, set when the list took the focus): an arrow key would then skip it, or do nothing in a list of
    // one row. The first arrow key selects the top row instead, as a user expects.
    const bool arrow = e->key() == Qt::Key_Down || e->key() == Qt::Key_Up;
    if (arrow && ItemIndex() < 0 && Count() > 0 &&
        !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        SetItemIndex(0);
        return;
    }
    QListView::keyPressEvent(e);
}

void ListBox::SetTextColor(const QColor &color)
{
    delegate_->setTextColor(color);
    viewport()->update();
}

} // namespace ui
