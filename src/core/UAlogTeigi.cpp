/*
 * Keeps a definition file in memory as its plain lines and finds keys and values by scanning them,
 * without an index. Teigi_para2_Get is the one parser of value lines; lookups and changes both
 * walk a block with it, and each value it parses also lands in the shared last value. Changes
 * touch only the lines in memory, and Teigi_Save needs the file name, byte-order mark and lossy
 * flag that the last load left behind.
 */
#include "UAlogTeigi.h"

#include "os/Errors.h"
#include "os/TextFile.h"

#include <QStringEncoder>

namespace {

QStringList Teigi_SL; // the store's lines; their number is Teigi_Count()
QString Teigi_File1;  // the file of the last successful load
QString Atai_R;       // the value of the value line parsed last
// How the loaded file was written, so that a save keeps it: its byte-order mark (none for the code
// page), and whether some of its bytes did not decode.
os::Bom loadedBom = os::Bom::None;
bool loadedLossy = false;

QString valueLine(const QString &para2, const QString &atai1)
{
    return QLatin1Char(',') + para2 + QLatin1Char('=') + atai1;
}

// The first line equal to the key, or -1.
int keyLine(const QString &para1)
{
    for (int i = 0; i < Teigi_Count(); ++i)
        if (Teigi_SL[i] == para1)
            return i;
    return -1;
}

} // namespace

const QStringList &Teigi_Lines() { return Teigi_SL; }

int Teigi_Count() { return static_cast<int>(Teigi_SL.size()); }

const QString &Teigi_Loaded_File() { return Teigi_File1; }

const QString &Teigi_Last_Value() { return Atai_R; }

// Clears the mark and the lossy flag along with the lines, as both describe the file that is being
// forgotten.
void Teigi_Reset()
{
    Teigi_SL.clear();
    Teigi_File1.clear();
    Atai_R.clear();
    loadedBom = os::Bom::None;
    loadedLossy = false;
}

void Teigi_Load_Create(const QString &File_nm)
{
    if (os::PathExists(File_nm)) { // a folder by that name raises here
        const QByteArray bytes = os::ReadAll(File_nm);
        bool lossy = false;
        // Decoded into a local first, so the store is replaced only after reading and decoding are
        // done.
        QStringList lines = os::DecodeWholeFile(bytes, &lossy);
        Teigi_SL = std::move(lines);
        loadedBom = os::ByteOrderMark(bytes);
        loadedLossy = lossy;
    } else {
        os::CreateIfMissing(File_nm);
        Teigi_SL.clear();
        loadedBom = os::Bom::None;
        loadedLossy = false;
    }
    Teigi_File1 = File_nm;
}

QString Teigi_para2_Get(const QString &, const QString &d1)
{
    if (!d1.startsWith(QLatin1Char(',')))
        return QStringLiteral("*");
    const qsizetype eq = d1.indexOf(QLatin1Char('='), 1);
    if (eq < 0)
        return QStringLiteral("-");
    // The value is all that follows the first "=": ",a=b=c" gives the name a and the value "b=c".
    // A line without "=" leaves the last value as it was.
    Atai_R = d1.mid(eq + 1);
    return d1.mid(1, eq - 1);
}

void Teigi_Mod1(const QString &para1, const QString &para2, const QString &atai1)
{
    const int i = keyLine(para1);
    if (i >= 0)
        return Teigi_para2_Mod(i, para2, atai1);
    Teigi_SL << para1 << valueLine(para2, atai1);
}

// Scans from the line after the key to the next key line. As the scan parses, it also changes the
// last value, to the old value when the name is found.
void Teigi_para2_Mod(int i, const QString &para2, const QString &atai1)
{
    if (i < 0 || i >= Teigi_Count())
        os::throwListIndex(i);
    const QString line = valueLine(para2, atai1);
    for (int j = i + 1; j < Teigi_Count(); ++j) {
        const QString name = Teigi_para2_Get(para2, Teigi_SL[j]);
        if (name == QLatin1String("*")) {
            // The next key line is at j, so inserting there puts the new line at the end of this
            // block.
            Teigi_SL.insert(j, line);
            return;
        }
        if (name == para2) {
            Teigi_SL[j] = line;
            return;
        }
    }
    Teigi_SL.append(line);
}

std::optional<QString> Teigi_Get1(const QString &para1, const QString &para2)
{
    // Stays "*" if no value line is parsed; when only the name is missing, the last value is that
    // of the last line parsed in the block.
    Atai_R = QStringLiteral("*");
    const int i = keyLine(para1);
    if (i < 0)
        return std::nullopt;
    for (int j = i + 1; j < Teigi_Count(); ++j) {
        const QString name = Teigi_para2_Get(para2, Teigi_SL[j]);
        if (name == QLatin1String("*"))
            return std::nullopt;
        if (name == para2)
            return Atai_R;
    }
    return std::nullopt;
}

void Teigi_Save()
{
    if (Teigi_File1.isEmpty())
        throw os::FileError(QStringLiteral("定義ファイルが読み込まれていません"));
    if (loadedLossy)
        throw os::FileError(QStringLiteral("文字コードとして読めないバイトがあったため書き換えられません: %1")
                                .arg(os::NativePath(Teigi_File1)));
    const auto encoding = os::BomEncoding(loadedBom);
    if (!encoding)
        return os::SaveLines(Teigi_File1, Teigi_SL);

    QString text;
    for (const QString &line : Teigi_SL)
        text += line + QLatin1String("\r\n");
    // The encoder puts the byte-order mark in front itself, so the text must not hold one.
    QStringEncoder encoder(*encoding, QStringConverter::Flag::WriteBom);
    os::SaveBytes(Teigi_File1, encoder.encode(text));
}
