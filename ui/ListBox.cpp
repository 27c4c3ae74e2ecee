#include "ui/ListBox.h"

namespace ui {

ListBox::ListBox(int rowHeight, QWidget *parent, bool checkBoxes)
    : QListView(parent), model_(new RowModel(this)), delegate_(new RowDelegate(rowHeight, checkBoxes, this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAttribute(Qt::WA_NoMousePropagation);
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

void ListBox::SetTextColor(const QColor &color)
{
    delegate_->setTextColor(color);
    viewport()->update();
}

} // namespace ui
