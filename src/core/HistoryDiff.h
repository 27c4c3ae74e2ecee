#pragma once
// How the history finds what a save changed: the places where a file's new content differs from what it held,
// each with the bytes of both sides, as few and as small as a cheap scan finds them. QtCore only.

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace history {

// One place where a file differs between the state before a step and after it: at atBefore the file held
// before, at atAfter it holds after. Each place spans whole lines where the lines are short, so that the
// check before an undo sees the record's header line, not only a digit of it.
struct Hunk {
    qsizetype atBefore = 0;
    qsizetype atAfter = 0;
    QByteArray before;
    QByteArray after;
};

// The places where after differs from before, in file order, each as small as a cheap scan finds it: one
// changed run, runs removed or inserted among equal runs (records moved out, a record purged). Applying
// them to before gives after.
std::vector<Hunk> Diff(QByteArrayView before, QByteArrayView after);
// The places, with after given as pieces that follow one another (as a save writes them), found without a
// joined copy of after: only the changed middle, with the few bytes around it that the places grow over, is
// copied, and a piece that is a view of before at its own place is known equal without a look at its bytes.
// The hunks are those of the joined bytes, except that a long piece that is a view of before (a run of
// records a writer kept) parts the places: those on either side of it are found apart, and never join.
std::vector<Hunk> Diff(QByteArrayView before, const std::vector<QByteArrayView> &after);

// How many of the unchanged bytes on each side of a place a step keeps, to find the place again.
inline constexpr qsizetype aroundSize = 32;

// Where a hunk stands on each side and how long it is there; its bytes are in the change's two runs. A place
// keeps the unchanged bytes just before and just after it (up to aroundSize each, never into a neighbouring
// place: fewer where a neighbour or the file's start or end is nearer), so that an undo finds the place again
// when text was added or removed elsewhere in the file.
struct Place {
    qsizetype atBefore = 0;
    qsizetype atAfter = 0;
    qsizetype beforeSize = 0;
    qsizetype afterSize = 0;
    std::uint8_t aroundBefore = 0;
    std::uint8_t aroundAfter = 0;
};

// Places found, with the bytes of each side of them one after another, as a step keeps them, and the bytes
// around each place (those before it, then those after it), one place after another.
struct Runs {
    std::vector<Place> places;
    QByteArray befores;
    QByteArray afters;
    QByteArray around;
};

// The places of a save (before: nothing when the file was not there), with the bytes of each side one after
// another, as a step keeps them. Pieces that only leave bytes of before out (the records an archiving keeps)
// give the gaps between them with no comparison; anything else is found by Diff.
Runs RunsOf(std::optional<QByteArrayView> before, const std::vector<QByteArrayView> &after);

// Where each place stands in file, which holds the near side's bytes of every place (nears, one after another:
// those after the step when after is set, else those before it) but was changed elsewhere since: nothing when
// one of them is not there for certain. Found in order, each by the unchanged bytes around it: where the places
// before it moved it, when the bytes on one side of it are there too; else where its bytes with those on both
// sides of it stand once in the rest of the file. Never where they stand twice: a place is never guessed.
std::optional<std::vector<qsizetype>> FindPlaces(const std::vector<Place> &places, bool after, QByteArrayView nears,
                                                 QByteArrayView around, QByteArrayView file);

// Content given as pieces that follow one another (as a save writes them, or as a data file's held form holds
// them), read at places as one run of bytes.
class PieceReader {
public:
    explicit PieceReader(const std::vector<QByteArrayView> &pieces) : pieces_(pieces)
    {
        starts_.reserve(pieces.size() + 1);
        qsizetype at = 0;
        for (const QByteArrayView piece : pieces) {
            starts_.push_back(at);
            at += piece.size();
        }
        starts_.push_back(at);
    }
    qsizetype size() const { return starts_.back(); }
    // Calls f with the parts of the n bytes at `at`, in order; stops when f gives false.
    template <class F> bool parts(qsizetype at, qsizetype n, F f) const
    {
        std::size_t k = std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin() - 1;
        for (; n > 0 && k < pieces_.size(); ++k) {
            const qsizetype off = at - starts_[k], len = std::min(n, pieces_[k].size() - off);
            if (!f(pieces_[k].sliced(off, len)))
                return false;
            at += len;
            n -= len;
        }
        return true;
    }
    bool equals(qsizetype at, QByteArrayView bytes) const
    {
        return parts(at, bytes.size(), [&](QByteArrayView part) {
            const bool same = part == bytes.first(part.size());
            bytes = bytes.sliced(part.size());
            return same;
        });
    }
    // Gives out (anything with copy(QByteArrayView)) the n bytes at `at`, part by part.
    template <class Out> void copyInto(Out &out, qsizetype at, qsizetype n) const
    {
        parts(at, n, [&](QByteArrayView part) {
            out.copy(part);
            return true;
        });
    }

private:
    const std::vector<QByteArrayView> &pieces_;
    std::vector<qsizetype> starts_;
};

} // namespace history
