/*
 * Asks for a font's face and pixel height in a modal dialog and keeps the answer for the next
 * opening. Execute hands the held font to the dialog, or to the hook when one is set, and replaces
 * it only on a confirmed answer, so Cancel leaves it as it was. The sample is drawn with the same
 * function that supplies the result.
 */
#include "ui/FontDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace ui {

namespace {
std::function<std::optional<QFont>(const QFont &)> hook;

// Offers what the program keeps of a font, its face and its character height in pixels, and nothing that
// it would ignore (bold, italic, underline, colour).
class FaceAndSizeDialog : public QDialog {
public:
    FaceAndSizeDialog(const QFont &start, int minPixels, int maxPixels, QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("フォント"));
        face_ = new QFontComboBox(this);
        face_->setCurrentFont(start);
        size_ = new QSpinBox(this);
        size_->setRange(minPixels, maxPixels);
        // pixelSize() is -1 for a font set in points; QFontInfo then gives the height in use. The
        // range comes first because setValue() clamps to it.
        size_->setValue(start.pixelSize() > 0 ? start.pixelSize() : QFontInfo(start).pixelSize());
        sample_ = new QLabel(QStringLiteral("要件 管理項目 Agjpqy 123"), this);
        // Room for the largest size from the start: a maximum of 40 pixels gives 60.
        sample_->setMinimumHeight(3 * maxPixels / 2);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto *form = new QFormLayout(this);
        form->addRow(QStringLiteral("フォント名"), face_);
        form->addRow(QStringLiteral("サイズ(ピクセル)"), size_);
        form->addRow(QStringLiteral("見本"), sample_);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(face_, &QFontComboBox::currentFontChanged, this, [this] { showSample(); });
        connect(size_, &QSpinBox::valueChanged, this, [this] { showSample(); });
        // The starting values were set before the signals were connected, so the first sample
        // needs its own call.
        showSample();
    }

    QFont chosen() const
    {
        QFont font(face_->currentFont().family());
        font.setPixelSize(size_->value());
        return font;
    }

private:
    void showSample() { sample_->setFont(chosen()); }

    QFontComboBox *face_;
    QSpinBox *size_;
    QLabel *sample_;
};

} // namespace

void FontDialog::SetHookForTests(std::function<std::optional<QFont>(const QFont &)> h) { hook = std::move(h); }

bool FontDialog::Execute(QWidget *parent)
{
    std::optional<QFont> chosen;
    if (hook) {
        chosen = hook(font_);
    } else {
        FaceAndSizeDialog dialog(font_, minPixels_, maxPixels_, parent);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.chosen();
    }
    if (!chosen)
        return false;
    font_ = *chosen;
    return true;
}

} // namespace ui
