#pragma once
// The XML the sync speaks with a calendar server: the bodies of its requests, and what it reads from the 207
// Multi-Status answers (WebDAV, CalDAV, sync-collection). QtCore only, bytes in and out; the network is elsewhere.
//
// The requests and what each asks:
//   PROPFIND (Depth 0 or 1)   DiscoveryPropfind: current-user-principal, calendar-home-set, resourcetype,
//                             displayname, supported-calendar-component-set, getctag, sync-token; the same body
//                             serves the URL the user gave, the principal and the home set's calendars
//   PROPFIND (Depth 1)        EtagPropfind: getetag and resourcetype of each member of a collection
//   REPORT calendar-query     the to-dos of a collection (a VTODO in a VCALENDAR): getetag, and calendar-data
//   REPORT calendar-multiget  getetag and calendar-data of the to-dos at the hrefs given
//   REPORT sync-collection    getetag of what changed since a sync-token (none: everything), level 1
//   MKCALENDAR                a collection of to-dos (VTODO alone) with a display name
// Elements are matched by their namespace and local name, whatever prefix a server binds: DAV:,
// urn:ietf:params:xml:ns:caldav, http://calendarserver.org/ns/ (getctag).
//
// An answer is read whole or refused with caldav::XmlError, nothing taken: XML that is not well-formed, a root
// other than DAV: multistatus, a DTD (entities are never expanded), a response without an href, a propstat or a
// response whose status does not read, more than maxResponses responses, a text longer than its bound (maxHrefChars
// for an href, maxTextChars for an ETag, a name or a token, vtodo::maxBytes for calendar-data) or an answer
// longer than maxAnswerBytes. Elements Velm does not know are passed over, and so are the values of properties
// given with a status other than 2xx (the server has none, or will not say).
//
// Kept as the server wrote it: an ETag (quoted, or weak W/"..."), since it goes back in If-Match; a token; an
// href, beside its percent-decoded path for comparing. calendar-data is the iCalendar text as UTF-8, whatever the
// answer's encoding, with its line ends as XML reads them: CR LF written as is arrives as LF, a CR written as
// &#13; stays.

#include "Vtodo.h"

#include "os/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

namespace caldav {

// A server's answer that cannot be read; the message says why.
class XmlError : public os::Error {
    using os::Error::Error;
};

inline const QString davNs = QStringLiteral("DAV:");
inline const QString caldavNs = QStringLiteral("urn:ietf:params:xml:ns:caldav");
inline const QString calendarServerNs = QStringLiteral("http://calendarserver.org/ns/");

// Far beyond any collection a person keeps; the sync asks for more than this in parts.
inline constexpr int maxResponses = 50000;
inline constexpr qsizetype maxHrefChars = 8 * 1024;
inline constexpr qsizetype maxTextChars = 8 * 1024;
// 50,000 to-dos of a kilobyte each, with room.
inline constexpr qsizetype maxAnswerBytes = 256 * 1024 * 1024;

// The request bodies, UTF-8 XML.
QByteArray DiscoveryPropfind();
QByteArray EtagPropfind();
// The to-dos of the collection; with their text (calendar-data) or their ETags alone.
QByteArray TodoQuery(bool withData);
// The to-dos at hrefs, as the server wrote them in an earlier answer.
QByteArray Multiget(const QStringList &hrefs);
// What changed since token; an empty token asks for every member.
QByteArray SyncCollection(const QString &token);
QByteArray Mkcalendar(const QString &displayName);

// The properties of one propstat, as "{namespace}name", and its status.
struct Propstat {
    int status = 0;
    QStringList properties;
    bool operator==(const Propstat &) const = default;
};

// One response of an answer; the properties hold what a propstat of status 2xx gave, and are empty otherwise.
struct Response {
    QString href; // as the server wrote it
    QString path; // the path it names, percent-decoded: the same resource however a server encodes it
    // The response's own status: 404 for a member removed (sync-collection), 507 where the server gave a part of
    // the changes; 0 where the response gives propstats.
    int status = 0;
    QList<Propstat> propstats;

    QString etag;
    QByteArray calendarData; // the iCalendar text, UTF-8
    QString principal;       // current-user-principal's href
    QStringList homeSet;     // calendar-home-set's hrefs
    bool collection = false; // resourcetype holds collection
    bool calendar = false;   // resourcetype holds calendar
    QString displayName;
    std::optional<QStringList> components; // supported-calendar-component-set's names; none where not given
    QString ctag;
    QString syncToken;

    // A calendar that says nothing of its components takes every kind.
    bool supportsTodos() const;
    bool operator==(const Response &) const = default;
};

struct MultiStatus {
    std::vector<Response> responses; // a response of several hrefs gives one each
    QString syncToken;               // the new token, at the end of a sync-collection answer
};

// Raises XmlError, its message for the user.
MultiStatus ReadMultiStatus(QByteArrayView answer);

// An href of an answer as a URL, resolved against the URL the request went to.
QUrl Resolve(const QUrl &request, const QString &href);
// Whether url is on the collection's server: the same scheme, host and port (a port left out is the scheme's
// own). The sync follows no href to another server.
bool SameServer(const QUrl &collection, const QUrl &url);

} // namespace caldav
