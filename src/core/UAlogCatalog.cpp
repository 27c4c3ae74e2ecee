#include "UAlogCatalog.h"

#include "os/TextFile.h"

#include <QStringList>
#include <array>
#include <vector>

namespace {

// The loaded catalog. The tables grow with the file; their common length is the number of lines.
QStringList Code_LB;                    // the lines of the catalog file
std::vector<QString> Code_t;            // Code_t[i]: the code of line i
std::vector<std::array<int, 3>> Code_p; // Code_p[i][1]: 1-based start of the text, [2]: its length

} // namespace

const QStringList &Code_Lines() { return Code_LB; }

int Code_max() { return static_cast<int>(Code_LB.size()); }

void Catalog_Reset()
{
    Code_LB.clear();
    Code_t.clear();
    Code_p.clear();
}

void Msg_Load(const QString &File_nm)
{
    QStringList lines = os::LoadLines(File_nm); // raises before anything is replaced
    std::vector<QString> codes(lines.size());
    std::vector<std::array<int, 3>> places(lines.size(), {0, 0, 0});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype j = lines[i].indexOf(QLatin1Char(','));
        if (j < 0)
            continue; // the empty code and the empty text
        codes[i] = lines[i].left(j);
        places[i] = {0, static_cast<int>(j) + 2, static_cast<int>(lines[i].size() - j - 1)};
    }
    Code_LB = std::move(lines);
    Code_t = std::move(codes);
    Code_p = std::move(places);
}

QString Msg_get(const QString &code_1)
{
    for (int i = 0; i < Code_max(); ++i)
        if (Code_t[i] == code_1)
            return Code_p[i][2] == 0 ? QString() : Code_LB[i].mid(Code_p[i][1] - 1, Code_p[i][2]);
    return QStringLiteral("? ") + code_1;
}

QString Msg_Edit(const QString &msg_1, const QString &msg_a, const QString &msg_b, const QString &msg_c)
{
    QString result;
    int marks = 0;
    for (const QChar c : msg_1) {
        if (c != QLatin1Char('@')) {
            result += c;
            continue;
        }
        if (marks == 0)
            result += msg_a;
        else if (marks == 1)
            result += msg_b;
        else if (marks == 2)
            result += msg_c;
        ++marks;
    }
    return result;
}

QString Msg_Get1(const QString &code_1, const QString &msg_a) { return Msg_Edit(Msg_get(code_1), msg_a, {}, {}); }
