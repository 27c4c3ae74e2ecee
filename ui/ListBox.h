#pragma once

#include "ui/RowModel.h"

#include <QListView>

namespace ui {

// A list of text rows at a fixed row height, one selected row at most. The rows keep their designed height
// at the designed character height and below it, and grow in proportion with a bigger font. The list that
// has the keyboard's focus frames its selected row, or itself when no row is selected. Rows count from 0; the selected
// row is -1 when there is none; then the first arrow key selects the top row.
class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(int rowHeight, QWidget *parent, bool checkBoxes = false);

    int Count() const { return model_->count(); }
    QString Item(int row) const { return model_->at(row).text; }
    void SetItem(int row, const QString &text);
    void Add(const QString &text, bool checked = false);
    void Insert(int row, const QString &text);
    // A deleted selected row leaves no row selected, so that a second delete at once is refused rather
    // than taking the row that moved up into its place. Another row deleted keeps the selection.
    void Delete(int row);
    void Clear() { model_->clear(); }
    // Appends many rows in one step.
    void AddRows(std::vector<Row> rows);

    int ItemIndex() const;
    void SetItemIndex(int row);

    // Every row as wide as the longest text yet shown, so that the list scrolls to the end of any row
    // (otherwise a row ends at the list's edge). Each text is measured once, as it comes.
    void SetRowsAsWideAsText();

    void SetTextColor(const QColor &color);
    QColor TextColor() const { return delegate_->textColor(); }
    int RowHeight() const { return delegate_->rowHeight(); }
    // The font the rows' texts are drawn in, so that they fit in a row's height.
    QFont RowFont() const { return delegate_->rowFont(font()); }

    // The tooltip of the row at a point of the list's viewport: the row's whole text when the row shows it
    // cut short, or (rows as wide as their text) when a part of it lies outside the viewport; else nothing.
    QString ToolTipAt(const QPoint &pos) const;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *e) override;

    RowModel *model_;
    RowDelegate *delegate_;

private:
    void widen(const QString &text);
    void measureAll();

    int widest_ = -1; // the longest text's row width; -1 when rows keep one fixed width
    int designRowHeight_;
};

} // namespace ui
