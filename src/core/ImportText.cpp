#include "Import.h"

#include "os/Clock.h"
#include "os/CodePage.h"
#include "os/Errors.h"
#include "os/TextFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>
#include <algorithm>

// The text of a file to import: its encoding, a CSV's rows, and the dates of its fields.

os::Error Import_Refusal(const QString &path, int line, const QString &why)
{
    const QString where = line > 0
                              ? QStringLiteral("%1 を読み込めません (%2 行目): ").arg(os::NativePath(path)).arg(line)
                              : QStringLiteral("%1 を読み込めません: ").arg(os::NativePath(path));
    return os::Error(where + why + QStringLiteral("\n何も読み込んでいません。"));
}

namespace {

int lineOf(QByteArrayView bytes, qsizetype at) { return int(bytes.first(at).count('\n')) + 1; }

} // namespace

QString Import_Decode(const QString &path, const QByteArray &bytes)
{
    const os::Bom bom = os::ByteOrderMark(bytes);
    if (bom == os::Bom::Utf16LE || bom == os::Bom::Utf16BE)
        throw Import_Refusal(
            path, 1, QStringLiteral("UTF-16 のファイルは読めません。UTF-8 (BOM 付き) かシフトJISで保存してください"));
    // A NUL is no text: neither encoding has it as part of another character, and the data file must not hold it.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw Import_Refusal(path, lineOf(bytes, nul), QStringLiteral("NUL 文字 (0x00) があります"));
    if (bom == os::Bom::Utf8) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(3);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(body);
        if (!utf8.hasError())
            return os::AsStored(std::move(text));
        // The line of the first byte that is no UTF-8: each line decoded on its own.
        qsizetype from = 0;
        for (int line = 1;; ++line) {
            const qsizetype lf = body.indexOf('\n', from);
            const QByteArrayView piece = body.sliced(from, (lf < 0 ? body.size() : lf) - from);
            QStringDecoder one(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            (void)QString(one(piece));
            if (one.hasError() || lf < 0)
                throw Import_Refusal(path, line, QStringLiteral("UTF-8 として読めないバイトがあります"));
            from = lf + 1;
        }
    }
    // Without a mark: UTF-8 when the bytes are UTF-8 and go beyond ASCII (code page text is that only by
    // chance, for a few characters at most: its lead bytes 0x81 to 0x9F can begin no UTF-8 character), the code
    // page otherwise. ASCII alone is the same text in both.
    const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
    if (beyondAscii) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return os::AsStored(std::move(text));
    }
    if (const qsizetype bad = os::FirstNonCodePageByte(bytes); bad >= 0)
        throw Import_Refusal(path, lineOf(bytes, bad),
                             QStringLiteral("シフトJIS (コード932) としても UTF-8 としても読めないバイトがあります"));
    return os::DecodeCodePage(bytes);
}

void Import_SplitCsv(const QString &text, const QString &path, const std::function<void(const CsvRow &)> &take)
{
    CsvRow row;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    int line = 1;
    // Steps over a line end (CR LF, LF or CR alone) at p.
    auto lineEnd = [&] {
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
        ++line;
    };
    while (p < end) {
        row.fields.clear();
        row.line = line;
        for (;;) {
            QString field;
            if (p < end && *p == u'"') {
                const int opened = line;
                ++p;
                for (;;) {
                    if (p == end)
                        throw Import_Refusal(path, opened, QStringLiteral("引用符 (\") が閉じていません"));
                    if (*p == u'"') {
                        ++p;
                        if (p < end && *p == u'"') {
                            field += u'"';
                            ++p;
                            continue;
                        }
                        break;
                    }
                    if (*p == u'\r' || *p == u'\n') {
                        lineEnd(); // a line break inside a field is one LF, whatever the file ends its lines with
                        field += u'\n';
                        continue;
                    }
                    const QChar *run = p;
                    while (p < end && *p != u'"' && *p != u'\r' && *p != u'\n')
                        ++p;
                    field.append(run, p - run);
                }
                if (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                    throw Import_Refusal(path, line, QStringLiteral("閉じた引用符 (\") の後に文字があります"));
            } else {
                const QChar *run = p;
                while (p < end && *p != u',' && *p != u'\r' && *p != u'\n')
                    ++p;
                field = QString(run, p - run);
            }
            row.fields << field;
            if (p < end && *p == u',') {
                ++p; // a comma before the line end or the file's end is followed by one more empty field
                continue;
            }
            if (p < end)
                lineEnd();
            break;
        }
        take(row);
    }
}

bool Import_ShortYear(const QString &date)
{
    static const QRegularExpression twoDigits(QStringLiteral("^\\s*\\d{1,3}\\D"));
    return twoDigits.match(date).hasMatch();
}

QDate Import_ReadDate(const QString &text)
{
    for (const char *format : {"yyyy/M/d", "yyyy-M-d"})
        if (const QDate d = QDate::fromString(text, QLatin1String(format)); d.isValid())
            return d;
    try {
        return os::TextToDate(text);
    } catch (const os::ConvertError &) {
        return {};
    }
}

std::optional<dates::Due> Import_ReadDue(const QString &text)
{
    if (auto due = dates::ParseDue(text))
        return due;
    if (Import_ShortYear(text))
        return std::nullopt;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QDate date = Import_ReadDate(space < 0 ? text : text.left(space));
    if (!date.isValid())
        return std::nullopt;
    if (space < 0)
        return dates::Due{date, std::nullopt};
    const QString clock = text.mid(space + 1);
    QTime time = QTime::fromString(clock, QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(clock, QStringLiteral("H:mm:ss"));
    if (!time.isValid() || time.second() != 0)
        return std::nullopt;
    return dates::Due{date, time};
}
