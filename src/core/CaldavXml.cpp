/*
 * Builds the XML bodies of CalDAV requests and reads a server's multistatus answer into a
 * MultiStatus. A request function nests elements in a Body and takes the bytes from done, which
 * closes whatever is still open. ReadMultiStatus checks the size, then a Reader walks the answer
 * once, forward only: response calls propstat, which calls prop, and only values under a 2xx
 * status reach the Response. A method that reads an element is entered on its start and must stop
 * on its end, or the caller's child loop loses its level. An answer that is refused raises
 * XmlError and gives no partial result.
 */
#include "CaldavXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <iterator>

namespace caldav {

namespace {

// The text without the characters XML cannot hold (the C0 controls but tab and line ends, lone surrogates,
// U+FFFE, U+FFFF), which a writer would otherwise put in as they are.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A proper pair is copied as two units and the index passes both. A high surrogate at the
        // end of the text, or before anything but a low one, falls to the next test and is
        // dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
        } else if (!QChar::isSurrogate(c) && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0xFFFE &&
                   c != 0xFFFF) {
            out += text[i];
        }
    }
    return out;
}

// A request body under construction: the prefixes are Velm's own, a server reads the namespaces.
class Body {
public:
    // Set the flag of each further namespace the body uses: the writer would otherwise make up a
    // prefix for it where it first meets it.
    explicit Body(bool caldav, bool calendarServer = false) : w_(&out_)
    {
        w_.writeStartDocument();
        // Declared before the first element, so that the declarations land on the root and hold
        // for all below it.
        w_.writeNamespace(davNs, QStringLiteral("d"));
        if (caldav)
            w_.writeNamespace(caldavNs, QStringLiteral("c"));
        if (calendarServer)
            w_.writeNamespace(calendarServerNs, QStringLiteral("cs"));
    }
    // An element, with the name attribute of a component where one is given.
    void start(const QString &ns, const QString &name, const QString &component = {})
    {
        w_.writeStartElement(ns, name);
        // The attribute must follow at once, while the start tag is still open for it.
        if (!component.isEmpty())
            w_.writeAttribute(QStringLiteral("name"), component);
    }
    void end() { w_.writeEndElement(); }
    void empty(const QString &ns, const QString &name) { w_.writeEmptyElement(ns, name); }
    // A CR goes as a character reference: written as it is, a reader would take it for a line end.
    void text(const QString &ns, const QString &name, const QString &text)
    {
        w_.writeStartElement(ns, name);
        // xmlSafe keeps a CR, so the split still finds it: "a", CR, "b" gives two parts, written
        // as a&#13;b. An empty text gives one empty part and so an empty element.
        const QStringList parts = xmlSafe(text).split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w_.writeEntityReference(QStringLiteral("#13"));
            w_.writeCharacters(parts[i]);
        }
        w_.writeEndElement();
    }
    void comp(const QString &component)
    {
        w_.writeEmptyElement(caldavNs, QStringLiteral("comp"));
        w_.writeAttribute(QStringLiteral("name"), component);
    }
    QByteArray done()
    {
        // Closes every element still open, which is why the request functions call end only where
        // a sibling has to follow.
        w_.writeEndDocument();
        return out_;
    }

private:
    // Declared before w_, which is built on its address: it must exist first and be destroyed
    // last.
    QByteArray out_;
    QXmlStreamWriter w_;
};

} // namespace

// Asks for each property of the known table but the ETag and the calendar data. getctag lies in
// the calendar server namespace, hence the second flag.
QByteArray DiscoveryPropfind()
{
    Body b(true, true);
    b.start(davNs, QStringLiteral("propfind"));
    b.start(davNs, QStringLiteral("prop"));
    b.empty(davNs, QStringLiteral("current-user-principal"));
    b.empty(caldavNs, QStringLiteral("calendar-home-set"));
    b.empty(davNs, QStringLiteral("resourcetype"));
    b.empty(davNs, QStringLiteral("displayname"));
    b.empty(caldavNs, QStringLiteral("supported-calendar-component-set"));
    b.empty(calendarServerNs, QStringLiteral("getctag"));
    b.empty(davNs, QStringLiteral("sync-token"));
    return b.done();
}

// The resource type is asked beside the ETag so that a collection listed in the answer can be told
// from the plain resources in it.
QByteArray EtagPropfind()
{
    Body b(false);
    b.start(davNs, QStringLiteral("propfind"));
    b.start(davNs, QStringLiteral("prop"));
    b.empty(davNs, QStringLiteral("resourcetype"));
    b.empty(davNs, QStringLiteral("getetag"));
    return b.done();
}

// Selects the VTODO components inside a VCALENDAR by two nested filters. Without withData the
// answer carries the ETags alone.
QByteArray TodoQuery(bool withData)
{
    Body b(true);
    b.start(caldavNs, QStringLiteral("calendar-query"));
    b.start(davNs, QStringLiteral("prop"));
    b.empty(davNs, QStringLiteral("getetag"));
    if (withData)
        b.empty(caldavNs, QStringLiteral("calendar-data"));
    // Ends prop: the filter is its sibling under calendar-query and would otherwise be written
    // inside it.
    b.end();
    b.start(caldavNs, QStringLiteral("filter"));
    b.start(caldavNs, QStringLiteral("comp-filter"), QStringLiteral("VCALENDAR"));
    b.start(caldavNs, QStringLiteral("comp-filter"), QStringLiteral("VTODO"));
    return b.done();
}

// The standard's calendar-multiget takes one href or more, so hrefs must not be empty. Each goes
// through text, which escapes an "&" in it.
QByteArray Multiget(const QStringList &hrefs)
{
    Body b(true);
    b.start(caldavNs, QStringLiteral("calendar-multiget"));
    b.start(davNs, QStringLiteral("prop"));
    b.empty(davNs, QStringLiteral("getetag"));
    b.empty(caldavNs, QStringLiteral("calendar-data"));
    b.end();
    for (const QString &href : hrefs)
        b.text(davNs, QStringLiteral("href"), href);
    return b.done();
}

// An empty token is written as an empty element, which asks for a first, full sync. Level 1 covers
// the direct members only. The token for the next call comes back in MultiStatus::syncToken.
QByteArray SyncCollection(const QString &token)
{
    Body b(false);
    b.start(davNs, QStringLiteral("sync-collection"));
    b.text(davNs, QStringLiteral("sync-token"), token);
    b.text(davNs, QStringLiteral("sync-level"), QStringLiteral("1"));
    b.start(davNs, QStringLiteral("prop"));
    b.empty(davNs, QStringLiteral("getetag"));
    return b.done();
}

// The new collection is limited to VTODO by its component set. The nesting is mkcalendar, set,
// prop, and done closes all of it.
QByteArray Mkcalendar(const QString &displayName)
{
    Body b(true);
    b.start(caldavNs, QStringLiteral("mkcalendar"));
    b.start(davNs, QStringLiteral("set"));
    b.start(davNs, QStringLiteral("prop"));
    b.text(davNs, QStringLiteral("displayname"), displayName);
    b.start(caldavNs, QStringLiteral("supported-calendar-component-set"));
    b.comp(QStringLiteral("VTODO"));
    return b.done();
}

namespace {

// Every refusal of an answer ends here, so callers meet one exception type. As it does not return,
// switch cases can end with it and need no break.
[[noreturn]] void refuse(const QString &why) { throw XmlError(QStringLiteral("サーバーの応答を読めません: ") + why); }

// The properties Velm asks for, each a bit of what a propstat gave.
enum Property : unsigned {
    // Powers of two, so that one unsigned holds several: an ETag with calendar data is 1 | 2 = 3.
    Etag = 1,
    CalendarData = 2,
    Principal = 4,
    HomeSet = 8,
    ResourceType = 16,
    DisplayName = 32,
    Components = 64,
    Ctag = 128,
    SyncToken = 256,
};

// ns is a reference, so only strings that live as long as the table may be named in it.
struct Known {
    const QString &ns;
    const char *name;
    Property property;
};

// A new row also needs its bit, a case in prop that reads the element to its end, and its
// hand-over in propstat. Without the case the element would stay unread and the walk would take
// its end for that of prop.
const Known known[] = {
    {davNs, "getetag", Etag},
    {caldavNs, "calendar-data", CalendarData},
    {davNs, "current-user-principal", Principal},
    {caldavNs, "calendar-home-set", HomeSet},
    {davNs, "resourcetype", ResourceType},
    {davNs, "displayname", DisplayName},
    {caldavNs, "supported-calendar-component-set", Components},
    {calendarServerNs, "getctag", Ctag},
    {davNs, "sync-token", SyncToken},
};

// One walk of an answer; every step either reads what it expects or refuses.
class Reader {
public:
    // fromRawData copies nothing: the bytes of answer must stay in place until the Reader is done.
    explicit Reader(QByteArrayView answer) : x_(QByteArray::fromRawData(answer.data(), answer.size())) {}

    MultiStatus read()
    {
        // The prolog: a DTD is refused before anything it declares is used.
        for (;;) {
            const auto token = x_.readNext();
            if (token == QXmlStreamReader::DTD)
                refuse(QStringLiteral("文書型宣言 (DTD) は受け付けません"));
            if (token == QXmlStreamReader::Invalid || x_.atEnd())
                malformed();
            if (token == QXmlStreamReader::StartElement)
                break;
        }
        if (!is(davNs, "multistatus"))
            refuse(QStringLiteral("multistatus ではありません ({%1}%2)")
                       .arg(x_.namespaceUri().toString(), x_.name().toString().left(60)));
        // A sync-token at this level belongs to the whole answer; one inside a prop goes to its
        // Response instead.
        while (child()) {
            if (is(davNs, "response"))
                response();
            else if (is(davNs, "sync-token"))
                ms_.syncToken = token(maxTextChars, QStringLiteral("sync-token"));
            else
                skip();
        }
        // After the root: comments alone, or the XML is not well-formed.
        while (!x_.atEnd())
            if (x_.readNext() == QXmlStreamReader::Invalid)
                malformed();
        // The result is moved out, so read serves once per Reader.
        return std::move(ms_);
    }

private:
    QXmlStreamReader x_;
    MultiStatus ms_;

    [[noreturn]] void malformed()
    {
        refuse(QStringLiteral("XML として正しくありません (%1 行目: %2)").arg(x_.lineNumber()).arg(x_.errorString()));
    }

    bool is(const QString &ns, const char *name) const
    {
        // Compares the namespace itself, not the prefix, so a server may use any prefix or none.
        return x_.namespaceUri() == ns && x_.name() == QLatin1String(name);
    }

    // The next child element of the current one: false at the current one's end. Text between elements is
    // passed over.
    bool child()
    {
        // After true the caller must read the element to its end before calling again; otherwise
        // the next call would step into that element and take its end for the parent's.
        for (;;) {
            switch (x_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                malformed();
            case QXmlStreamReader::EntityReference:
                refuse(QStringLiteral("実体参照 &%1; は展開しません").arg(x_.name().toString().left(60)));
            default:
                break;
            }
        }
    }

    // Past the end of the current element, whatever it holds.
    void skip()
    {
        x_.skipCurrentElement();
        // On an error the skip merely stops, so the state has to be asked for here.
        if (x_.hasError())
            malformed();
    }

    // The text of the current element (its child elements passed over), refused beyond bound characters.
    QString text(qsizetype bound, const QString &what)
    {
        QString t;
        for (;;) {
            switch (x_.readNext()) {
            case QXmlStreamReader::Characters:
                // One text may arrive in several pieces, around a comment or CDATA for instance.
                // The bound is checked after each, so an oversized text is refused before the rest
                // is gathered; exactly bound characters still pass.
                t += x_.text();
                if (t.size() > bound)
                    refuse(QStringLiteral("%1 が長すぎます (%2 文字を超えます)").arg(what).arg(bound));
                break;
            case QXmlStreamReader::StartElement:
                skip();
                break;
            case QXmlStreamReader::EndElement:
                return t;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                malformed();
            case QXmlStreamReader::EntityReference:
                refuse(QStringLiteral("実体参照 &%1; は展開しません").arg(x_.name().toString().left(60)));
            default:
                break;
            }
        }
    }

    // An href, an ETag, a token: no white space of their own, so what surrounds them is the layout's.
    QString token(qsizetype bound, const QString &what) { return text(bound, what).trimmed(); }

    // "HTTP/1.1 404 Not Found" as 404.
    int status()
    {
        const QString line = token(maxTextChars, QStringLiteral("status"));
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        // The second word must be a number of three characters, so "HTTP/1.1 20" leaves ok false
        // and "HTTP/1.1 099" gives 99, refused as below 100.
        const int code = parts.size() >= 2 && parts[1].size() == 3 ? parts[1].toInt(&ok) : 0;
        // ok comes first: it is true only with two parts or more, so parts[0] exists when it is
        // reached.
        if (!ok || code < 100 || !parts[0].startsWith(QLatin1String("HTTP/")))
            refuse(QStringLiteral("status が読めません: %1").arg(line.left(60)));
        return code;
    }

    void response()
    {
        Response r;
        QStringList hrefs;
        while (child()) {
            if (is(davNs, "href")) {
                // Counts the finished entries and the hrefs of this response together, as each
                // href becomes an entry of its own.
                if (ms_.responses.size() + hrefs.size() >= maxResponses)
                    refuse(QStringLiteral("response が %1 を超えます").arg(maxResponses));
                hrefs << token(maxHrefChars, QStringLiteral("href"));
            } else if (is(davNs, "status")) {
                r.status = status();
            } else if (is(davNs, "propstat")) {
                propstat(r);
            } else {
                skip();
            }
        }
        if (hrefs.isEmpty())
            refuse(QStringLiteral("href のない response があります"));
        // A response may name several hrefs that share its status and propstats, so each gets a
        // full copy. This waits for the end of the element, so the order of its children does not
        // matter. The href keeps the server's spelling, while path is decoded: "/cal/a%20b.ics"
        // gives "/cal/a b.ics".
        for (const QString &href : hrefs) {
            r.href = href;
            r.path = QUrl(href).path(QUrl::FullyDecoded);
            ms_.responses.push_back(r);
        }
    }

    void propstat(Response &r)
    {
        // The status may follow the prop, so values are gathered here and reach r only once the
        // status is known.
        Response found;
        unsigned given = 0;
        Propstat p;
        bool hasStatus = false;
        while (child()) {
            if (is(davNs, "prop")) {
                prop(found, given, p.properties);
            } else if (is(davNs, "status")) {
                p.status = status();
                hasStatus = true;
            } else {
                skip();
            }
        }
        if (!hasStatus)
            refuse(QStringLiteral("status のない propstat があります"));
        // Kept whatever the status, so that a caller can see which properties came back with a
        // 404, say.
        r.propstats << p;
        if (p.status < 200 || p.status > 299)
            return;
        // The bit decides, not the value: a 2xx propstat without an ETag leaves the one an earlier
        // propstat gave, while a property sent empty does replace it.
        if (given & Etag)
            r.etag = found.etag;
        if (given & CalendarData)
            r.calendarData = found.calendarData;
        if (given & Principal)
            r.principal = found.principal;
        if (given & HomeSet)
            r.homeSet = found.homeSet;
        // Both flags come from the one resourcetype element and are handed over together.
        if (given & ResourceType) {
            r.collection = found.collection;
            r.calendar = found.calendar;
        }
        if (given & DisplayName)
            r.displayName = found.displayName;
        if (given & Components)
            r.components = found.components;
        if (given & Ctag)
            r.ctag = found.ctag;
        if (given & SyncToken)
            r.syncToken = found.syncToken;
    }

    // The properties of a prop into found; those Velm did not ask for are passed over, and not named.
    void prop(Response &found, unsigned &given, QStringList &names)
    {
        while (child()) {
            const Known *k =
                std::find_if(std::begin(known), std::end(known), [this](const Known &k) { return is(k.ns, k.name); });
            if (k == std::end(known)) {
                skip();
                continue;
            }
            // Named as {namespace}name, once per propstat even when the property is repeated.
            const QString name = QLatin1Char('{') + k->ns + QLatin1Char('}') + QLatin1String(k->name);
            if (!names.contains(name))
                names << name;
            given |= k->property;
            switch (k->property) {
            case Etag:
                found.etag = token(maxTextChars, name);
                break;
            case CalendarData:
                // Not trimmed, as white space belongs to the data. The first bound counts UTF-16
                // units and stops the reading early; the second counts UTF-8 bytes, since a
                // Japanese character is one unit but three bytes.
                found.calendarData = text(vtodo::maxBytes, name).toUtf8();
                if (found.calendarData.size() > vtodo::maxBytes)
                    refuse(QStringLiteral("%1 が長すぎます (%2 バイトを超えます)").arg(name).arg(vtodo::maxBytes));
                break;
            case Principal:
                // A repeated property starts afresh here and in the cases below, so the last one
                // counts. Without an href the principal stays empty.
                found.principal.clear();
                while (child())
                    if (is(davNs, "href"))
                        found.principal = token(maxHrefChars, QStringLiteral("href"));
                    else
                        skip();
                break;
            case HomeSet:
                found.homeSet.clear();
                while (child())
                    if (is(davNs, "href"))
                        found.homeSet << token(maxHrefChars, QStringLiteral("href"));
                    else
                        skip();
                break;
            case ResourceType:
                found.collection = found.calendar = false;
                while (child()) {
                    // A calendar collection lists both types as separate children, so each pass
                    // keeps what an earlier one found.
                    found.collection = found.collection || is(davNs, "collection");
                    found.calendar = found.calendar || is(caldavNs, "calendar");
                    skip();
                }
                break;
            case DisplayName:
                found.displayName = text(maxTextChars, name);
                break;
            case Components:
                // Engages the optional with an empty list: a property sent without any comp
                // differs from one not sent, which supportsTodos reads as no limit.
                found.components = QStringList();
                while (child()) {
                    if (is(caldavNs, "comp")) {
                        // Read before skip, which moves past the start tag and its attributes.
                        const QString comp = x_.attributes().value(QLatin1String("name")).toString();
                        if (comp.size() > maxTextChars)
                            refuse(QStringLiteral("comp の name が長すぎます"));
                        *found.components << comp;
                    }
                    skip();
                }
                break;
            case Ctag:
                found.ctag = token(maxTextChars, name);
                break;
            case SyncToken:
                found.syncToken = token(maxTextChars, name);
                break;
            }
        }
    }
};

} // namespace

MultiStatus ReadMultiStatus(QByteArrayView answer)
{
    // Checked before any parsing; an answer of exactly maxAnswerBytes is still read.
    if (answer.size() > maxAnswerBytes)
        refuse(QStringLiteral("%1 バイトを超えます").arg(maxAnswerBytes));
    return Reader(answer).read();
}

bool Response::supportsTodos() const
{
    // A server that does not send the component set sets no limit by the CalDAV standard, so its
    // absence counts as yes.
    return !components || components->contains(QStringLiteral("VTODO"), Qt::CaseInsensitive);
}

// Relative to the request: from /dav/cal/ the href "a.ics" gives /dav/cal/a.ics, but from /dav/cal
// it gives /dav/a.ics. An absolute href keeps its own host, which SameServer can then compare.
QUrl Resolve(const QUrl &request, const QString &href) { return request.resolved(QUrl(href)); }

bool SameServer(const QUrl &collection, const QUrl &url)
{
    const auto port = [](const QUrl &u) {
        // A port left out counts as the scheme's default, so https with 443 written out equals
        // https without a port. Other schemes give -1.
        return u.port(u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1);
    };
    // The scheme must match too, so http and https on one host are different servers. A url still
    // relative has no host and is refused.
    return collection.isValid() && url.isValid() && !url.host().isEmpty() && url.scheme() == collection.scheme() &&
           url.host() == collection.host() && port(url) == port(collection);
}

} // namespace caldav
