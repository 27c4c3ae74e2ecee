#include "HistoryDiff.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace history {

namespace {

// How many bytes of two runs are equal from the start; compared a block at a time, so that a file of
// megabytes that differs in one record is passed over at the speed of memcmp.
qsizetype commonPrefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    constexpr qsizetype block = 4096;
    qsizetype i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block) == 0)
        i += block;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    constexpr qsizetype block = 4096;
    const char *ae = a.data() + a.size();
    const char *be = b.data() + b.size();
    qsizetype i = 0;
    while (i + block <= n && std::memcmp(ae - i - block, be - i - block, block) == 0)
        i += block;
    while (i < n && ae[-i - 1] == be[-i - 1])
        ++i;
    return i;
}

// How far each side is to be skipped so that the two runs, which differ at their start, agree again; nothing
// when no cheap way is found. Tried in order: one line replaced by another (a title changed); a run of one side
// missing from the other (a record purged or moved out, a record added); then some lines of each replaced by
// other lines (a requirement's lines changed), by the line starts near the place. Searched in a window that
// grows, so that a near place is found at the cost of its distance.
std::optional<std::pair<qsizetype, qsizetype>> resync(QByteArrayView x, QByteArrayView y)
{
    constexpr qsizetype anchor = 48;
    const qsizetype lx = x.indexOf('\n'), ly = y.indexOf('\n');
    if (lx >= 0 && ly >= 0 && lx + 1 < x.size() && ly + 1 < y.size()) {
        const QByteArrayView rx = x.sliced(lx + 1), ry = y.sliced(ly + 1);
        if (commonPrefix(rx, ry) >= std::min({anchor, rx.size(), ry.size()}))
            return std::pair{lx + 1, ly + 1};
    }
    // Where the anchor at from of one side stands in the first window bytes of the other, searched from skip.
    auto find = [&](QByteArrayView in, QByteArrayView of, qsizetype from, qsizetype window, qsizetype skip) {
        const QByteArrayView a = of.sliced(from).first(std::min(anchor, of.size() - from));
        return in.first(std::min(in.size(), window + a.size())).indexOf(a, skip);
    };
    for (qsizetype window = 1024;; window *= 8) {
        const qsizetype d = find(x, y, 0, window, 1);
        const qsizetype e = find(y, x, 0, window, 1);
        if (d > 0 && (e <= 0 || d <= e))
            return std::pair{d, qsizetype(0)};
        if (e > 0)
            return std::pair{qsizetype(0), e};
        std::optional<std::pair<qsizetype, qsizetype>> best;
        for (const bool fromY : {true, false}) {
            const QByteArrayView of = fromY ? y : x, in = fromY ? x : y;
            qsizetype start = 0;
            for (int line = 0; line < 32 && start < std::min<qsizetype>(of.size(), 4096); ++line) {
                const qsizetype nl = of.indexOf('\n', start);
                if (nl < 0 || nl + 1 >= of.size())
                    break;
                start = nl + 1;
                const qsizetype at = find(in, of, start, window, 0);
                if (at < 0)
                    continue;
                const std::pair<qsizetype, qsizetype> skip = fromY ? std::pair{at, start} : std::pair{start, at};
                if (!best || skip.first + skip.second < best->first + best->second)
                    best = skip;
            }
        }
        if (best)
            return best;
        if (window >= x.size() && window >= y.size())
            return std::nullopt;
    }
}

struct Span {
    qsizetype a, aEnd, b, bEnd;
};

// The hunks as runs: the bytes of a single one taken as they are, those of several joined into room that
// fits them.
Runs runsOf(std::vector<Hunk> hunks)
{
    Runs r;
    r.places.reserve(hunks.size());
    qsizetype befores = 0, afters = 0;
    for (const Hunk &h : hunks) {
        r.places.push_back({h.atBefore, h.atAfter, h.before.size(), h.after.size()});
        befores += h.before.size();
        afters += h.after.size();
    }
    if (hunks.size() == 1) {
        r.befores = std::move(hunks.front().before);
        r.afters = std::move(hunks.front().after);
        return r;
    }
    r.befores.reserve(befores);
    r.afters.reserve(afters);
    for (const Hunk &h : hunks) {
        r.befores.append(h.before);
        r.afters.append(h.after);
    }
    return r;
}

std::vector<Hunk> hunksOf(const Runs &r)
{
    std::vector<Hunk> hunks;
    qsizetype inBefores = 0, inAfters = 0;
    for (const Place &p : r.places) {
        hunks.push_back(
            {p.atBefore, p.atAfter, r.befores.mid(inBefores, p.beforeSize), r.afters.mid(inAfters, p.afterSize)});
        inBefores += p.beforeSize;
        inAfters += p.afterSize;
    }
    return hunks;
}

// How far a place grows over the equal bytes on either side of it, to reach a line's start and end.
constexpr qsizetype widenMost = 256;

// Each place grows to whole lines, over the equal bytes around it (at most a short line's worth), and places
// that then touch become one: the places as they are kept.
std::vector<Span> wholeLines(QByteArrayView before, std::vector<Span> spans)
{
    constexpr qsizetype most = widenMost;
    std::vector<Span> grown;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        Span sp = spans[k];
        const qsizetype lowest = std::max(k ? spans[k - 1].aEnd : 0, sp.a - most);
        qsizetype back = 0;
        while (sp.a - back > lowest && before[sp.a - back - 1] != '\n')
            ++back;
        const qsizetype highest = std::min(k + 1 < spans.size() ? spans[k + 1].a : before.size(), sp.aEnd + most);
        qsizetype ahead = 0;
        while (sp.aEnd + ahead < highest && before[sp.aEnd + ahead] != '\n')
            ++ahead;
        if (sp.aEnd + ahead < highest)
            ++ahead; // the line end itself
        sp.a -= back, sp.b -= back, sp.aEnd += ahead, sp.bEnd += ahead;
        spans[k] = sp;
        if (!grown.empty() && grown.back().aEnd == sp.a) {
            grown.back().aEnd = sp.aEnd;
            grown.back().bEnd = sp.bEnd;
        } else {
            grown.push_back(sp);
        }
    }
    return grown;
}

// The places where the pieces of after leave bytes of before out and add none: every piece a view of before,
// each after the one before it (the records an archiving keeps). What is gone is exactly the gaps between
// them, found with no comparison; the places grow to whole lines as Diff's do. Nothing when a piece is not so.
std::optional<Runs> gapsOnly(QByteArrayView before, const std::vector<QByteArrayView> &after)
{
    const std::less_equal<const char *> notAfter;
    std::vector<Span> gaps;
    qsizetype endB = 0, at = 0;
    for (const QByteArrayView piece : after) {
        if (piece.isEmpty())
            continue;
        if (before.isEmpty() || !notAfter(before.data(), piece.data()) ||
            !notAfter(piece.data() + piece.size(), before.data() + before.size()))
            return std::nullopt;
        const qsizetype from = piece.data() - before.data();
        if (from < endB)
            return std::nullopt;
        if (from > endB)
            gaps.push_back({endB, from, at, at});
        endB = from + piece.size();
        at += piece.size();
    }
    if (endB < before.size())
        gaps.push_back({endB, before.size(), at, at});
    Runs r;
    const std::vector<Span> places = wholeLines(before, gaps);
    qsizetype befores = 0, afters = 0;
    for (const Span &sp : places) {
        r.places.push_back({sp.a, sp.b, sp.aEnd - sp.a, sp.bEnd - sp.b});
        befores += sp.aEnd - sp.a;
        afters += sp.bEnd - sp.b;
    }
    r.befores.reserve(befores);
    r.afters.reserve(afters);
    std::size_t g = 0;
    for (const Span &sp : places) {
        r.befores.append(before.sliced(sp.a, sp.aEnd - sp.a));
        qsizetype from = sp.a; // the bytes kept around and between the gaps of the place
        for (; g < gaps.size() && gaps[g].a < sp.aEnd; ++g) {
            r.afters.append(before.sliced(from, gaps[g].a - from));
            from = gaps[g].aEnd;
        }
        r.afters.append(before.sliced(from, sp.aEnd - from));
    }
    return r;
}

// The common prefix of before and the pieces of after, read one piece at a time. A piece that is a view of
// before at the same place (the unchanged head a writer copied from the form) is equal without a look.
qsizetype commonPrefix(QByteArrayView before, const std::vector<QByteArrayView> &after)
{
    qsizetype at = 0;
    for (QByteArrayView piece : after) {
        piece = piece.first(std::min(piece.size(), before.size() - at));
        const QByteArrayView against = before.sliced(at, piece.size());
        const qsizetype equal = piece.data() == against.data() ? piece.size() : commonPrefix(piece, against);
        at += equal;
        if (equal < piece.size() || at == before.size())
            break;
    }
    return at;
}

// The common suffix of before and the pieces of after, at most limit bytes long; as above from the end.
qsizetype commonSuffix(QByteArrayView before, const std::vector<QByteArrayView> &after, qsizetype limit)
{
    qsizetype at = 0;
    for (auto p = after.rbegin(); p != after.rend() && at < limit; ++p) {
        const QByteArrayView piece = p->last(std::min(p->size(), limit - at));
        const QByteArrayView against = before.first(before.size() - at).last(piece.size());
        const qsizetype equal = piece.data() == against.data() ? piece.size() : commonSuffix(piece, against);
        at += equal;
        if (equal < piece.size())
            break;
    }
    return at;
}

} // namespace

std::vector<Hunk> Diff(QByteArrayView before, QByteArrayView after)
{
    const qsizetype p = commonPrefix(before, after);
    if (p == before.size() && p == after.size())
        return {};
    const qsizetype s = commonSuffix(before.sliced(p), after.sliced(p));
    const qsizetype ae = before.size() - s, be = after.size() - s;
    std::vector<Span> spans;
    qsizetype i = p, j = p;
    for (;;) {
        const qsizetype c = commonPrefix(before.sliced(i, ae - i), after.sliced(j, be - j));
        i += c;
        j += c;
        if (i == ae && j == be)
            break;
        const auto skip =
            (i == ae || j == be) ? std::nullopt : resync(before.sliced(i, ae - i), after.sliced(j, be - j));
        if (!skip) {
            spans.push_back({i, ae, j, be});
            break;
        }
        spans.push_back({i, i + skip->first, j, j + skip->second});
        i += skip->first;
        j += skip->second;
    }

    std::vector<Hunk> hunks;
    for (const Span &sp : wholeLines(before, std::move(spans)))
        hunks.push_back({sp.a, sp.b, before.sliced(sp.a, sp.aEnd - sp.a).toByteArray(),
                         after.sliced(sp.b, sp.bEnd - sp.b).toByteArray()});
    return hunks;
}

namespace {

// The places of before and the pieces of after, with one window copied: the middle between their common
// prefix and suffix.
std::vector<Hunk> diffWindow(QByteArrayView before, const std::vector<QByteArrayView> &after)
{
    if (after.size() == 1)
        return Diff(before, after.front());
    qsizetype size = 0;
    for (const QByteArrayView piece : after)
        size += piece.size();
    const qsizetype p = commonPrefix(before, after);
    if (p == before.size() && p == size)
        return {};
    const qsizetype s = commonSuffix(before, after, std::min(before.size(), size) - p);
    // The places lie between the prefix and the suffix, and grow at most widenMost bytes over them: the
    // whole-run Diff of that window, with that much of each around the middle, finds the very same places.
    const qsizetype from = p - std::min(p, widenMost);
    const qsizetype around = std::min(s, widenMost);
    QByteArray window;
    window.reserve(size - s + around - from);
    qsizetype at = 0;
    for (const QByteArrayView piece : after) {
        const qsizetype begin = std::max(at, from), end = std::min(at + piece.size(), size - s + around);
        if (begin < end)
            window.append(piece.sliced(begin - at, end - begin));
        at += piece.size();
    }
    std::vector<Hunk> hunks = Diff(before.sliced(from, before.size() - s + around - from), window);
    for (Hunk &h : hunks) {
        h.atBefore += from;
        h.atAfter += from;
    }
    return hunks;
}

// A piece at least this long that is a view of before is an anchor: equal where it stands, so that the places
// on either side of it are found apart. Places grow at most widenMost bytes into it from either side, so those
// of two sides never touch.
constexpr qsizetype anchorFrom = 3 * widenMost;

} // namespace

std::vector<Hunk> Diff(QByteArrayView before, const std::vector<QByteArrayView> &after)
{
    if (after.size() == 1)
        return Diff(before, after.front());
    if (std::optional<Runs> gaps = gapsOnly(before, after))
        return hunksOf(*gaps);
    // Between two anchors (the records a writer copied from the form it holds) the pieces are diffed as one
    // small window each, with widenMost bytes of the anchors around them: an archiving that moves records from
    // all over the file copies no more than each record's neighbourhood.
    std::vector<Hunk> hunks;
    std::vector<QByteArrayView> between;
    QByteArrayView last;          // the anchor before them
    qsizetype endB = 0, endA = 0; // where it ends in before and in after
    qsizetype at = 0;
    auto placesUpTo = [&](qsizetype toB, qsizetype toA, QByteArrayView next) {
        if (toB > endB || toA > endA) {
            const qsizetype back = std::min(last.size(), widenMost), ahead = std::min(next.size(), widenMost);
            std::vector<QByteArrayView> pieces;
            pieces.reserve(between.size() + 2);
            if (back > 0)
                pieces.push_back(last.last(back));
            pieces.insert(pieces.end(), between.begin(), between.end());
            if (ahead > 0)
                pieces.push_back(next.first(ahead));
            for (Hunk &h : diffWindow(before.sliced(endB - back, toB + ahead - (endB - back)), pieces)) {
                h.atBefore += endB - back;
                h.atAfter += endA - back;
                hunks.push_back(std::move(h));
            }
        }
        between.clear();
    };
    for (const QByteArrayView piece : after) {
        const std::less_equal<const char *> notAfter;
        const bool inBefore = !before.isEmpty() && notAfter(before.data(), piece.data()) &&
                              notAfter(piece.data() + piece.size(), before.data() + before.size());
        const qsizetype from = inBefore ? piece.data() - before.data() : -1;
        if (piece.size() >= anchorFrom && inBefore && from >= endB) {
            placesUpTo(from, at, piece);
            last = piece;
            endB = from + piece.size();
            endA = at + piece.size();
        } else if (!piece.isEmpty()) {
            between.push_back(piece);
        }
        at += piece.size();
    }
    placesUpTo(before.size(), at, QByteArrayView());
    return hunks;
}

namespace {

// Takes the unchanged bytes around each place from before (they stand the same after): up to aroundSize on
// each side, never into a neighbouring place.
void keepAround(QByteArrayView before, Runs &r)
{
    r.around.reserve(qsizetype(r.places.size()) * 2 * aroundSize);
    for (std::size_t i = 0; i < r.places.size(); ++i) {
        Place &p = r.places[i];
        const qsizetype gapFrom = i == 0 ? 0 : r.places[i - 1].atBefore + r.places[i - 1].beforeSize;
        const qsizetype gapTo = i + 1 == r.places.size() ? before.size() : r.places[i + 1].atBefore;
        const qsizetype end = p.atBefore + p.beforeSize;
        p.aroundBefore = std::uint8_t(std::min(aroundSize, p.atBefore - gapFrom));
        p.aroundAfter = std::uint8_t(std::min(aroundSize, gapTo - end));
        r.around.append(before.sliced(p.atBefore - p.aroundBefore, p.aroundBefore));
        r.around.append(before.sliced(end, p.aroundAfter));
    }
}

} // namespace

Runs RunsOf(std::optional<QByteArrayView> before, const std::vector<QByteArrayView> &after)
{
    Runs r;
    if (std::optional<Runs> gaps = before ? gapsOnly(*before, after) : std::nullopt)
        r = std::move(*gaps);
    else
        r = runsOf(Diff(before.value_or(QByteArrayView()), after));
    if (before)
        keepAround(*before, r);
    return r;
}

std::optional<std::vector<qsizetype>> FindPlaces(const std::vector<Place> &places, bool after, QByteArrayView nears,
                                                 QByteArrayView around, QByteArrayView file)
{
    // A search costs a pass over the file: a file changed around more places than this is refused.
    constexpr int mostSearches = 64;
    std::vector<qsizetype> at;
    at.reserve(places.size());
    qsizetype inNears = 0, inAround = 0, shift = 0, from = 0;
    int searches = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Place &h = places[i];
        const qsizetype kept = after ? h.atAfter : h.atBefore;
        const QByteArrayView near = nears.sliced(inNears, after ? h.afterSize : h.beforeSize);
        const QByteArrayView ahead = around.sliced(inAround, h.aroundBefore);
        const QByteArrayView behind = around.sliced(inAround + h.aroundBefore, h.aroundAfter);
        inNears += near.size();
        inAround += h.aroundBefore + h.aroundAfter;
        // Fewer bytes than a whole side were kept where the neighbour place (or the file's start or end) is
        // nearer: those bytes then reach right up to it.
        const bool aheadToNeighbour = ahead.size() < aroundSize;
        const bool behindToEnd = behind.size() < aroundSize && i + 1 == places.size();
        const auto fits = [&](qsizetype p) {
            return p >= from && p + near.size() <= file.size() && file.sliced(p, near.size()) == near;
        };
        const auto aheadFits = [&](qsizetype p) {
            const qsizetype b = p - ahead.size();
            return b >= from && file.sliced(b, ahead.size()) == ahead && (!aheadToNeighbour || b == from);
        };
        const auto behindFits = [&](qsizetype p) {
            const qsizetype e = p + near.size();
            return e + behind.size() <= file.size() && file.sliced(e, behind.size()) == behind &&
                   (!behindToEnd || e + behind.size() == file.size());
        };
        qsizetype p = kept + shift;
        if (!(fits(p) && (aheadFits(p) || behindFits(p)))) {
            if (aheadToNeighbour || ++searches > mostSearches)
                return std::nullopt;
            QByteArray whole;
            whole.reserve(ahead.size() + near.size() + behind.size());
            whole.append(ahead).append(near).append(behind);
            const qsizetype q = file.indexOf(whole, from);
            if (q < 0 || file.indexOf(whole, q + 1) >= 0)
                return std::nullopt;
            p = q + ahead.size();
        }
        at.push_back(p);
        shift = p - kept;
        from = p + near.size();
    }
    return at;
}

} // namespace history
