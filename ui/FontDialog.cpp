#include "ui/FontDialog.h"

#include <QFontDialog>

namespace ui {

namespace {
std::function<std::optional<QFont>(const QFont &)> hook;
}

void FontDialog::SetHookForTests(std::function<std::optional<QFont>(const QFont &)> h) { hook = std::move(h); }

bool FontDialog::Execute(QWidget *parent)
{
    std::optional<QFont> chosen;
    if (hook) {
        chosen = hook(font_);
    } else {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, font_, parent);
        if (ok)
            chosen = f;
    }
    if (!chosen)
        return false;
    font_ = *chosen;
    return true;
}

} // namespace ui
