#pragma once
// How the history finds what a save changed: the places where a file's new content differs from what it held,
// each with the bytes of both sides, as few and as small as a cheap scan finds them. QtCore only.

#include <QByteArray>
#include <QByteArrayView>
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

// Where a hunk stands on each side and how long it is there; its bytes are in the change's two runs.
struct Place {
    qsizetype atBefore = 0;
    qsizetype atAfter = 0;
    qsizetype beforeSize = 0;
    qsizetype afterSize = 0;
};

// Places found, with the bytes of each side of them one after another, as a step keeps them.
struct Runs {
    std::vector<Place> places;
    QByteArray befores;
    QByteArray afters;
};

// The places of a save (before: nothing when the file was not there), with the bytes of each side one after
// another, as a step keeps them. Pieces that only leave bytes of before out (the records an archiving keeps)
// give the gaps between them with no comparison; anything else is found by Diff.
Runs RunsOf(std::optional<QByteArrayView> before, const std::vector<QByteArrayView> &after);

} // namespace history
