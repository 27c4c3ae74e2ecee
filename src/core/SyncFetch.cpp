// The first step of a sync's plan (SyncPlan.h): what to fetch, and the ETags a listing gives.
#include "SyncPlan.h"

#include <algorithm>

namespace caldav {

const QString *ListedEtag(const Listing &listing, const QString &href, const QString &known)
{
    if (const auto it = listing.etags.constFind(href); it != listing.etags.cend())
        return &*it;
    if (listing.delta && !listing.removed.contains(href))
        return &known;
    return nullptr;
}

QStringList ToFetch(const State &state, const Listing &listing, const QSet<int> &archived)
{
    QStringList hrefs;
    qsizetype known = 0; // the listed hrefs that the state holds
    for (const Entry &e : state.entries) {
        const QString *etag = ListedEtag(listing, e.href, e.etag);
        known += etag && etag != &e.etag;
        // An archived requirement whose done mark has not gone up: its to-do is written back with it.
        if (etag && (*etag != e.etag || (!e.agreed.done && !e.agreed.deleted && archived.contains(e.number))))
            hrefs << e.href;
    }
    if (known < listing.etags.size()) {
        // Resources the state does not know: the state's hrefs by their hashes, sorted, to look each up.
        std::vector<std::pair<size_t, qsizetype>> hashes;
        hashes.reserve(state.entries.size());
        for (qsizetype j = 0; j < qsizetype(state.entries.size()); ++j)
            hashes.emplace_back(qHash(state.entries[size_t(j)].href), j);
        std::sort(hashes.begin(), hashes.end());
        for (auto it = listing.etags.cbegin(); it != listing.etags.cend(); ++it) {
            auto at = std::lower_bound(hashes.begin(), hashes.end(), std::pair(qHash(it.key()), qsizetype(0)));
            while (at != hashes.end() && at->first == qHash(it.key()) &&
                   state.entries[size_t(at->second)].href != it.key())
                ++at;
            if (at == hashes.end() || at->first != qHash(it.key()))
                hrefs << it.key();
        }
    }
    hrefs.sort();
    hrefs.removeDuplicates();
    return hrefs;
}

} // namespace caldav
