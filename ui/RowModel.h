#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <vector>

namespace ui {

struct Row {
    QString text;
    bool checked = false;
};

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
    void insert(int row, Row value);
    void append(std::vector<Row> rows);
    void remove(int row);
    void clear();

private:
    std::vector<Row> rows_;
};

// Paints a row at a fixed height: a check box at its left when the list has them, then the text.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(int rowHeight, bool checkBoxes, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int rowHeight() const { return rowHeight_; }
    // The check box of a row whose rectangle is given.
    QRect checkRect(const QRect &rowRect) const;
    void setTextColor(const QColor &color) { textColor_ = color; }
    // The width every row reports (100 unless set), as a list of rows of one size asks it.
    void setRowWidth(int width) { rowWidth_ = width; }
    // The width a row needs to show the text whole, in that font.
    int widthFor(const QString &text, const QFontMetrics &metrics) const;
    QColor textColor() const { return textColor_; }

private:
    int rowHeight_;
    bool checkBoxes_;
    int rowWidth_ = 100;
    QColor textColor_ = Qt::black;
};

} // namespace ui
