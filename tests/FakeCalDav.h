/*
 * Answers a sync run's HTTP requests from maps and lists in the object itself, with no network.
 * The run sends each request through the function transport() returns, and answer() records it,
 * lets the test's hook take it, checks host and redirects, then dispatches on the method. Writes
 * from the client and changes made by the test both go through put() and remove(), which append to
 * the one journal that the sync tokens count. A change is therefore seen by the next sync whoever
 * made it.
 */
#pragma once
// A calendar server held in memory, as much of one as a sync run asks of it: the discovery's PROPFINDs (an address
// that knows nothing, /.well-known/caldav redirected, a principal, a home set of a calendar of to-dos and one of
// events), the collection's ETags (Depth 1), sync-collection over a journal of changes, calendar-multiget, PUT and
// DELETE with If-Match and If-None-Match (412 on a mismatch). A test changes a to-do "elsewhere" with put(), refuses
// the tokens given so far, adds redirects, and answers a request its own way with intercept.

#include "SyncRun.h"

#include <QXmlStreamReader>
#include <functional>
#include <map>
#include <optional>

namespace fakecaldav {

using caldav::HttpRequest;
using caldav::HttpResponse;

// The host is spelled out again in answer(), which gives 404 for any other, so the two must change
// together.
inline const QString server = QStringLiteral("https://dav.example.org");
inline const QString tasks = QStringLiteral("/dav/calendars/user/tasks/");

// The ETag is kept with its double quotes, since write() compares it with the If-Match header as a
// whole.
struct Resource {
    QString etag;
    QByteArray text;
};

struct FakeCalDav {
    std::map<QString, Resource> todos; // by HrefKey, in the collection of to-dos
    // Append-only: shortening or reordering it would change what the tokens already handed out
    // stand for.
    QStringList journal;               // the keys written or removed, in order: token n has seen the first n
    int epoch = 0;                     // a token of another epoch is refused
    // Counts up on every put, so storing the same text again still gives a new ETag.
    int etags = 0;
    QHash<QString, QString> redirects{{QStringLiteral("/.well-known/caldav"), QStringLiteral("/dav/")}};
    bool omitEtag = false; // a write's answer without its ETag
    int padding = 0;       // resources listed beyond the to-dos, with nothing behind them
    // An empty optional lets the request go on to the normal answer, so a hook can also just
    // change the to-dos in the middle of a run.
    std::function<std::optional<HttpResponse>(const HttpRequest &)> intercept;
    QList<HttpRequest> requests;

    // The function holds a pointer to this object, which must outlive it; a copy of the object
    // would not be the one that answers.
    caldav::Transport transport()
    {
        return [this](const HttpRequest &r) { return answer(r); };
    }
    QString put(const QString &key, const QByteArray &text)
    {
        const QString etag = QStringLiteral("\"e%1\"").arg(++etags);
        todos[key] = Resource{etag, text};
        journal << key;
        return etag;
    }
    // The key is journalled even when no to-do has it; a sync then lists it as gone.
    void remove(const QString &key)
    {
        todos.erase(key);
        journal << key;
    }
    // With epoch 0 and three journal entries the token is the server's address followed by
    // /sync/0-3.
    QString token() const { return server + QStringLiteral("/sync/%1-%2").arg(epoch).arg(journal.size()); }
    // The to-dos and the journal stay; only the prefix that sync() expects changes, so a client
    // has to start again from a full listing.
    void refuseTokens() { ++epoch; }
    // The methods asked since the last look, "REPORT sync-collection" and the like for the reports.
    QStringList asked()
    {
        QStringList out;
        for (const HttpRequest &r : std::as_const(requests)) {
            QString m = QString::fromLatin1(r.method);
            if (m == QLatin1String("REPORT"))
                m += r.body.contains("sync-collection") ? " sync-collection" : " multiget";
            if (m == QLatin1String("PROPFIND"))
                m += QLatin1Char(' ') + QString::fromLatin1(r.header("Depth"));
            out << m;
        }
        // Emptied so that the next call tells only what was asked after this one.
        requests.clear();
        return out;
    }

    HttpResponse answer(const HttpRequest &r)
    {
        // Recorded before the hook runs, so asked() also shows the requests that the hook
        // answered.
        requests << r;
        if (intercept)
            if (auto given = intercept(r))
                return *given;
        if (r.url.host() != QLatin1String("dav.example.org"))
            return {404, "Not Found", {}, {}};
        const QString key = caldav::HrefKey(r.url);
        // Looked up by the plain path, not the key, and before the method is considered: a
        // redirected path gives 301 to a PUT as well.
        if (const auto to = redirects.constFind(r.url.path()); to != redirects.cend())
            return {301, "Moved Permanently", {{"Location", to->toUtf8()}}, {}};
        if (r.method == "PROPFIND")
            return propfind(key, r.header("Depth") == "1");
        if (r.method == "REPORT" && key == tasks)
            return r.body.contains("sync-collection") ? sync(texts(r.body, u"sync-token").value(0)) : multiget(r);
        if (r.method == "PUT" || r.method == "DELETE")
            return write(r, key);
        return {405, "Method Not Allowed", {}, {}};
    }

private:
    // Declares the prefixes d, c and cs that the fragments built below use without declaring them.
    static QByteArray multistatus(const QByteArray &responses, const QString &token = {})
    {
        QByteArray out = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                         "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\">" +
                         responses;
        if (!token.isEmpty())
            out += "<d:sync-token>" + token.toUtf8() + "</d:sync-token>";
        return out + "</d:multistatus>";
    }
    static HttpResponse ok(const QByteArray &responses, const QString &token = {})
    {
        return {207, "Multi-Status", {}, multistatus(responses, token)};
    }
    // The href as this server writes it: '@' not encoded, unlike the keys.
    static QByteArray href(const QString &key) { return QString(key).replace("%40", "@").toUtf8(); }
    static QByteArray response(const QString &key, const QByteArray &props)
    {
        return "<d:response><d:href>" + href(key) + "</d:href><d:propstat><d:prop>" + props +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }
    static QByteArray gone(const QString &key)
    {
        return "<d:response><d:href>" + href(key) + "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
    }
    // Escaping turns the ETag's quotes into entities, which the reader's XML parser turns back.
    static QByteArray etag(const Resource &r)
    {
        return "<d:getetag>" + r.etag.toHtmlEscaped().toUtf8() + "</d:getetag>";
    }
    static QByteArray calendar(const QString &name, const char *component)
    {
        return "<d:resourcetype><d:collection/><c:calendar/></d:resourcetype><d:displayname>" + name.toUtf8() +
               "</d:displayname><c:supported-calendar-component-set><c:comp name=\"" + component +
               "\"/></c:supported-calendar-component-set>";
    }
    // Compares local names, so the client may use whatever namespace prefixes it likes.
    static QStringList texts(const QByteArray &xml, QStringView name)
    {
        QStringList out;
        QXmlStreamReader x(xml);
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == name)
                out << x.readElementText();
        return out;
    }

    // The properties asked for in the body are not looked at: each address has a fixed answer, and
    // Depth 1 adds its children.
    HttpResponse propfind(const QString &key, bool depth1)
    {
        const QByteArray collection = "<d:resourcetype><d:collection/></d:resourcetype>";
        if (key == "/dav/")
            return ok(response(key, collection + "<d:current-user-principal><d:href>/dav/principals/user/</d:href>"
                                                 "</d:current-user-principal>"));
        if (key == "/dav/principals/user/")
            return ok(
                response(key, "<c:calendar-home-set><d:href>/dav/calendars/user/</d:href></c:calendar-home-set>"));
        if (key == "/dav/calendars/user/")
            return ok(response(key, collection) +
                      (depth1 ? response(tasks, calendar("仕事", "VTODO")) +
                                    response("/dav/calendars/user/events/", calendar("予定", "VEVENT"))
                              : QByteArray()));
        if (key == tasks) {
            QByteArray out =
                response(key, calendar("仕事", "VTODO") + "<d:sync-token>" + token().toUtf8() +
                                  "</d:sync-token><cs:getctag>" + QByteArray::number(journal.size()) + "</cs:getctag>");
            if (depth1) {
                for (const auto &[k, r] : todos)
                    out += response(k, etag(r));
                for (int i = 0; i < padding; ++i)
                    out += response(tasks + QString("pad-%1.ics").arg(i), "<d:getetag>\"p\"</d:getetag>");
            }
            return ok(out);
        }
        if (const auto it = todos.find(key); it != todos.end())
            return ok(response(key, etag(it->second)));
        return {404, "Not Found", {}, {}};
    }

    HttpResponse sync(const QString &given)
    {
        const QString prefix = server + QStringLiteral("/sync/%1-").arg(epoch);
        // Stays false for a token of another epoch, an empty one or one without a number, and each
        // of these gets the 403. A token equal to the journal's length is valid and lists nothing.
        bool number = false;
        const int seen = given.startsWith(prefix) ? given.mid(prefix.size()).toInt(&number) : 0;
        if (!number || seen > journal.size())
            return {403, "Forbidden", {}, multistatus("<d:error><d:valid-sync-token/></d:error>")};
        QByteArray out;
        QSet<QString> listed;
        // Each key is listed once, in its present state. With the journal a, b, a and a token that
        // has seen 1, b and a are listed; if a has been removed since, it is listed as gone.
        for (qsizetype i = seen; i < journal.size(); ++i) {
            if (listed.contains(journal[i]))
                continue;
            listed.insert(journal[i]);
            const auto it = todos.find(journal[i]);
            out += it == todos.end() ? gone(journal[i]) : response(journal[i], etag(it->second));
        }
        return ok(out, token());
    }

    HttpResponse multiget(const HttpRequest &r)
    {
        QByteArray out;
        for (const QString &h : texts(r.body, u"href")) {
            // The hrefs were sent out with a plain '@', so each is made a key again before the
            // lookup.
            const QString key = caldav::HrefKey(caldav::Resolve(r.url, h));
            const auto it = todos.find(key);
            out += it == todos.end() ? gone(key)
                                     : response(key, etag(it->second) + "<c:calendar-data>" +
                                                         QString::fromUtf8(it->second.text).toHtmlEscaped().toUtf8() +
                                                         "</c:calendar-data>");
        }
        return ok(out);
    }

    HttpResponse write(const HttpRequest &r, const QString &key)
    {
        const auto it = todos.find(key);
        const QByteArray match = r.header("If-Match");
        // If "e1" was replaced by "e2" elsewhere, a PUT with If-Match "e1" gets 412 and changes
        // nothing. If-Match on a to-do that is gone fails too; without either header the write is
        // unconditional.
        if ((r.header("If-None-Match") == "*" && it != todos.end()) ||
            (!match.isEmpty() && (it == todos.end() || it->second.etag.toUtf8() != match)))
            return {412, "Precondition Failed", {}, {}};
        if (r.method == "DELETE") {
            if (it == todos.end())
                return {404, "Not Found", {}, {}};
            remove(key);
            return {204, "No Content", {}, {}};
        }
        const bool created = it == todos.end();
        const QString etag = put(key, r.body);
        HttpResponse answer{created ? 201 : 204, created ? "Created" : "No Content", {}, {}};
        // The new ETag is stored either way; when left out here, the client can learn it only by
        // asking again.
        if (!omitEtag)
            answer.headers << qMakePair(QByteArray("ETag"), etag.toUtf8());
        return answer;
    }
};

} // namespace fakecaldav
