#include "ui/Print.h"
#include "ui/Dialogs.h"

#include "os/Errors.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace ui {

// Faces for paper. The PDF writer names each glyph in its text by the first code point that the face's
// character map sends to it; a face that gives the radicals of U+2E80..U+2FDF the glyphs of the ideographs has
// 見 read back as ⾒ (U+2F92) by every reader of the PDF, and found by no search. So the text is printed in a
// copy of the face whose character map leaves those blocks out, and the forms that the files' text never holds
// since they are stored as another character (〜 as ～, − as －, and the others of that table), which a face may
// give the same glyph. Code page 932 holds none of these: no text of Velm loses a glyph. The copy has no glyph
// substitutions either: a glyph that only a substitution reaches (a ligature of f and i, the digits that a face
// substitutes after Latin letters) has no code point to be named by, and would be lost from the PDF's text.
namespace {

bool leftOut(char32_t c)
{
    static constexpr char32_t storedOtherwise[] = {0x00A2, 0x00A3, 0x00AC, 0x2014, 0x2016, 0x2212, 0x301C};
    return (c >= 0x2E80 && c <= 0x2FDF) ||
           std::find(std::begin(storedOtherwise), std::end(storedOtherwise), c) != std::end(storedOtherwise);
}

void put16(QByteArray &b, quint32 v) { b.append(char(v >> 8)).append(char(v)); }
void put32(QByteArray &b, quint32 v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// A character map (format 12, Unicode full repertoire) of the face's code points, the radicals left out.
QByteArray characterMap(const QRawFont &raw)
{
    struct Group {
        quint32 from, to, glyph;
    };
    std::vector<Group> groups;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || leftOut(c))
            continue;
        const QString s = QString::fromUcs4(&c, 1);
        quint32 glyph = 0;
        int n = 1;
        if (!raw.glyphIndexesForChars(s.constData(), int(s.size()), &glyph, &n) || n != 1 || glyph == 0)
            continue;
        if (!groups.empty() && groups.back().to + 1 == c && groups.back().glyph + (c - groups.back().from) == glyph)
            groups.back().to = c;
        else
            groups.push_back({quint32(c), quint32(c), glyph});
    }
    QByteArray sub;
    put16(sub, 12);
    put16(sub, 0);
    put32(sub, quint32(16 + 12 * groups.size()));
    put32(sub, 0);
    put32(sub, quint32(groups.size()));
    for (const Group &g : groups) {
        put32(sub, g.from);
        put32(sub, g.to);
        put32(sub, g.glyph);
    }
    QByteArray cmap;
    put16(cmap, 0);
    put16(cmap, 2);
    put16(cmap, 0); // Unicode, full repertoire
    put16(cmap, 4);
    put32(cmap, 20);
    put16(cmap, 3); // Windows, full repertoire
    put16(cmap, 10);
    put32(cmap, 20);
    return cmap + sub;
}

// A naming table that gives the copy a family of its own, so that it never stands in for the face itself.
QByteArray namingTable(const QString &family, const QString &style)
{
    const std::pair<int, QString> names[] = {{1, family},
                                             {2, style},
                                             {4, family + QLatin1Char(' ') + style},
                                             {6, QString(family + QLatin1Char('-') + style).remove(QLatin1Char(' '))}};
    QByteArray strings, records;
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (const QChar ch : text)
            put16(utf16, ch.unicode());
        put16(records, 3);
        put16(records, 1);
        put16(records, 0x409);
        put16(records, quint32(id));
        put16(records, quint32(utf16.size()));
        put16(records, quint32(strings.size()));
        strings += utf16;
    }
    QByteArray name;
    put16(name, 0);
    put16(name, quint32(std::size(names)));
    put16(name, quint32(6 + records.size()));
    return name + records + strings;
}

quint32 checksum(const QByteArray &table)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = word << 8 | (i + k < table.size() ? quint8(table[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The face's tables with the new character map and naming table, as one font file.
QByteArray fontFile(const QRawFont &raw, const QString &family, const QString &style)
{
    static const char *const tags[] = {"BASE", "CFF ", "CFF2", "GDEF", "GPOS", "JSTF", "MATH", "OS/2",
                                       "STAT", "VORG", "avar", "cvt ", "fpgm", "fvar", "gasp", "glyf",
                                       "gvar", "hdmx", "head", "hhea", "hmtx", "kern", "loca", "maxp",
                                       "post", "prep", "vhea", "vmtx", "HVAR", "MVAR", "VVAR"};
    std::vector<std::pair<QByteArray, QByteArray>> tables{{"cmap", characterMap(raw)},
                                                          {"name", namingTable(family, style)}};
    for (const char *tag : tags)
        if (QByteArray table = raw.fontTable(tag); !table.isEmpty())
            tables.emplace_back(tag, std::move(table));
    std::sort(tables.begin(), tables.end());
    const bool cff = raw.fontTable("CFF ").size() > 0 || raw.fontTable("CFF2").size() > 0;
    QByteArray file;
    const quint32 n = quint32(tables.size());
    quint32 power = 1, log = 0;
    while (power * 2 <= n)
        power *= 2, ++log;
    put32(file, cff ? 0x4F54544F : 0x00010000);
    put16(file, n);
    put16(file, power * 16);
    put16(file, log);
    put16(file, n * 16 - power * 16);
    quint32 offset = 12 + 16 * n;
    for (const auto &[tag, table] : tables) {
        file += tag;
        put32(file, checksum(table));
        put32(file, offset);
        put32(file, quint32(table.size()));
        offset += quint32((table.size() + 3) & ~3);
    }
    for (const auto &[tag, table] : tables)
        file += table + QByteArray((4 - table.size() % 4) % 4, '\0');
    return file;
}

// Whether the face maps a code point that the copy leaves out.
bool mapsLeftOut(const QRawFont &raw)
{
    for (char32_t c = 0x2E80; c <= 0x2FDF; ++c)
        if (leftOut(c) && raw.supportsCharacter(c))
            return true;
    return raw.supportsCharacter(char32_t(0x301C));
}

// The font that text on paper is printed in: a copy of its face (its bold face too) without the code points
// above and the substitutions, where the face has any of them, registered once a run; the font as it is where
// the face has none or no copy can be made.
QFont paperFont(const QFont &font)
{
    static QHash<QString, QString> copies; // a face's family and style: the copy's family, or empty for none
    QFont bold = font;
    bold.setBold(true);
    QString copy;
    for (const QFont &f : {font, bold}) {
        const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::Japanese);
        // Where the system has no face at all (Windows' offscreen platform finds none), the font draws boxes:
        // that stand-in has no tables to copy, says it maps every character, and has no family name, which
        // QRawFont::familyName() then reads from an empty list. Without a character map there is nothing to copy.
        if (!raw.isValid() || raw.fontTable("cmap").isEmpty() || (!mapsLeftOut(raw) && raw.fontTable("GSUB").isEmpty()))
            return font;
        const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName();
        if (!copies.contains(key)) {
            const QString family = QStringLiteral("Velm Paper ") + raw.familyName();
            const int id = QFontDatabase::addApplicationFontFromData(
                fontFile(raw, family, f.bold() ? QStringLiteral("Bold") : QStringLiteral("Regular")));
            copies.insert(key, id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0));
        }
        if (copies.value(key).isEmpty())
            return font;
        copy = copies.value(key);
    }
    QFont paper = font;
    paper.setFamilies(QStringList{copy} + font.families());
    return paper;
}

} // namespace

bool PrintWithDialog(const PrintTable &table, QString *pdfFile)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(table.document);
    const QString offered = pdfFile ? *pdfFile : QString();
    if (const auto &hooks = CurrentDialogHooks(); hooks.print) {
        if (hooks.offered && !offered.isEmpty()) {
            const QFileInfo file(offered);
            hooks.offered(FileQuestion{
                QStringLiteral("印刷"), {QStringLiteral("PDF (*.pdf)")}, 0, file.absolutePath(), file.fileName(), {}});
        }
        const auto pdf = hooks.print();
        if (!pdf)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*pdf);
    } else {
#ifndef Q_OS_WIN
        // A PDF file's name sets the printer to PDF: the system's printer is set again, the name kept for the
        // dialog's choice of a file. (The dialog of Windows would take a name for printing into a file in the
        // printer's own language.)
        if (!offered.isEmpty()) {
            printer.setOutputFileName(offered);
            printer.setOutputFormat(QPrinter::NativeFormat);
        }
#endif
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setWindowTitle(QStringLiteral("印刷"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PrintOn(printer, table);
    if (pdfFile)
        *pdfFile = printer.outputFileName();
    return true;
}

namespace {

// Where each part of a page stands, in the printer's pixels.
class Sheet {
public:
    Sheet(QPrinter &printer, const PrintTable &table)
        : t_(table), device_(&printer), font_(forPaper(printer, table.font), &printer), bold_(font_),
          fm_(font_, &printer), bm_(bold_, &printer)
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
        const bool strongFirst = titles || c == t_.strongColumn;
        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        const QString first = strongFirst && lf >= 0 ? text.left(lf) : text;
        const QString rest = strongFirst && lf >= 0 ? text.mid(lf + 1) : QString();
        int y = pad_;
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && rest.isEmpty())
                continue;
            const bool bold = i == 0 && strongFirst;
            const int h =
                drawText(painter, bold ? bold_ : font_, i == 0 ? first : rest, QPoint(left_[c] + pad_, y), width);
            y += std::max(h, (bold ? bm_ : fm_).height());
        }
        return y - pad_;
    }

    // Lays the text out in lines of the width, each line of the text on lines of its own: broken between words
    // where a word fits, and within a word that is wider than the width (a long web address) wherever it
    // reaches the edge, so that nothing is cut off. Draws it at the point with a painter; gives its height.
    int drawText(QPainter *painter, const QFont &font, QString text, QPoint at, int width) const
    {
        QTextLayout layout(text.replace(QLatin1Char('\n'), QChar::LineSeparator), font, device_);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, at);
        return int(std::ceil(height));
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
    // The copy of the face made for the PDF writer, where that writer makes what the printer gets (a PDF file,
    // and a print system that takes PDF); the face itself for a printer driver of the system.
    static QFont forPaper(QPrinter &printer, const QFont &font)
    {
        return printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Pdf ? paperFont(font) : font;
    }

    const PrintTable &t_;
    QPaintDevice *device_;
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
