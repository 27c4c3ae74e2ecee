#include "os/ByteScan.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__) && !defined(VELM_NO_VECTOR)
#define VELM_SSE2 1
#include <emmintrin.h>
#endif

namespace os {

bool PairedLineEnds(QByteArrayView bytes)
{
    const char *p = bytes.data(), *end = p + bytes.size();
#ifdef VELM_SSE2
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p > 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        if (_mm_movemask_epi8(_mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(after, lf))))
            return false;
    }
#endif
    for (; end - p > 1; ++p)
        if ((p[0] == '\r') != (p[1] == '\n'))
            return false;
    return true;
}

qsizetype BytesFinder::in(QByteArrayView hay, qsizetype from) const
{
    const char *p = hay.data(), *n = bytes_.constData();
    const qsizetype size = hay.size(), last = bytes_.size() - 1;
    // The bytes between the first and the last compared in place: a call here would cost the loop below its
    // registers.
    const auto between = [&](const char *at) {
        for (qsizetype k = 1; k < last; ++k)
            if (at[k] != n[k])
                return false;
        return true;
    };
    qsizetype i = std::max(qsizetype(0), from);
#ifdef VELM_SSE2
    // Sixteen places are tried at once: those where the first and the last byte stand. Each byte is spread
    // over the vector by a multiplication, which keeps it out of memory.
    const __m128i first = _mm_set1_epi32(int(0x01010101u * quint8(n[0])));
    const __m128i end = _mm_set1_epi32(int(0x01010101u * quint8(n[last])));
    for (; i + last + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + last));
        for (unsigned mask =
                 unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end))));
             mask; mask &= mask - 1) {
            const qsizetype at = i + std::countr_zero(mask);
            if (between(p + at))
                return at;
        }
    }
#endif
    for (; i + last < size; ++i)
        if (p[i] == n[0] && p[i + last] == n[last] && between(p + i))
            return i;
    return -1;
}

bool VectorScans()
{
#ifdef VELM_SSE2
    return true;
#else
    return false;
#endif
}

} // namespace os
