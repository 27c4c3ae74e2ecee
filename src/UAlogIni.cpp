/*
 * Reads and replaces one named section of a settings file made of "[name]" header lines, each
 * followed by its body lines. Both ini_get and ini_put find the section through the two header
 * helpers, so a name must match exactly, case included.
 */
#include "UAlogIni.h"

#include "os/TextFile.h"

bool ini_is_header(const QString &line) { return line.startsWith(QLatin1Char('[')); }

QString ini_section_name(const QString &header) { return header.mid(1, header.size() - 2); }

// Appends to SL1 without emptying it, so a missing file or section leaves the caller's list as it
// was.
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

void ini_put(const QString &code_1, const QString &file_1, const QStringList &SL1, QStringList &LB2)
{
    LB2.clear();
    // Starts true so that lines before the first header are kept; a matching header turns it off,
    // which drops the old body.
    bool add_flag = true;
    bool cl_flag = false;
    // A missing file reads as empty; the save below creates it.
    const QStringList lines =
        os::FileExists(file_1) ? os::ReadLines(file_1, os::Fidelity::Exact) : QStringList();
    for (const QString &line : lines) {
        if (ini_is_header(line)) {
            add_flag = true;
            LB2.append(line);
            if (ini_section_name(line) == code_1) {
                LB2.append(SL1);
                add_flag = false;
                cl_flag = true;
            }
        } else if (add_flag) {
            LB2.append(line);
        }
    }
    if (!cl_flag) {
        LB2.append(QLatin1Char('[') + code_1 + QLatin1Char(']'));
        LB2.append(SL1);
    }
    os::SaveLines(file_1, LB2);
}
