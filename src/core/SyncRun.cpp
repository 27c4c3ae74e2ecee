// The listing, the fetch and the writes of a sync run (SyncRun.h); the discovery is in SyncDiscover.cpp.
#include "SyncRun.h"

#include <QHash>
#include <QSet>

namespace caldav {

namespace {

bool succeeded(int status) { return status >= 200 && status <= 299; }

QByteArray headerOf(const Headers &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

QUrl withSlash(QUrl url)
{
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

// What a listing names: each resource's key and ETag, the removed ones (a delta), whether the server gave a part.
struct Members {
    QHash<QString, QString> etags;
    QSet<QString> removed;
    bool partial = false;
};

// The members of the collection in an answer; the collection itself, the collections in it and what lies
// elsewhere are passed over.
Members MembersOf(const QUrl &collection, const QString &collectionKey, const MultiStatus &ms)
{
    Members m;
    for (const Response &r : ms.responses) {
        const QUrl url = Resolve(collection, r.href);
        if (r.status == 507)
            m.partial = true;
        if (!SameServer(collection, url))
            continue;
        const QString key = HrefKey(url);
        if (!key.startsWith(collectionKey) || key.size() == collectionKey.size() || r.collection)
            continue;
        if (r.status == 404)
            m.removed.insert(key);
        else if (r.status == 0 || succeeded(r.status))
            m.etags.insert(key, r.etag);
    }
    return m;
}

// A sync-token the server will not take: RFC 6578 answers 403 or 409 with DAV:valid-sync-token; some servers
// answer another 4xx with that element, or 410.
bool TokenRefused(const HttpResponse &response)
{
    return response.status == 403 || response.status == 409 || response.status == 410 ||
           (response.status >= 400 && response.status <= 499 && response.body.contains("valid-sync-token"));
}

class Puller {
public:
    Puller(const Transport &transport, const QUrl &collection) : t_(transport), collection_(withSlash(collection)) {}
    Pulled run(const State &state, Input input);

private:
    Listing list(Pulled &out);
    void fetch(const QStringList &hrefs, Input &input, const Listing &listing, QStringList &log);
    MultiStatus ask(const HttpRequest &request) { return ReadAnswer(request, t_(request)); }

    const Transport &t_;
    const QUrl collection_;
    const QString key_ = HrefKey(collection_);
};

Pulled Puller::run(const State &state, Input input)
{
    Pulled out;
    out.collection = collection_;
    out.state = state;
    const QString name = collection_.toString(QUrl::FullyEncoded);
    if (!state.collection.isEmpty() && state.collection != name)
        out.state = State{}; // another collection's: its entries say nothing of this one
    out.state.collection = name;

    out.listing = list(out);
    out.fetched = ToFetch(out.state, out.listing, input.archived);
    input.collection = key_;
    input.fetched.clear();
    fetch(out.fetched, input, out.listing, out.log);
    out.plan = MakePlan(out.state, out.listing, input);
    return out;
}

// The delta since the state's token where the server takes it; every member's ETag otherwise, the collection's
// token asked first, so that what changes during the listing is in the next delta.
Listing Puller::list(Pulled &out)
{
    if (!out.state.syncToken.isEmpty()) {
        const HttpRequest request = DavRequest("REPORT", collection_, 0, SyncCollection(out.state.syncToken));
        const HttpResponse response = t_(request);
        if (!TokenRefused(response)) {
            const MultiStatus ms = ReadAnswer(request, response);
            Members m = MembersOf(collection_, key_, ms);
            if (!m.partial && !ms.syncToken.isEmpty()) {
                out.syncToken = ms.syncToken;
                return Listing{true, std::move(m.etags), std::move(m.removed)};
            }
        }
    }
    const MultiStatus own = ask(DavRequest("PROPFIND", collection_, 0, DiscoveryPropfind()));
    for (const Response &r : own.responses)
        if (HrefKey(Resolve(collection_, r.href)) == key_) {
            out.syncToken = r.syncToken;
            out.ctag = r.ctag;
        }
    Members m = MembersOf(collection_, key_, ask(DavRequest("PROPFIND", collection_, 1, EtagPropfind())));
    return Listing{false, std::move(m.etags), {}};
}

// The to-dos at hrefs, into input.fetched with the ETag of the version fetched (the listing's where the answer
// gives none). A resource gone meanwhile is not there; one that does not read is left alone, with a log line.
void Puller::fetch(const QStringList &hrefs, Input &input, const Listing &listing, QStringList &log)
{
    const QSet<QString> asked(hrefs.cbegin(), hrefs.cend());
    for (qsizetype i = 0; i < hrefs.size(); i += multigetBatch) {
        const MultiStatus ms = ask(DavRequest("REPORT", collection_, 1, Multiget(hrefs.mid(i, multigetBatch))));
        for (const Response &r : ms.responses) {
            const QUrl url = Resolve(collection_, r.href);
            const QString key = HrefKey(url);
            if (!SameServer(collection_, url) || !asked.contains(key) || r.calendarData.isEmpty() ||
                input.fetched.contains(key))
                continue;
            // An event of a calendar that holds both is none of the sync's.
            if (!r.calendarData.toUpper().contains("BEGIN:VTODO"))
                continue;
            try {
                vtodo::Todo todo = vtodo::Read(r.calendarData, input.zone);
                input.fetched.insert(key, Fetched{r.etag.isEmpty() ? listing.etags.value(key) : r.etag, todo});
            } catch (const vtodo::Error &e) {
                log << QStringLiteral("同期: サーバーの %1 は ToDo として読めないので、そのままにします (%2)")
                           .arg(key, e.message());
            }
        }
    }
}

// The state under construction: entries by UID, replaced in place, removed at the end.
class Recorder {
public:
    explicit Recorder(State &state) : state_(state)
    {
        for (qsizetype i = 0; i < qsizetype(state.entries.size()); ++i)
            at_.insert(state.entries[size_t(i)].uid, i);
        gone_.assign(state.entries.size(), false);
    }
    void record(const QString &uid, const std::optional<Entry> &entry)
    {
        const auto it = at_.constFind(uid);
        if (it == at_.cend()) {
            if (entry) {
                at_.insert(uid, qsizetype(state_.entries.size()));
                state_.entries.push_back(*entry);
                gone_.push_back(false);
            }
        } else if (entry) {
            state_.entries[size_t(*it)] = *entry;
            gone_[size_t(*it)] = false;
        } else {
            gone_[size_t(*it)] = true;
        }
    }
    void finish()
    {
        size_t kept = 0;
        for (size_t i = 0; i < state_.entries.size(); ++i)
            if (!gone_[i])
                state_.entries[kept++] = std::move(state_.entries[i]);
        state_.entries.resize(kept);
    }

private:
    State &state_;
    QHash<QString, qsizetype> at_;
    std::vector<bool> gone_;
};

// The ETag of the resource at url as the server gives it now; empty where it gives none.
QString EtagNow(const Transport &transport, const QUrl &url)
{
    try {
        const HttpRequest request = DavRequest("PROPFIND", url, 0, EtagPropfind());
        for (const Response &r : ReadAnswer(request, transport(request)).responses)
            if (!r.etag.isEmpty())
                return r.etag;
    } catch (const os::Error &) {
        // The write stands; the next run lists and compares it.
    }
    return {};
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const { return headerOf(headers, name); }
QByteArray HttpResponse::header(QByteArrayView name) const { return headerOf(headers, name); }

QString HrefKey(const QUrl &url)
{
    const QByteArrayList segments = url.path(QUrl::FullyEncoded).toUtf8().split('/');
    QByteArray key;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            key += '/';
        key += QUrl::toPercentEncoding(QString::fromUtf8(QByteArray::fromPercentEncoding(segments[i])));
    }
    return QString::fromLatin1(key);
}

QString Refusal(const HttpRequest &request, const HttpResponse &response)
{
    QString what = QString::number(response.status);
    if (!response.reason.isEmpty())
        what += QLatin1Char(' ') + QString::fromUtf8(response.reason).left(200);
    return QStringLiteral("サーバー %1 が %2 %3 に %4 と答えました")
        .arg(request.url.host(), QString::fromLatin1(request.method), request.url.path(), what);
}

HttpRequest DavRequest(const QByteArray &method, const QUrl &url, int depth, const QByteArray &body)
{
    return HttpRequest{
        method, url, {{"Depth", QByteArray::number(depth)}, {"Content-Type", "application/xml; charset=utf-8"}}, body};
}

MultiStatus ReadAnswer(const HttpRequest &request, const HttpResponse &response)
{
    if (response.status != 207)
        throw SyncError(Refusal(request, response));
    try {
        return ReadMultiStatus(response.body);
    } catch (const XmlError &e) {
        throw SyncError(
            QStringLiteral("サーバー %1 の %2 %3 への答えが読めません: %4")
                .arg(request.url.host(), QString::fromLatin1(request.method), request.url.path(), e.message()));
    }
}

Pulled Pull(const Transport &transport, const QUrl &collection, const State &state, Input input)
{
    return Puller(transport, collection).run(state, std::move(input));
}

Pushed Push(const Transport &transport, const Pulled &pulled, const QList<int> &numbers)
{
    Pushed out;
    out.state = pulled.state;
    Recorder recorder(out.state);
    bool whole = true; // every write done and every ETag known
    const auto &additions = pulled.plan.additions;
    for (qsizetype i = 0; i < qsizetype(additions.size()) && i < numbers.size(); ++i)
        if (std::optional<Entry> e = additions[size_t(i)].record) {
            e->number = numbers[i];
            recorder.record(e->uid, e);
        }

    for (const Step &step : pulled.plan.steps) {
        if (step.write == Write::None) {
            recorder.record(step.uid, step.record);
            continue;
        }
        if (step.write != Write::Create && step.ifMatch.isEmpty()) {
            ++out.left; // no ETag to name: written blindly it could lose a change; the next run fetches it
            continue;
        }
        HttpRequest request{
            step.write == Write::Delete ? "DELETE" : "PUT", Resolve(pulled.collection, step.href), {}, step.text};
        if (step.write == Write::Create)
            request.headers << qMakePair(QByteArray("If-None-Match"), QByteArray("*"));
        else
            request.headers << qMakePair(QByteArray("If-Match"), step.ifMatch.toUtf8());
        if (step.write != Write::Delete)
            request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/calendar; charset=utf-8"));
        HttpResponse response;
        try {
            response = transport(request);
        } catch (const os::Error &e) {
            out.error = e.message();
            break;
        }
        const int status = response.status;
        if (succeeded(status) || (step.write == Write::Delete && (status == 404 || status == 410))) {
            ++out.done;
            std::optional<Entry> e = step.record;
            if (e && e->etag.isEmpty()) {
                e->etag = QString::fromUtf8(response.header("ETag"));
                if (e->etag.isEmpty())
                    e->etag = EtagNow(transport, request.url);
                whole = whole && !e->etag.isEmpty();
            }
            recorder.record(step.uid, e);
        } else if (status == 412 || (step.write == Write::Update && (status == 404 || status == 409))) {
            ++out.left;
        } else {
            out.error = Refusal(request, response);
            break;
        }
    }
    recorder.finish();
    if (whole && out.left == 0 && out.error.isEmpty()) {
        out.state.syncToken = pulled.syncToken;
        out.state.ctag = pulled.ctag;
    }
    return out;
}

} // namespace caldav
