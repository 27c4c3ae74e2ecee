#include "Import.h"
#include "Xlsx.h"

#include "os/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <minizip/unzip.h>
#include <optional>

// A workbook is a zip archive of XML parts: xl/workbook.xml names the sheets (the first one's part through
// xl/_rels/workbook.xml.rels), xl/sharedStrings.xml holds the texts that cells refer to by index,
// xl/styles.xml the number formats that tell a date from a number, and each sheet its rows of cells.

namespace {

// The most a part may take once unpacked: a workbook of a million requirements is far below it, an archive
// made to unpack without end is refused before it fills the memory.
constexpr quint64 partMax = 512u << 20;

// minizip reads the archive from the bytes in memory, so that any path the system can open is read the same.
struct Memory {
    QByteArrayView bytes;
    qint64 pos = 0;
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void *, int) { return opaque; }
uLong ZCALLBACK memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *m = static_cast<Memory *>(stream);
    const qint64 n = std::min<qint64>(size, m->bytes.size() - m->pos);
    if (n <= 0)
        return 0;
    memcpy(buf, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return uLong(n);
}
uLong ZCALLBACK memWrite(voidpf, voidpf, const void *, uLong) { return 0; }
ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<Memory *>(stream)->pos); }
long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *m = static_cast<Memory *>(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->pos
                                                           : m->bytes.size();
    const qint64 to = base + qint64(offset);
    if (to < 0 || to > m->bytes.size())
        return -1;
    m->pos = to;
    return 0;
}
int ZCALLBACK memClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memError(voidpf, voidpf) { return 0; }

class Archive {
public:
    Archive(const QString &path, const QByteArray &bytes) : path_(path), memory_{bytes}
    {
        zlib_filefunc64_def io{memOpen, memRead, memWrite, memTell, memSeek, memClose, memError, &memory_};
        zip_ = unzOpen2_64("", &io);
        if (!zip_)
            throw Import_Refusal(path, 0, QStringLiteral("Excel ブック (.xlsx) として読めません (zip ではありません)"));
    }
    ~Archive() { unzClose(zip_); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // The part unpacked; nothing when the archive has no such part.
    std::optional<QByteArray> part(const QString &name)
    {
        if (unzLocateFile(zip_, name.toUtf8().constData(), 1) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > partMax)
            throw damaged(name);
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            throw damaged(name);
        QByteArray out(qsizetype(info.uncompressed_size), Qt::Uninitialized);
        const int read = unzReadCurrentFile(zip_, out.data(), unsigned(out.size()));
        char more = 0;
        const bool whole = read == out.size() && unzReadCurrentFile(zip_, &more, 1) == 0;
        if (unzCloseCurrentFile(zip_) != UNZ_OK || !whole) // a wrong checksum is found at the close
            throw damaged(name);
        return out;
    }

private:
    os::Error damaged(const QString &name) const
    {
        return Import_Refusal(path_, 0, QStringLiteral("Excel ブックの %1 が壊れています").arg(name));
    }
    QString path_;
    Memory memory_;
    unzFile zip_ = nullptr;
};

// A text with the escapes that the format gives the characters XML cannot hold (_x000D_), taken off.
QString unescape(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (const auto &m : escape.globalMatch(text)) {
        out += QStringView(text).sliced(from, m.capturedStart() - from);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// The text of a string item (<si> or <is>) the reader stands in: its <t>, or its runs' <t> joined; the
// phonetic reading (<rPh>) that a Japanese spreadsheet adds is no part of it.
QString stringItem(QXmlStreamReader &xml)
{
    QString text;
    const auto end = xml.name().toString();
    int phonetic = 0;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement() && xml.name() == end && phonetic == 0)
            break;
        if (xml.isStartElement() && xml.name() == u"rPh")
            ++phonetic;
        else if (xml.isEndElement() && xml.name() == u"rPh")
            --phonetic;
        else if (xml.isStartElement() && xml.name() == u"t" && phonetic == 0)
            text += xml.readElementText();
    }
    return unescape(text);
}

// What a number format shows of a number: the number, a date, or a date with its time.
enum class Shown { Number, Date, DateTime };

// The built-in formats that show a date (22 with its time), or a format of the workbook's own with a year, a
// day or an era in it, and an hour too for a date with its time (outside quoted text, escapes and [colour] or
// [locale] parts).
Shown shownBy(int id, const QString &code)
{
    if (id == 22)
        return Shown::DateTime;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return Shown::Date;
    if (code.isEmpty())
        return Shown::Number;
    static const QRegularExpression literal(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|General"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString bare = QString(code).remove(literal).toLower();
    if (!bare.contains(u'y') && !bare.contains(u'd') && !bare.contains(u'g'))
        return Shown::Number;
    return bare.contains(u'h') ? Shown::DateTime : Shown::Date;
}

// For each cell format (s="n") what it shows.
std::vector<Shown> dateStyles(const QByteArray &styles)
{
    QHash<int, QString> codes;
    std::vector<Shown> dates;
    QXmlStreamReader xml(styles);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"numFmt")
            codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
        else if (xml.isStartElement() && xml.name() == u"cellXfs")
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
            const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
            dates.push_back(shownBy(id, codes.value(id)));
        }
    }
    return dates;
}

// The column of a cell reference ("AB12": 27, from 0); -1 when it has none.
int columnOf(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter() && i < 3; ++i)
        column = column * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    return i == 0 ? -1 : column - 1;
}

QString numberText(double v)
{
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
}

// A date's serial number as the workbook counts: days from 1899-12-30 (the count keeps a 1900-02-29 that
// was not, so the days before March 1900 are one off), or from 1904-01-01; the fraction is the time of day.
QString serialDate(double serial, bool from1904, bool withTime)
{
    // The time to the nearest minute: a time kept as a fraction of a day is seldom a whole minute exactly.
    const qint64 minutes = withTime ? qint64(std::llround(serial * 24 * 60)) : qint64(std::floor(serial)) * 24 * 60;
    const qint64 days = minutes >= 0 ? minutes / (24 * 60) : -((-minutes + 24 * 60 - 1) / (24 * 60));
    QDate date = from1904    ? QDate(1904, 1, 1).addDays(days)
                 : days < 61 ? QDate(1899, 12, 31).addDays(days)
                             : QDate(1899, 12, 30).addDays(days);
    QString text = date.toString(QStringLiteral("yyyy/MM/dd"));
    if (withTime)
        text += QTime(0, 0).addSecs(int(minutes - days * 24 * 60) * 60).toString(QStringLiteral(" HH:mm"));
    return text;
}

} // namespace

std::vector<SheetRow> Xlsx_ReadFirstSheet(const QString &path, const QByteArray &bytes)
{
    Archive zip(path, bytes);
    const auto notWorkbook = [&] {
        return Import_Refusal(path, 0,
                              QStringLiteral("Excel ブック (.xlsx) ではありません (xl/workbook.xml がありません)"));
    };
    const auto workbook = zip.part(QStringLiteral("xl/workbook.xml"));
    if (!workbook)
        throw notWorkbook();
    // The first sheet's relation, and whether dates count from 1904.
    QString sheetId;
    bool from1904 = false;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd();) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"workbookPr") {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            from1904 = v == u"1" || v == u"true";
        } else if (xml.isStartElement() && xml.name() == u"sheet" && sheetId.isEmpty()) {
            for (const auto &a : xml.attributes())
                if (a.name() == u"id") // r:id, whatever the prefix
                    sheetId = a.value().toString();
        }
    }
    QString sheetPart;
    if (const auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels")))
        for (QXmlStreamReader xml(*rels); !xml.atEnd();) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("Id")) == sheetId) {
                const QString target = xml.attributes().value(QLatin1String("Target")).toString();
                sheetPart = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
    const auto sheet = sheetPart.isEmpty() ? std::nullopt : zip.part(sheetPart);
    if (!sheet)
        throw notWorkbook();

    QStringList shared;
    if (const auto strings = zip.part(QStringLiteral("xl/sharedStrings.xml")))
        for (QXmlStreamReader xml(*strings); !xml.atEnd();) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared << stringItem(xml);
        }
    const auto styles = zip.part(QStringLiteral("xl/styles.xml"));
    const std::vector<Shown> dates = styles ? dateStyles(*styles) : std::vector<Shown>();

    std::vector<SheetRow> rows;
    SheetRow row;
    int nextRow = 1;
    QXmlStreamReader xml(*sheet);
    const auto flush = [&] {
        while (!row.cells.isEmpty() && row.cells.last().isEmpty())
            row.cells.removeLast();
        if (!row.cells.isEmpty())
            rows.push_back(std::move(row));
        row = SheetRow();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            row.line = r > 0 ? r : nextRow;
            nextRow = row.line + 1;
        } else if (xml.isEndElement() && xml.name() == u"row") {
            flush();
        } else if (xml.isStartElement() && xml.name() == u"c") {
            const auto attributes = xml.attributes();
            const QString type = attributes.value(QLatin1String("t")).toString();
            const int style = attributes.value(QLatin1String("s")).toInt();
            const Shown shown = style >= 0 && size_t(style) < dates.size() ? dates[style] : Shown::Number;
            int column = columnOf(attributes.value(QLatin1String("r")));
            if (column < 0)
                column = int(row.cells.size());
            QString value;
            bool hasValue = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    value = stringItem(xml);
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (!hasValue)
                continue;
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared.size())
                    throw Import_Refusal(path, row.line, QStringLiteral("共有文字列の番号が範囲外です: %1").arg(value));
                text = shared[i];
            } else if (type == u"inlineStr" || type == u"str") {
                text = unescape(value);
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("1") : QStringLiteral("0");
            } else if (type == u"e") {
                throw Import_Refusal(path, row.line, QStringLiteral("エラーの値のセルがあります: %1").arg(value));
            } else if (type == u"d") {
                const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
                text = shown == Shown::DateTime && at.isValid()
                           ? at.toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                           : QDate::fromString(value.left(10), Qt::ISODate).toString(QStringLiteral("yyyy/MM/dd"));
            } else {
                bool ok = false;
                const double v = value.toDouble(&ok);
                if (!ok)
                    throw Import_Refusal(path, row.line,
                                         QStringLiteral("数値のセルが数値ではありません: %1").arg(value));
                text = shown == Shown::Number ? numberText(v) : serialDate(v, from1904, shown == Shown::DateTime);
            }
            while (row.cells.size() <= column)
                row.cells << QString();
            row.cells[column] = text;
        }
    }
    if (xml.hasError())
        throw Import_Refusal(path, row.line, QStringLiteral("シートの XML が壊れています: ") + xml.errorString());
    return rows;
}
