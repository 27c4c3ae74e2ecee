// The discovery of a sync run (SyncRun.h): from an address to the calendars of to-dos on its server.
#include "SyncRun.h"

namespace caldav {

namespace {

// A PROPFIND of url that follows the server's redirects, on the address's own server alone; gives the URL that
// answered and the answer, whatever its status.
std::pair<QUrl, HttpResponse> Propfind(const Transport &transport, const QUrl &origin, QUrl url, int depth)
{
    // Each pass asks one URL. Both checks below come before the next pass, so a refused target is
    // not requested.
    for (int redirects = 0;; ++redirects) {
        HttpResponse response = transport(DavRequest("PROPFIND", url, depth, DiscoveryPropfind()));
        const QByteArray location = response.header("Location");
        // A 304 lies in the 3xx range but is no redirect, and a 3xx without a Location gives
        // nothing to follow: both go back to the caller as they are.
        if (response.status < 300 || response.status > 399 || response.status == 304 || location.isEmpty())
            return {url, std::move(response)};
        // The target is resolved against the URL that just answered, since a Location may be
        // relative, but compared with origin, so a chain of redirects cannot drift to another
        // server step by step.
        const QUrl next = Resolve(url, QString::fromUtf8(location));
        if (!SameServer(origin, next))
            throw SyncError(QStringLiteral("サーバー %1 が別のサーバー %2 へ転送しようとしました。同じサーバーの中の"
                                           "転送だけをたどります")
                                .arg(origin.host(), next.host().isEmpty() ? next.toString().left(200) : next.host()));
        // With a limit of 2, the passes 0, 1 and 2 send three requests and follow two redirects; a
        // third redirect throws here.
        if (redirects == maxRedirects)
            throw SyncError(
                QStringLiteral("サーバー %1 の転送が %2 回を超えました").arg(origin.host()).arg(maxRedirects));
        url = next;
    }
}

// The one answer of a Depth 0 PROPFIND.
Response Itself(const QUrl &url, const HttpResponse &response)
{
    const MultiStatus ms = ReadAnswer(DavRequest("PROPFIND", url, 0, {}), response);
    if (ms.responses.empty())
        throw SyncError(QStringLiteral("サーバー %1 の %2 が何も答えません").arg(url.host(), url.path()));
    return ms.responses.front();
}

// The name falls back from the trimmed display name to the last path segment that is not empty,
// then to the host: /dav/tasks/ without a display name gives "tasks".
Calendar CalendarOf(const QUrl &url, const Response &r)
{
    QString name = r.displayName.trimmed();
    if (name.isEmpty()) {
        const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        name = segments.isEmpty() ? url.host() : segments.last();
    }
    // A relative reference resolves inside a collection only when its path ends with a slash. The
    // slash also makes /dav/tasks and /dav/tasks/ equal when Discover looks for duplicates.
    QUrl slashed = url;
    if (!slashed.path().endsWith(QLatin1Char('/')))
        slashed.setPath(slashed.path() + QLatin1Char('/'));
    return Calendar{name, slashed};
}

// For URLs taken out of an answer, before they are requested: Propfind checks redirect targets,
// not the URL it starts from.
void MustBeHere(const QUrl &origin, const QUrl &url)
{
    if (!SameServer(origin, url))
        throw SyncError(QStringLiteral("サーバー %1 が別のサーバー %2 を指しています。同じサーバーの中だけをたどります")
                            .arg(origin.host(), url.host()));
}

} // namespace

std::vector<Calendar> Discover(const Transport &transport, const QUrl &address)
{
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw SyncError(QStringLiteral("サーバーのアドレスが読めません: %1").arg(address.toString().left(200)));
    QList<QUrl> starts{address};
    const QUrl wellKnown = address.resolved(QUrl(QStringLiteral("/.well-known/caldav")));
    if (wellKnown.path() != address.path())
        starts << wellKnown;

    // Why the latest start led nowhere; a later start overwrites it, and the final error quotes
    // it.
    QString why;
    for (const QUrl &start : starts) {
        const auto [url, response] = Propfind(transport, address, start, 0);
        // Refused credentials end the discovery at once, while another failing status only moves
        // on to the next start.
        if (response.status == 401)
            throw SyncError(Refusal(DavRequest("PROPFIND", url, 0, {}), response));
        if (response.status != 207) {
            why = Refusal(DavRequest("PROPFIND", url, 0, {}), response);
            continue;
        }
        const Response self = Itself(url, response);
        if (self.calendar) {
            if (!self.supportsTodos())
                throw SyncError(QStringLiteral("%1 は ToDo を持たないカレンダーです").arg(url.toString()));
            return {CalendarOf(url, self)};
        }
        // The home set, given here or by the principal.
        QStringList homes = self.homeSet;
        // Hrefs are resolved against the URL whose answer held them, so base moves to the
        // principal's URL when the home set comes from there.
        QUrl base = url;
        if (homes.isEmpty() && !self.principal.isEmpty()) {
            const QUrl principal = Resolve(url, self.principal);
            MustBeHere(address, principal);
            const auto [at, answer] = Propfind(transport, address, principal, 0);
            homes = Itself(at, answer).homeSet;
            base = at;
        }
        if (homes.isEmpty()) {
            why = QStringLiteral("%1 はカレンダーの場所を答えません").arg(url.toString());
            continue;
        }
        std::vector<Calendar> found;
        for (const QString &href : homes) {
            const QUrl home = Resolve(base, href);
            MustBeHere(address, home);
            // Depth 1 lists the home's direct members along with the home itself; the filter below
            // drops what is no calendar of to-dos.
            const auto [at, answer] = Propfind(transport, address, home, 1);
            for (const Response &r : ReadAnswer(DavRequest("PROPFIND", at, 1, {}), answer).responses) {
                const QUrl member = Resolve(at, r.href);
                // A member on another server is passed over, where a home or principal there stops
                // the run.
                if (!r.calendar || !r.supportsTodos() || !SameServer(address, member))
                    continue;
                const Calendar c = CalendarOf(member, r);
                if (std::none_of(found.cbegin(), found.cend(), [&](const Calendar &f) { return f.url == c.url; }))
                    found.push_back(c);
            }
        }
        // The first start that names a home ends the search, even when no calendar was found in
        // it: the caller then gets an empty list, not an error.
        return found;
    }
    throw SyncError(QStringLiteral("サーバー %1 にカレンダーが見つかりません (%2)").arg(address.host(), why));
}

} // namespace caldav
