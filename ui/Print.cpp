#include "ui/Print.h"
#include "ui/Dialogs.h"

#include "os/Errors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <numeric>

namespace ui {

bool PrintWithDialog(const PrintTable &table)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(table.document);
    if (const auto &hooks = CurrentDialogHooks(); hooks.print) {
        const auto pdf = hooks.print();
        if (!pdf)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*pdf);
    } else {
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setWindowTitle(QStringLiteral("印刷"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PrintOn(printer, table);
    return true;
}

namespace {

// Where each part of a page stands, in the printer's pixels.
class Sheet {
public:
    Sheet(QPrinter &printer, const PrintTable &table)
        : t_(table), font_(table.font, &printer), bold_(font_), fm_(font_, &printer), bm_(bold_, &printer)
    {
        bold_.setBold(true);
        bm_ = QFontMetrics(bold_, &printer);
        size_ = printer.pageLayout().paintRectPixels(printer.resolution()).size();
        pad_ = fm_.height() / 4;
        const int total = std::max(1, std::accumulate(t_.widths.begin(), t_.widths.end(), 0));
        left_.push_back(0);
        for (int share = 0; const int w : t_.widths)
            left_.push_back(int(qint64(size_.width()) * (share += w) / total));
        headingHeight_ = int(t_.heading.size()) * fm_.lineSpacing() + pad_ * 2;
        titlesHeight_ = rowHeight(t_.columns, true);
        footerHeight_ = fm_.lineSpacing() + pad_ * 2;
    }

    int body() const
    {
        return std::max(fm_.lineSpacing(), size_.height() - headingHeight_ - titlesHeight_ - footerHeight_);
    }

    int rowHeight(const QStringList &cells, bool titles = false) const
    {
        int h = fm_.height();
        for (int c = 0; c < int(cells.size()) && c + 1 < int(left_.size()); ++c)
            h = std::max(h, drawCell(nullptr, c, cells[c], titles));
        return h + pad_ * 2;
    }

    // Draws the cell's text at the top of its column, from y 0 (with a painter), and gives its height.
    int drawCell(QPainter *painter, int c, const QString &text, bool titles) const
    {
        const int width = std::max(1, left_[c + 1] - left_[c] - pad_ * 2);
        const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
        const bool strongFirst = titles || c == t_.strongColumn;
        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        const QString first = strongFirst && lf >= 0 ? text.left(lf) : text;
        const QString rest = strongFirst && lf >= 0 ? text.mid(lf + 1) : QString();
        int y = pad_;
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && rest.isEmpty())
                continue;
            const QString &part = i == 0 ? first : rest;
            const bool bold = i == 0 && strongFirst;
            const QFontMetrics &m = bold ? bm_ : fm_;
            const QRect r = m.boundingRect(QRect(0, 0, width, 1 << 28), flags, part);
            if (painter) {
                painter->setFont(bold ? bold_ : font_);
                painter->drawText(QRect(left_[c] + pad_, y, width, r.height()), flags, part);
            }
            y += std::max(r.height(), m.height());
        }
        return y - pad_;
    }

    void drawRow(QPainter &painter, const QStringList &cells, bool titles) const
    {
        for (int c = 0; c < int(cells.size()) && c + 1 < int(left_.size()); ++c)
            drawCell(&painter, c, cells[c], titles);
    }

    // The heading, the column titles and the page number; gives where the rows begin.
    int drawFrame(QPainter &painter, int page, int pages) const
    {
        int y = pad_;
        for (int i = 0; i < int(t_.heading.size()); ++i) {
            painter.setFont(i == 0 ? bold_ : font_);
            painter.drawText(QRect(0, y, size_.width(), fm_.lineSpacing()), Qt::AlignLeft | Qt::TextSingleLine,
                             t_.heading[i]);
            y += fm_.lineSpacing();
        }
        y = headingHeight_;
        painter.save();
        painter.translate(0, y);
        drawRow(painter, t_.columns, true);
        painter.restore();
        y += titlesHeight_;
        painter.setPen(QPen(Qt::black, std::max(1, pad_ / 4)));
        painter.drawLine(0, y, size_.width(), y);
        painter.setFont(font_);
        painter.drawText(QRect(0, size_.height() - footerHeight_ + pad_, size_.width(), fm_.lineSpacing()),
                         Qt::AlignHCenter | Qt::TextSingleLine, QStringLiteral("%1 / %2").arg(page).arg(pages));
        return y;
    }

    int width() const { return size_.width(); }
    int pad() const { return pad_; }

private:
    const PrintTable &t_;
    QFont font_;
    QFont bold_;
    QFontMetrics fm_;
    QFontMetrics bm_;
    QSize size_;
    int pad_ = 0;
    std::vector<int> left_;
    int headingHeight_ = 0;
    int titlesHeight_ = 0;
    int footerHeight_ = 0;
};

// A part of a row on a page: a row taller than a page goes on over the next pages, offset by what was printed.
struct Piece {
    int row;
    int offset;
    int height;
};

} // namespace

int PrintOn(QPrinter &printer, const PrintTable &table)
{
    const Sheet sheet(printer, table);
    const int body = sheet.body();
    std::vector<std::vector<Piece>> pages(1);
    int y = 0;
    for (int r = 0; r < int(table.rows.size()); ++r) {
        const int h = sheet.rowHeight(table.rows[r]);
        if (y > 0 && y + std::min(h, body) > body) {
            pages.emplace_back();
            y = 0;
        }
        for (int offset = 0; offset < h; offset += body) {
            if (offset > 0)
                pages.emplace_back();
            const int part = std::min(body, h - offset);
            pages.back().push_back({r, offset, part});
            y = (offset > 0 ? 0 : y) + part;
        }
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw os::FileError(
            QStringLiteral("印刷を始められません: %1")
                .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    const int count = int(pages.size());
    for (int p = 0; p < count; ++p) {
        if (p > 0)
            printer.newPage();
        int top = sheet.drawFrame(painter, p + 1, count);
        for (const Piece &piece : pages[p]) {
            painter.save();
            painter.setClipRect(QRect(0, top, sheet.width(), piece.height));
            painter.translate(0, top - piece.offset);
            sheet.drawRow(painter, table.rows[piece.row], false);
            painter.restore();
            top += piece.height;
            painter.setPen(QPen(Qt::gray, std::max(1, sheet.pad() / 8)));
            painter.drawLine(0, top, sheet.width(), top);
            painter.setPen(Qt::black);
        }
    }
    painter.end();
    return count;
}

} // namespace ui
