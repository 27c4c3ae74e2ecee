#pragma once

#include <QFont>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

// The font dialog. It opens with the font it returned last time (its starting font at first).
class FontDialog {
public:
    explicit FontDialog(QFont start) : font_(std::move(start)) {}

    // True when the user confirmed a font; Font() then is that font.
    bool Execute(QWidget *parent);
    QFont Font() const { return font_; }

    // Tests answer the dialog instead of a user: the chosen font, or nothing for Cancel.
    static void SetHookForTests(std::function<std::optional<QFont>(const QFont &)> hook);

private:
    QFont font_;
};

} // namespace ui
