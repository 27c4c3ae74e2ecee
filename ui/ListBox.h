#pragma once

#include "ui/RowModel.h"

#include <QListView>

namespace ui {

// A list of text rows at a fixed row height, one selected row at most. Rows count from 0; the selected
// row is -1 when there is none.
class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(int rowHeight, QWidget *parent, bool checkBoxes = false);

    int Count() const { return model_->count(); }
    QString Item(int row) const { return model_->at(row).text; }
    void SetItem(int row, const QString &text) { model_->setText(row, text); }
    void Add(const QString &text, bool checked = false) { model_->insert(Count(), {text, checked}); }
    void Insert(int row, const QString &text) { model_->insert(row, {text, false}); }
    void Delete(int row) { model_->remove(row); }
    void Clear() { model_->clear(); }
    // Appends many rows in one step.
    void AddRows(std::vector<Row> rows) { model_->append(std::move(rows)); }

    int ItemIndex() const;
    void SetItemIndex(int row);

    void SetTextColor(const QColor &color);
    QColor TextColor() const { return delegate_->textColor(); }
    int RowHeight() const { return delegate_->rowHeight(); }

protected:
    RowModel *model_;
    RowDelegate *delegate_;
};

} // namespace ui
