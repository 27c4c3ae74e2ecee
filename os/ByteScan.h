#pragma once
// Scans over bytes that every reading of a data file makes through the whole file: sixteen bytes at a time
// where the processor allows (SSE2), one at a time beside it. Both give the same answers; a build with
// VELM_VECTOR off (CMake) uses the byte-at-a-time loops alone, and CI tests it so.

#include <QByteArray>
#include <QByteArrayView>

namespace os {

// Whether every CR of the bytes is followed by LF and every LF follows a CR, as far as both bytes of the
// pair stand in them.
bool PairedLineEnds(QByteArrayView bytes);

// A byte string looked for many times: the start of a header line, the bytes a searched word must have.
class BytesFinder {
public:
    explicit BytesFinder(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // Where it first stands in hay from `from` on; -1 when nowhere.
    qsizetype in(QByteArrayView hay, qsizetype from = 0) const;

private:
    QByteArray bytes_; // never empty
};

// Whether this build scans with vector instructions.
bool VectorScans();

} // namespace os
