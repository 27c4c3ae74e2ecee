#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QWidget>

namespace ui {

namespace {

QStringList withFallback(const QString &face)
{
    static const QStringList japanese = [] {
        QStringList found;
        const QStringList families = QFontDatabase::families();
        for (const char *name : {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic", "VL Gothic", "TakaoGothic"})
            if (families.contains(QLatin1String(name)))
                found << QLatin1String(name);
        return found;
    }();
    QStringList list{face};
    list += japanese;
    return list;
}

} // namespace

QFont DesignFont(const QString &face, int pixels)
{
    QFont font;
    font.setFamilies(withFallback(face));
    font.setPixelSize(pixels);
    return font;
}

void SetFontName(QWidget *control, const QString &face)
{
    if (face.isEmpty())
        return;
    QFont font = control->font();
    font.setFamilies(withFallback(face));
    control->setFont(font);
}

} // namespace ui
