#include "ui/Memo.h"

#include "ui/Edit.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ui {

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in every other field; the text cannot take a tab.
    setTabChangesFocus(true);
}

bool Memo::event(QEvent *e) { return ClaimUndoRedoKeys(e) || QPlainTextEdit::event(e); }

void Memo::keyPressEvent(QKeyEvent *e)
{
    if (!UndoRedoText(this, e))
        QPlainTextEdit::keyPressEvent(e);
}

QStringList Memo::Lines() const
{
    // Lay every paragraph out afresh at the area's width, so that the answer does not depend on which
    // paragraphs the widget has laid out for painting.
    const qreal width = viewport()->width() - 2 * document()->documentMargin();
    QTextOption option;
    option.setWrapMode(wordWrapMode());
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(text, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace ui
