#pragma once
// What every fuzz target shares: invariant checks that stop the run with a message (libFuzzer keeps the
// input that did it), the input cut into parameters and parts, and a scratch folder for the files.
// The targets build two ways: with clang's libFuzzer (make fuzz), and as replayers of the kept inputs
// that make test runs with any compiler (replay.cpp).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition);                   \
            std::fprintf(stderr, "" __VA_ARGS__);                                                                      \
            std::fprintf(stderr, "\n");                                                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace fuzz {

// The input taken from the front: single bytes as parameters, then parts of given lengths.
class Input {
public:
    Input(const uint8_t *data, size_t size) : bytes_(reinterpret_cast<const char *>(data), qsizetype(size)) {}
    int byte()
    {
        if (at_ >= bytes_.size())
            return 0;
        return quint8(bytes_[at_++]);
    }
    // The next n bytes, or what is left.
    QByteArray part(qsizetype n)
    {
        const QByteArray p = bytes_.mid(at_, n);
        at_ += p.size();
        return p;
    }
    QByteArray rest() { return part(bytes_.size()); }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

// A folder for the files of one input, emptied before each; in memory where the system has /dev/shm,
// so that the saves' syncs cost nothing.
inline QString Scratch()
{
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/velm-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/velm-fuzz-XXXXXX"));
    QDir d(dir.path());
    for (const QString &f : d.entryList(QDir::Files | QDir::Hidden))
        d.remove(f);
    return dir.path() + QLatin1Char('/');
}

inline void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray Quote(const QByteArray &bytes) { return bytes.left(200).toPercentEncoding(" ,^!*)&#-/"); }

} // namespace fuzz
