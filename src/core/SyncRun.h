#pragma once
// One sync run's talk with the calendar server, in three phases, over a transport that sends one HTTP request and
// gives its answer (the real client is adapted to it; the tests give a server held in memory). QtCore only.
//
//   1. Discover: from the address the user gave, the calendars of to-dos on that server. PROPFIND of the address
//      (then of /.well-known/caldav where that gives nothing usable): a calendar itself, or its
//      current-user-principal, whose calendar-home-set lists the collections (Depth 1). A redirect is followed only
//      on the same scheme, host and port (SameServer), five at most.
//   2. Pull: the listing of the collection, a delta since the state's sync-token (sync-collection) or, where there
//      is no token or the server refuses it (403, 409, a valid-sync-token error, a partial answer), every member's
//      ETag (PROPFIND Depth 1) after the collection's token; the to-dos ToFetch names, 200 a calendar-multiget;
//      then the plan (SyncPlan.h). A to-do that does not read is left alone with a line for the log; a resource
//      that holds no to-do (an event of a calendar of both) is passed over. Raises os::Error, nothing changed.
//   3. Push, once the caller has put the plan's local part into the data file (the additions numbered, the stores,
//      the new items): each step's write, in order, then its entry. A write refused because the to-do changed
//      meanwhile (412, or 404 or 409 on an update) is left for the next run, which fetches and merges it; any
//      other refusal, or the network failing, stops the run with a message, the state keeping what succeeded.
//
// Hrefs are kept in one form, the path with each segment percent-encoded as QUrl::toPercentEncoding does (the form
// in which the plan makes a new to-do's href), so that a resource is one key however a server encodes its hrefs.
// The sync-token goes into the state only when the run leaves nothing behind (no write left or stopped, every
// ETag known): otherwise the next run lists again from the old token, which names every to-do changed since.

#include "CaldavXml.h"
#include "SyncPlan.h"
#include "SyncState.h"

#include "os/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

namespace caldav {

// A run that cannot go on; the message says what the server did.
class SyncError : public os::Error {
    using os::Error::Error;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QUrl url;
    Headers headers;
    QByteArray body;
    // The value of the first header of that name (in any letter case); empty where there is none.
    QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 0;
    QByteArray reason; // the status line's text
    Headers headers;
    QByteArray body;
    QByteArray header(QByteArrayView name) const;
};

// Sends one request and gives the server's answer, whatever its status; raises os::Error where there is no answer
// (the network, the name, the certificate).
using Transport = std::function<HttpResponse(const HttpRequest &)>;

// The requests of a multiget, and the redirects followed in a row.
inline constexpr int multigetBatch = 200;
inline constexpr int maxRedirects = 5;

struct Calendar {
    QString name; // its display name, or the last segment of its path
    QUrl url;     // ending in '/'
    bool operator==(const Calendar &) const = default;
};

// The calendars of to-dos the address leads to, in the order the server lists them. Raises SyncError where the
// server leads nowhere (or elsewhere), os::Error from the transport.
std::vector<Calendar> Discover(const Transport &transport, const QUrl &address);

// The key of a resource: the path of url, each segment percent-encoded one way.
QString HrefKey(const QUrl &url);
// The message of a request the server answered with an error: the host, the method, the status and its reason.
QString Refusal(const HttpRequest &request, const HttpResponse &response);
// A PROPFIND or a REPORT with the XML body given, and its Depth.
HttpRequest DavRequest(const QByteArray &method, const QUrl &url, int depth, const QByteArray &body);
// The Multi-Status answer of request, which must be 207; raises SyncError otherwise, or where it does not read.
MultiStatus ReadAnswer(const HttpRequest &request, const HttpResponse &response);

struct Pulled {
    QUrl collection;     // ending in '/'
    State state;         // the state the plan was made from: the one given, or none where it was another collection's
    QString syncToken;   // the server's token for the next run; empty where it gave none
    QString ctag;        // the collection's CTag, where a full listing asked for it
    Listing listing;     // what the plan was made from
    QStringList fetched; // the hrefs asked for
    Plan plan;
    QStringList log; // the to-dos that did not read
};

// Phase 2. input.collection and input.fetched are the run's to fill. Raises SyncError (the server's answer),
// os::Error (the transport).
Pulled Pull(const Transport &transport, const QUrl &collection, const State &state, Input input);

struct Pushed {
    State state;   // to save, whatever happened
    int done = 0;  // the writes the server took
    int left = 0;  // the writes refused because the to-do changed meanwhile: the next run merges them
    QString error; // where the run stopped, why; empty where it went through
};

// Phase 3. numbers: the numbers the caller gave pulled.plan.additions, in their order.
Pushed Push(const Transport &transport, const Pulled &pulled, const QList<int> &numbers);

} // namespace caldav
