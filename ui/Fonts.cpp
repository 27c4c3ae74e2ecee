#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QWidget>

namespace ui {

namespace {

QStringList withFallback(const QString &face)
{
    static const QStringList japanese = [] {
        QStringList found;
        const QStringList families = QFontDatabase::families();
        // The design faces are Windows' own ("Meiryo UI", "Tahoma", which has no Japanese letters); after
        // them, the Japanese faces that the system has.
#ifdef Q_OS_WIN
        for (const char *name : {"Meiryo UI", "Meiryo", "Yu Gothic UI", "MS UI Gothic", "Noto Sans CJK JP"})
#else
        for (const char *name : {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic", "VL Gothic", "TakaoGothic"})
#endif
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

QFont FormFont() { return DesignFont(QStringLiteral("Tahoma"), DesignPixels); }

QFont ControlFont() { return DesignFont(QStringLiteral("Meiryo UI"), DesignPixels); }

QFont PointFont(const QString &face, int points)
{
    QFont font;
    font.setFamilies(withFallback(face));
    font.setPointSize(points);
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

void SetFontSize(QWidget *control, int pixels)
{
    QFont font = control->font();
    if (qobject_cast<QLineEdit *>(control)) {
        // The field draws its text in its height less the frame and a pixel above and below.
        const int room = control->contentsRect().height() - 2;
        while (pixels > DesignPixels) {
            font.setPixelSize(pixels);
            if (QFontMetrics(font).height() <= room)
                break;
            --pixels;
        }
    }
    font.setPixelSize(pixels);
    control->setFont(font);
}

} // namespace ui
