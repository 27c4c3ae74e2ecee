#include "os/CodePage.h"
#include "os/CodePage932Table.h"

#include <array>
#include <cstring>
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <memory>

namespace os {

namespace {

constexpr char16_t invalid = 0xFFFF;

// Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC, each followed by one trail byte.
constexpr bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct Table {
    std::array<char16_t, 256> single;
    std::array<char16_t, 256 * 256> pair; // indexed by lead * 256 + trail
    std::array<quint16, 65536> reverse;   // character -> byte (< 0x100) or lead * 256 + trail; 0 none
    // Whether a byte pair, or a byte alone (bit 0xHH00 for byte 0xHH that leads nothing), is a character:
    // one bit each, small enough to stay in the processor's nearest cache while a whole file is checked.
    std::array<quint64, 65536 / 64> valid;
};

std::unique_ptr<Table> buildTable()
{
    auto t = std::make_unique<Table>();
    t->single.fill(invalid);
    t->pair.fill(invalid);
    for (int b = 0; b < 0x80; ++b)
        t->single[b] = char16_t(b);
    for (int b = 0x80; b < 0x100; ++b)
        t->single[b] = cp932::single[b - 0x80];
    int k = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLead(lead))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            t->pair[lead * 256 + trail] = cp932::pairs[k++];
    }

    t->valid.fill(0);
    for (int i = 0x8000; i < 0x10000; ++i)
        if (isLead(quint8(i >> 8)) ? t->pair[i] != invalid : t->single[i >> 8] != invalid)
            t->valid[i / 64] |= quint64(1) << (i % 64);

    // Reverse: the first byte sequence of a character, unless the table names the one to prefer.
    t->reverse.fill(0);
    auto note = [&](char16_t c, quint16 bytes) {
        if (c != invalid && c >= 0x80 && t->reverse[c] == 0)
            t->reverse[c] = bytes;
    };
    for (int b = 0x80; b < 256; ++b)
        note(t->single[b], quint16(b));
    for (int i = 0x8100; i < 0x10000; ++i)
        note(t->pair[i], quint16(i));
    for (int i = 0; i < cp932::preferredCount; ++i)
        t->reverse[cp932::preferred[i].character] = cp932::preferred[i].bytes;
    return t;
}

const Table &table()
{
    static const std::unique_ptr<Table> t = buildTable();
    return *t;
}

// Decodes into o, which has room for one character per byte; gives the characters written.
template <bool Mapped> qsizetype decodeInto(QByteArrayView bytes, char16_t *o, bool *lossy, const char16_t *map)
{
    const Table &t = table();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    bool bad = false;
    qsizetype w = 0;
    const auto put = [&](char16_t c) {
        if constexpr (Mapped) {
            if ((c = map[c]) != 0)
                o[w++] = c;
        } else {
            o[w++] = c;
        }
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            put(b); // ASCII is itself in this code page
            ++i;
            continue;
        }
        char16_t c = invalid;
        if (isLead(b) && i + 1 < n) {
            c = t.pair[b * 256 + p[i + 1]];
            if (c != invalid) {
                put(c);
                i += 2;
                continue;
            }
        } else {
            c = t.single[b];
        }
        if (c == invalid) {
            bad = true;
            c = 0xFFFD;
        }
        put(c);
        ++i;
    }
    if (lossy)
        *lossy = bad;
    return w;
}

} // namespace

QString DecodeCodePage(QByteArrayView bytes, bool *lossy)
{
    QString out(bytes.size(), Qt::Uninitialized);
    out.truncate(decodeInto<false>(bytes, reinterpret_cast<char16_t *>(out.data()), lossy, nullptr));
    return out;
}

qsizetype FirstNonCodePageByte(QByteArrayView bytes)
{
    const Table &t = table();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    const auto isValid = [&t](unsigned index) { return (t.valid[index / 64] >> (index % 64)) & 1; };
    for (qsizetype i = 0; i < n;) {
        // Header and tag lines are ASCII: eight bytes at a time while no byte has its high bit.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (isLead(b)) {
            if (i + 1 >= n || !isValid(b * 256u + p[i + 1]))
                return i;
            i += 2;
        } else if (!isValid(b * 256u)) {
            return i;
        } else {
            ++i;
        }
    }
    return -1;
}

void ForEachCodePageCharacter(const std::function<void(QByteArrayView, char16_t)> &f)
{
    const Table &t = table();
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const char16_t c = b < 0x80 ? char16_t(b) : t.single[b]; // ASCII is itself, as the decoder has it
        if (!isLead(b) && c != invalid)
            f(QByteArrayView(&byte, 1), c);
    }
    for (int i = 0x8100; i < 0x10000; ++i) {
        if (t.pair[i] == invalid)
            continue;
        const char bytes[2] = {char(i >> 8), char(i & 0xFF)};
        f(QByteArrayView(bytes, 2), t.pair[i]);
    }
}

void AppendDecoded(QByteArrayView bytes, QString &out, const char16_t *map)
{
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + at;
    out.truncate(at + (map ? decodeInto<true>(bytes, o, nullptr, map) : decodeInto<false>(bytes, o, nullptr, nullptr)));
}

// Kept apart from the tables, which decode the code page's bytes as they are and stay so: these pairs only
// widen what the encoder takes.
const Counterpart (&CodePageCounterparts())[7]
{
    static constexpr Counterpart pairs[7] = {
        {u'\u301C', u'\uFF5E'}, // wave dash 〜, stored as ～ (0x8160)
        {u'\u2212', u'\uFF0D'}, // minus sign −, stored as － (0x817C)
        {u'\u2016', u'\u2225'}, // double vertical line ‖, stored as ∥ (0x8161)
        {u'\u00A2', u'\uFFE0'}, // cent sign ¢, stored as ￠ (0x8191)
        {u'\u00A3', u'\uFFE1'}, // pound sign £, stored as ￡ (0x8192)
        {u'\u00AC', u'\uFFE2'}, // not sign ¬, stored as ￢ (0x81CA)
        {u'\u2014', u'\u2015'}, // em dash —, stored as ― (0x815C)
    };
    return pairs;
}

char16_t StoredCharacter(char16_t c)
{
    for (const Counterpart &p : CodePageCounterparts())
        if (p.typed == c)
            return p.stored;
    return c;
}

QString AsStored(QString text)
{
    for (QChar &c : text)
        c = QChar(StoredCharacter(c.unicode()));
    return text;
}

QByteArray EncodeCodePage(QStringView text, QString *bad)
{
    const Table &t = table();
    QByteArray out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        const quint16 bytes = QChar::isSurrogate(c) ? 0 : t.reverse[c] ? t.reverse[c] : t.reverse[StoredCharacter(c)];
        if (bytes == 0) {
            const qsizetype len = QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1;
            if (bad && !bad->contains(text.mid(i, len)))
                bad->append(text.mid(i, len));
            i += len - 1;
            continue;
        }
        if (bytes > 0xFF)
            out.append(char(bytes >> 8));
        out.append(char(bytes & 0xFF));
    }
    return out;
}

int SystemCodePage()
{
#ifdef Q_OS_WIN
    return int(GetACP());
#else
    return 932;
#endif
}

} // namespace os
