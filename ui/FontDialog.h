#pragma once

#include <QFont>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

// The font dialog: a face and a character height in pixels, from minPixels to maxPixels. It opens with the
// font it returned last time (its starting font at first).
class FontDialog {
public:
    FontDialog(QFont start, int minPixels, int maxPixels)
        : font_(std::move(start)), minPixels_(minPixels), maxPixels_(maxPixels)
    {
    }

    // True when the user confirmed a font; Font() then is that font.
    bool Execute(QWidget *parent);
    QFont Font() const { return font_; }

    // Tests answer the dialog instead of a user: the chosen font, or nothing for Cancel.
    static void SetHookForTests(std::function<std::optional<QFont>(const QFont &)> hook);

private:
    QFont font_;
    int minPixels_;
    int maxPixels_;
};

} // namespace ui
