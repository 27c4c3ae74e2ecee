/*
 * Reads and rewrites single sections of a settings file, line by line. Writing builds the whole
 * file anew in memory, one pass per section, and saves once at the end.
 */
#include "UAlogIni.h"

#include "os/TextFile.h"

bool ini_is_header(const QString &line) { return line.startsWith(QLatin1Char('[')); }

// "[main]" has 6 characters, so 4 are taken from index 1: "main". The last character is dropped
// whatever it is.
QString ini_section_name(const QString &header) { return header.mid(1, header.size() - 2); }

void ini_get(const QString &code_1, const QString &file_1, QStringList &SL1)
{
    if (!os::FileExists(file_1))
        return;
    bool add_flag = false;
    for (const QString &line : os::ReadLines(file_1)) {
        if (ini_is_header(line)) {
            if (ini_section_name(line) != code_1)
                add_flag = false;
            else if (add_flag)
                break;
            else
                add_flag = true;
        } else if (add_flag) {
            SL1.append(line);
        }
    }
}

namespace {

// Puts the lines of section code_1 into the image of the file.
QStringList withSection(const QStringList &lines, const QString &code_1, const QStringList &SL1)
{
    QStringList image;
    // True from the start, so lines before the first header are copied unchanged.
    bool add_flag = true;
    bool cl_flag = false;
    for (const QString &line : lines) {
        if (ini_is_header(line)) {
            add_flag = true;
            image.append(line);
            if (ini_section_name(line) == code_1) {
                image.append(SL1);
                // Skips the old lines of this section until the next header sets the flag again.
                add_flag = false;
                cl_flag = true;
            }
        } else if (add_flag) {
            image.append(line);
        }
    }
    if (!cl_flag) {
        image.append(QLatin1Char('[') + code_1 + QLatin1Char(']'));
        image.append(SL1);
    }
    return image;
}

} // namespace

void ini_put_sections(const QString &file_1, const std::vector<IniSection> &sections)
{
    // A missing file reads as empty; the save below creates it.
    QStringList image = os::FileExists(file_1) ? os::ReadLines(file_1, os::Fidelity::Exact) : QStringList();
    // Each pass works on the result of the one before, so when a name comes twice the later lines
    // win.
    for (const auto &[code_1, SL1] : sections)
        image = withSection(image, code_1, SL1);
    os::SaveLines(file_1, image);
}

void ini_put(const QString &code_1, const QString &file_1, const QStringList &SL1)
{
    ini_put_sections(file_1, {{code_1, SL1}});
}
