// The XML spoken with a calendar server (CaldavXml.h): answers shaped as different servers shape them, answers
// refused whole, hrefs resolved and kept on the collection's server, and the request bodies as a server reads them.
#include "CaldavXml.h"

#include <QTest>
#include <QXmlStreamReader>

using caldav::MultiStatus;
using caldav::Response;

namespace {

// A response in one line, its properties in a fixed order and only those given, so that a table row says what an
// answer reads as.
QString line(const Response &r)
{
    // The line starts with the href as the server sent it, so a row shows its percent-encoding
    // untouched. The decoded path follows when the two differ: "/cal/u/tasks/a%20b.ics" is
    // followed by "path=/cal/u/tasks/a b.ics", while "/t/1.ics" stands alone.
    QStringList parts{r.href};
    if (r.path != r.href)
        parts << "path=" + r.path;
    // This is the status of the response itself, and zero means it had none. A member removed on
    // the server shows "status=404" here, while statuses given per group of properties go to "ps="
    // at the end of the line.
    if (r.status)
        parts << "status=" + QString::number(r.status);
    if (!r.etag.isEmpty())
        parts << "etag=" + r.etag;
    // Line breaks are written as visible \r and \n, so that a row can tell a CRLF that survived
    // the XML reader from one reduced to a bare line feed.
    if (!r.calendarData.isEmpty())
        parts << "data=" + QString::fromUtf8(r.calendarData).replace("\r", "\\r").replace("\n", "\\n");
    if (!r.principal.isEmpty())
        parts << "principal=" + r.principal;
    if (!r.homeSet.isEmpty())
        parts << "home=" + r.homeSet.join(',');
    if (r.collection)
        parts << "collection";
    // A calendar that does not take to-dos gets a word of its own, so that a wrong answer from
    // supportsTodos() fails the row even where the component list reads correctly.
    if (r.calendar)
        parts << (r.supportsTodos() ? "calendar" : "calendar-without-todos");
    if (!r.displayName.isEmpty())
        parts << "name=" + r.displayName;
    // Tests whether a component set was read at all, not whether it holds names: an empty set
    // would print "comps=", and an absent one prints nothing.
    if (r.components)
        parts << "comps=" + r.components->join(',');
    if (!r.ctag.isEmpty())
        parts << "ctag=" + r.ctag;
    if (!r.syncToken.isEmpty())
        parts << "token=" + r.syncToken;
    // The groups are shown with their status because a property answered with 404 leaves no value
    // in the fields above; its name here is the one trace that the server was asked and lacked it.
    QStringList propstats;
    for (const caldav::Propstat &p : r.propstats) {
        QStringList names;
        // Property names carry their namespace in braces, as in "{DAV:}getetag". Taking what
        // follows the first closing brace leaves "getetag", so the namespace itself is not
        // compared by these lines.
        for (const QString &name : p.properties)
            names << name.section('}', 1);
        propstats << QString::number(p.status) + ":" + names.join(',');
    }
    if (!propstats.isEmpty())
        parts << "ps=" + propstats.join(';');
    return parts.join(' ');
}

// Gives one string per response in the order read, and the token of the whole answer last, if
// there is one. A token inside a response's properties is printed as "token=" on that response's
// own line instead.
QStringList lines(const MultiStatus &ms)
{
    QStringList out;
    for (const Response &r : ms.responses)
        out << line(r);
    if (!ms.syncToken.isEmpty())
        out << "sync-token=" + ms.syncToken;
    return out;
}

// Builds an answer of the given number of identical responses, for the rows about size limits. The
// href goes into the markup as it is, so a caller must pass text that needs no escaping.
QByteArray responses(int count, const QByteArray &href = "/t/x.ics")
{
    QByteArray xml = "<d:multistatus xmlns:d=\"DAV:\">";
    for (int i = 0; i < count; ++i)
        xml += "<d:response><d:href>" + href + "</d:href><d:status>HTTP/1.1 200 OK</d:status></d:response>";
    return xml + "</d:multistatus>";
}

// Wraps the data as the calendar-data of a single member. The data is not escaped, so it must hold
// no markup characters; the callers pass long runs of one letter or one kanji.
QByteArray withData(const QByteArray &data)
{
    return "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:response><d:href>/t/a.ics"
           "</d:href><d:propstat><d:prop><c:calendar-data>" +
           data +
           "</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
           "</d:multistatus>";
}

// A request body as its elements: a prefix for each namespace (D, C, CS), a component's name in brackets, text
// after =, children in parentheses.
QString outline(const QByteArray &body)
{
    QXmlStreamReader x(body);
    QString out, text;
    // True while the last tag seen was a start tag. A start tag that follows is then a first child
    // and opens a parenthesis, and an end tag that follows closes an element without children,
    // which needs none. "<prop><getetag/></prop>" gives "prop(getetag)": the end of getetag adds
    // nothing, the end of prop adds ")".
    bool open = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement) {
            // Text is gathered until the next tag, since the reader may hand it over in several
            // pieces, and is then put behind the name written last. Whitespace alone is dropped,
            // so the indentation of a body does not matter; other text keeps its outer spaces.
            if (!text.trimmed().isEmpty())
                out += "=" + text;
            // Cleared at each tag, so that text is not carried over to the next element.
            text.clear();
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // The namespace address decides, not the prefix used in the body. An element bound to
            // another namespace, or to none, shows as "?:" and so fails the comparison.
            const QString ns = x.namespaceUri() == caldav::davNs              ? "D:"
                               : x.namespaceUri() == caldav::caldavNs         ? "C:"
                               : x.namespaceUri() == caldav::calendarServerNs ? "CS:"
                                                                              : "?:";
            // A first child gets "(", the root gets nothing before it, and a later sibling is
            // parted by a space.
            out += (open ? "(" : out.isEmpty() || out.endsWith('(') ? "" : " ") + ns + x.name().toString();
            if (x.attributes().hasAttribute("name"))
                out += "[" + x.attributes().value("name").toString() + "]";
            open = true;
            break;
        }
        case QXmlStreamReader::Characters:
            text += x.text();
            break;
        case QXmlStreamReader::EndElement:
            out += open ? "" : ")";
            open = false;
            break;
        // The XML declaration, comments and the end of the document leave no mark in the outline,
        // which is why bodies() checks the declaration separately.
        default:
            break;
        }
    }
    // The reader also reports its end on an error, so the loop stops there. Returning the error
    // text in place of the half-built outline makes the failed comparison say what was wrong with
    // the body.
    if (x.hasError())
        return "not well-formed: " + x.errorString();
    return out;
}

} // namespace

// Qt Test runs each slot that has a partner ending in _data once per row of that partner's table,
// and pairs the two by name, so both must be renamed together. atTheBounds() has no table and runs
// once.
class TestCaldavXml : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void refused_data();
    void refused();
    // The counterpart of the size rows in refused_data(): the largest input still accepted, where
    // those rows go just past the limit.
    void atTheBounds();
    void hrefs_data();
    void hrefs();
    void bodies_data();
    void bodies();
};

// The expected column holds what lines() gives: one string per response, then the answer's sync
// token if it has one. A response with several hrefs counts once for each href.
void TestCaldavXml::answers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected");

    // The getctag and component-set elements declare their namespaces on themselves, inside a
    // document whose default is DAV:. What the second group lists under 404 must appear in "ps="
    // and nowhere else, so no empty name, token or component set is shown.
    QTest::newRow("principal, DAV: the default namespace, 404 for what the URL lacks")
        << QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:">
  <response>
    <href>/dav/</href>
    <propstat>
      <prop>
        <current-user-principal><href>/dav/principals/user/</href></current-user-principal>
        <resourcetype><collection/></resourcetype>
      </prop>
      <status>HTTP/1.1 200 OK</status>
    </propstat>
    <propstat>
      <prop><displayname/><sync-token/><getctag xmlns="http://calendarserver.org/ns/"/>
        <C:supported-calendar-component-set xmlns:C="urn:ietf:params:xml:ns:caldav"/></prop>
      <status>HTTP/1.1 404 Not Found</status>
    </propstat>
  </response>
</multistatus>)")
        << QStringList{"/dav/ principal=/dav/principals/user/ collection "
                       "ps=200:current-user-principal,resourcetype;404:displayname,sync-token,getctag,"
                       "supported-calendar-component-set"};

    // The href stays the full URL while the path drops the server and is decoded, here to kanji.
    // Both home-set hrefs are kept in order. A principal answered as unauthenticated holds no
    // href, so "principal=" is missing although the property itself came with 200.
    QTest::newRow("home set as a full URL, prefixes in capitals")
        << QByteArray(R"(<D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><D:response>
<D:href>https://cal.example.org/dav/principals/%E5%88%A9%E7%94%A8%E8%80%85/</D:href><D:propstat><D:prop>
<C:calendar-home-set><D:href>/dav/calendars/a/</D:href><D:href>/dav/shared/</D:href></C:calendar-home-set>
<D:current-user-principal><D:unauthenticated/></D:current-user-principal>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)")
        << QStringList{"https://cal.example.org/dav/principals/%E5%88%A9%E7%94%A8%E8%80%85/ "
                       "path=/dav/principals/利用者/ home=/dav/calendars/a/,/dav/shared/ "
                       "ps=200:calendar-home-set,current-user-principal"};

    // Four kinds of collection: a plain one, a calendar for to-dos, one for events and journals,
    // and one whose component set came back 404. The last counts as taking to-dos, since nothing
    // says otherwise. The display name keeps its outer spaces, and the ctag keeps its quotes.
    QTest::newRow("the calendars of a home set, prefixes of a generator")
        << QByteArray(R"(<ns0:multistatus xmlns:ns0="DAV:" xmlns:ns1="urn:ietf:params:xml:ns:caldav"
 xmlns:ns2="http://calendarserver.org/ns/">
<ns0:response><ns0:href>/cal/u/</ns0:href><ns0:propstat><ns0:prop><ns0:resourcetype><ns0:collection/>
</ns0:resourcetype></ns0:prop><ns0:status>HTTP/1.1 200 OK</ns0:status></ns0:propstat></ns0:response>
<ns0:response><ns0:href>/cal/u/tasks/</ns0:href><ns0:propstat><ns0:prop>
<ns0:resourcetype><ns0:collection/><ns1:calendar/></ns0:resourcetype><ns0:displayname> 仕事 &amp; 家 </ns0:displayname>
<ns1:supported-calendar-component-set><ns1:comp name="VTODO"/></ns1:supported-calendar-component-set>
<ns2:getctag>"1700000001"</ns2:getctag><ns0:sync-token>http://example.org/ns/sync/42</ns0:sync-token>
</ns0:prop><ns0:status>HTTP/1.1 200 OK</ns0:status></ns0:propstat></ns0:response>
<ns0:response><ns0:href>/cal/u/events/</ns0:href><ns0:propstat><ns0:prop>
<ns0:resourcetype><ns0:collection/><ns1:calendar/></ns0:resourcetype>
<ns1:supported-calendar-component-set><ns1:comp name="VEVENT"/><ns1:comp name="VJOURNAL"/>
</ns1:supported-calendar-component-set></ns0:prop><ns0:status>HTTP/1.1 200 OK</ns0:status></ns0:propstat>
</ns0:response>
<ns0:response><ns0:href>/cal/u/all/</ns0:href><ns0:propstat><ns0:prop>
<ns0:resourcetype><ns0:collection/><ns1:calendar/><ns2:shared-owner/></ns0:resourcetype></ns0:prop>
<ns0:status>HTTP/1.1 200 OK</ns0:status></ns0:propstat><ns0:propstat><ns0:prop>
<ns1:supported-calendar-component-set/></ns0:prop><ns0:status>HTTP/1.1 404 Not Found</ns0:status></ns0:propstat>
</ns0:response></ns0:multistatus>)")
        << QStringList{"/cal/u/ collection ps=200:resourcetype",
                       "/cal/u/tasks/ collection calendar name= 仕事 & 家  comps=VTODO ctag=\"1700000001\" "
                       "token=http://example.org/ns/sync/42 "
                       "ps=200:resourcetype,displayname,supported-calendar-component-set,getctag,sync-token",
                       "/cal/u/events/ collection calendar-without-todos comps=VEVENT,VJOURNAL "
                       "ps=200:resourcetype,supported-calendar-component-set",
                       "/cal/u/all/ collection calendar ps=200:resourcetype;404:supported-calendar-component-set"};

    // The ETag stands on a line of its own in the answer and is read without the whitespace around
    // it. The member that is gone carries its 404 on the response, so the row shows "status=" for
    // it and no "ps=".
    QTest::newRow("sync-collection: a change, a removed member, the new token")
        << QByteArray(R"(<?xml version="1.0"?>
<d:multistatus xmlns:d="DAV:">
 <d:response><d:href>/cal/u/tasks/a%20b.ics</d:href>
  <d:propstat><d:prop><d:getetag>
    "2-a"
  </d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
 <d:response><d:href>/cal/u/tasks/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>
 <d:sync-token>http://example.org/ns/sync/43</d:sync-token>
</d:multistatus>)")
        << QStringList{"/cal/u/tasks/a%20b.ics path=/cal/u/tasks/a b.ics etag=\"2-a\" ps=200:getetag",
                       "/cal/u/tasks/gone.ics status=404", "sync-token=http://example.org/ns/sync/43"};

    // XML turns a literal CRLF into a single line feed, inside CDATA too, so the first member
    // reads back with \n alone. A carriage return written as &#13; is exempt from that and
    // survives in the second. The W/ of a weak ETag and the quotes stay part of the value.
    QTest::newRow("multiget: calendar-data in CDATA and escaped, strong and weak ETags as given")
        << QByteArray("<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                      "<response><href>/t/1.ics</href><propstat><prop><getetag>\"a1\"</getetag>"
                      "<C:calendar-data><![CDATA[BEGIN:VCALENDAR\r\nSUMMARY:a<b&c\r\nEND:VCALENDAR\r\n]]>"
                      "</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                      "<response><href>/t/2.ics</href><propstat><prop><getetag>W/\"b2\"</getetag>"
                      "<C:calendar-data>BEGIN:VCALENDAR&#13;\nSUMMARY:a&lt;b&amp;c 会議&#13;&#10;END:VCALENDAR"
                      "</C:calendar-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                      "<response><href>/t/3.ics</href><propstat><prop><getetag/><C:calendar-data/></prop>"
                      "<status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>")
        << QStringList{"/t/1.ics etag=\"a1\" data=BEGIN:VCALENDAR\\nSUMMARY:a<b&c\\nEND:VCALENDAR\\n "
                       "ps=200:getetag,calendar-data",
                       "/t/2.ics etag=W/\"b2\" data=BEGIN:VCALENDAR\\r\\nSUMMARY:a<b&c 会議\\r\\nEND:VCALENDAR "
                       "ps=200:getetag,calendar-data",
                       "/t/3.ics ps=404:getetag,calendar-data"};

    // A response may list several hrefs under one status. It is spread into one Response per href,
    // so that a caller need not know of the grouped form.
    QTest::newRow("one response for several hrefs")
        << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/t/1.ics</d:href><d:href>/t/2.ics"
                      "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response></d:multistatus>")
        << QStringList{"/t/1.ics status=404", "/t/2.ics status=404"};

    // The first response belongs to another namespace and is passed over whole. A getctag in DAV:
    // is not the calendar-server one, so it appears neither as "ctag=" nor in "ps=", and a foreign
    // calendar element does not make the member a calendar. The status line shows that HTTP/1.0
    // and a missing reason phrase are accepted.
    QTest::newRow("namespaces decide, not prefixes or names")
        << QByteArray(R"(<cal:multistatus xmlns:cal="DAV:" xmlns:d="urn:example:other">
<d:response><d:href>/not/this</d:href></d:response>
<cal:response><cal:href>/t/1.ics</cal:href><cal:propstat><cal:prop>
<d:getetag>"other"</d:getetag><cal:getctag>"dav-ctag"</cal:getctag><getetag xmlns="DAV:">"e1"</getetag>
<cal:resourcetype><d:calendar/></cal:resourcetype>
</cal:prop><cal:status>HTTP/1.0 200</cal:status><cal:responsedescription>ok</cal:responsedescription>
</cal:propstat><cal:error><cal:need-privileges/></cal:error></cal:response></cal:multistatus>)")
        << QStringList{"/t/1.ics etag=\"e1\" ps=200:getetag,resourcetype"};

    // An answer without responses is valid and reads as an empty list; it must not be taken for an
    // error.
    QTest::newRow("no response") << QByteArray("<multistatus xmlns='DAV:'><!-- none --></multistatus>")
                                 << QStringList();
}

void TestCaldavXml::answers()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    // Comparing the whole list checks the number and the order of the responses along with their
    // contents.
    QCOMPARE(lines(caldav::ReadMultiStatus(xml)), expected);
}

// The second column is a part of the message, not all of it: refused() looks for it anywhere in
// the text. A row can therefore leave out details, such as the position of the error.
void TestCaldavXml::refused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("why");

    // Uses the prefix d, so it may stand only inside a document that binds it.
    const QByteArray ok = "<d:status>HTTP/1.1 200 OK</d:status>";
    QTest::newRow("empty") << QByteArray() << "XML として正しくありません";
    // The message names the root as {namespace}name; the empty braces show that html has no
    // namespace.
    QTest::newRow("an error page") << QByteArray("<html><body>Internal Server Error</body></html>")
                                   << "multistatus ではありません ({}html)";
    QTest::newRow("plain text") << QByteArray("Internal Server Error") << "XML として正しくありません";
    // The root's end tag takes 16 characters, so cutting 20 also breaks off the last response's
    // end tag. The first response is complete, yet nothing of the answer may be used.
    QTest::newRow("cut short") << responses(2).chopped(20) << "XML として正しくありません";
    QTest::newRow("tags crossed") << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response></d:multistatus>")
                                  << "XML として正しくありません";
    QTest::newRow("a prefix never bound") << QByteArray("<d:multistatus/>") << "XML として正しくありません";
    QTest::newRow("a second root") << responses(1) + "<d:multistatus xmlns:d='DAV:'/>" << "XML として正しくありません";
    // A well-formed DAV: document is still refused when its root is not multistatus, so a server's
    // error body cannot pass for an answer without responses.
    QTest::newRow("DAV: error as the root") << QByteArray("<d:error xmlns:d='DAV:'><d:valid-sync-token/></d:error>")
                                            << "multistatus ではありません ({DAV:}error)";
    QTest::newRow("multistatus of no namespace") << QByteArray("<multistatus/>") << "multistatus ではありません";
    // Fully expanded, &b; would be four times ten, or 40 characters, far below the href limit. The
    // row is therefore refused for having a document type declaration, not for its size.
    QTest::newRow("entities that multiply")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">"
                      "]><d:multistatus xmlns:d='DAV:'><d:response><d:href>&b;</d:href>" +
                      ok + "</d:response></d:multistatus>")
        << "文書型宣言 (DTD) は受け付けません";
    // The same message without an internal subset: the declaration alone is the ground for
    // refusal, whether it defines entities or points to another file.
    QTest::newRow("an external DTD")
        << QByteArray("<!DOCTYPE multistatus SYSTEM \"file:///etc/passwd\"><multistatus xmlns='DAV:'/>")
        << "文書型宣言 (DTD) は受け付けません";
    // With no declaration in the document the entity is simply unknown, so this is reported as
    // malformed XML and not as a DTD.
    QTest::newRow("an entity never declared")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response><d:href>&x;</d:href></d:response></d:multistatus>")
        << "XML として正しくありません";
    QTest::newRow("a response without href")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response>" + ok + "</d:response></d:multistatus>")
        << "href のない response があります";
    // Without a status it is unknown whether the ETag was found or is missing, so the property
    // cannot be used and the answer is refused.
    QTest::newRow("a propstat without status")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response><d:href>/a</d:href><d:propstat><d:prop>"
                      "<d:getetag>\"1\"</d:getetag></d:prop></d:propstat></d:response></d:multistatus>")
        << "status のない propstat があります";
    QTest::newRow("a status without its protocol")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response><d:href>/a</d:href><d:status>200 OK</d:status>"
                      "</d:response></d:multistatus>")
        << "status が読めません: 200 OK";
    // Leaves "HTTP/1.1 OK": the protocol is there but the code is not. The row above has the code
    // but no protocol.
    QTest::newRow("a status of no number") << responses(1).replace("200 OK", "OK") << "status が読めません";
    QTest::newRow("more responses than the bound")
        << responses(caldav::maxResponses + 1) << "response が 50000 を超えます";
    // Makes 50001 placeholder letters and turns each into an href element, all inside one
    // response. The limit counts the responses that come out, one per href, so grouping hrefs does
    // not get past it.
    QByteArray hrefs(caldav::maxResponses + 1, 'x');
    hrefs.replace("x", "<d:href>/a</d:href>");
    QTest::newRow("more hrefs in one response than the bound")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response>" + hrefs + ok + "</d:response></d:multistatus>")
        << "response が 50000 を超えます";
    // A slash and 8192 letters make 8193 characters, one more than allowed.
    QTest::newRow("an href over the bound")
        << responses(1, "/" + QByteArray(caldav::maxHrefChars, 'a')) << "href が長すぎます (8192 文字を超えます)";
    // Short texts such as ETags have a limit of their own, apart from those for hrefs and
    // calendar-data. The message names the property with its namespace.
    QTest::newRow("an ETag over the bound")
        << QByteArray("<d:multistatus xmlns:d='DAV:'><d:response><d:href>/a</d:href><d:propstat><d:prop><d:getetag>" +
                      QByteArray(caldav::maxTextChars + 1, 'e') + "</d:getetag></d:prop>" + ok +
                      "</d:propstat></d:response></d:multistatus>")
        << "{DAV:}getetag が長すぎます";
    // One character too many. As "A" is also one byte, this would break the byte limit as well;
    // the expected message shows that the count of characters is the one reported.
    QTest::newRow("calendar-data over the bound in characters")
        << withData(QByteArray(vtodo::maxBytes + 1, 'A')) << "calendar-data が長すぎます (4194304 文字を超えます)";
    // This kanji takes three bytes in UTF-8. 4194304 / 3 + 1 is 1398102 characters, well under the
    // limit as characters, but 4194306 bytes, two over it. The row therefore reaches the byte
    // check alone.
    QByteArray japanese;
    for (int i = 0; i < vtodo::maxBytes / 3 + 1; ++i)
        japanese += "会";
    QTest::newRow("calendar-data over the bound in UTF-8 alone")
        << withData(japanese) << "calendar-data が長すぎます (4194304 バイトを超えます)";
}

void TestCaldavXml::refused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, why);
    // Reading without an exception is the failure here. Only XmlError is caught, so another kind
    // of exception counts as an unexpected one and not as a refusal.
    try {
        caldav::ReadMultiStatus(xml);
        QFAIL("read");
    } catch (const caldav::XmlError &e) {
        // Every refusal opens with the same words for the user, followed by its own reason. On a
        // mismatch the full message is printed, which shows what was refused instead.
        QVERIFY2(e.message().startsWith("サーバーの応答を読めません: "), qPrintable(e.message()));
        QVERIFY2(e.message().contains(why), qPrintable(e.message()));
    }
}

void TestCaldavXml::atTheBounds()
{
    QCOMPARE(caldav::ReadMultiStatus(responses(caldav::maxResponses)).responses.size(), size_t(caldav::maxResponses));
    // The slash counts too: with 8191 letters after it the href has exactly the 8192 characters
    // allowed. Compare the row in refused_data() that adds one letter more.
    const QByteArray href = "/" + QByteArray(caldav::maxHrefChars - 1, 'a');
    QCOMPARE(caldav::ReadMultiStatus(responses(1, href)).responses.at(0).href, QString(href));
    // The largest data must come back byte for byte, not merely be accepted.
    const QByteArray data(vtodo::maxBytes, 'A');
    QCOMPARE(caldav::ReadMultiStatus(withData(data)).responses.at(0).calendarData, data);
}

void TestCaldavXml::hrefs_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<bool>("sameServer");
    QTest::addColumn<bool>("onItsPort"); // the same, for a collection on a port of its own

    // Must stay equal to the collection URL in hrefs(), because the expected results of the
    // relative hrefs are built from it.
    const QString base = "https://cal.example.org/dav/calendars/user/tasks/";
    QTest::newRow("absolute path") << "/dav/calendars/user/tasks/a.ics" << base + "a.ics" << true << true;
    QTest::newRow("a name in the collection") << "a.ics" << base + "a.ics" << true << true;
    // The two dots leave tasks/ for the folder above and the single dot is dropped, giving
    // user/other/x.ics. An href may thus lead out of the collection and still be on its server.
    QTest::newRow("dot segments") << "../other/./x.ics" << "https://cal.example.org/dav/calendars/user/other/x.ics"
                                  << true << true;
    // %20 and %40 must survive as written. Decoding and encoding again could turn %40 into a plain
    // @, and the request would then name the member differently than the server did.
    QTest::newRow("percent-encoding kept") << "a%20b%40c.ics" << base + "a%20b%40c.ics" << true << true;
    // Scheme and host come out in lower case, as they are compared without regard to case; the
    // path keeps its own. The URL names no port, so it means 443 and is a different server from
    // the collection on 8443.
    QTest::newRow("full URL, scheme and host in capitals")
        << "HTTPS://CAL.Example.ORG/dav/x.ics" << "https://cal.example.org/dav/x.ics" << true << false;
    // A written 443 stays in the URL but equals https with no port given, so the comparison has to
    // fill in the scheme's default port.
    QTest::newRow("the scheme's port written") << "https://cal.example.org:443/x.ics"
                                               << "https://cal.example.org:443/x.ics" << true << false;
    QTest::newRow("another port") << "https://cal.example.org:8443/x.ics" << "https://cal.example.org:8443/x.ics"
                                  << false << true;
    QTest::newRow("another host") << "https://evil.example/x.ics" << "https://evil.example/x.ics" << false << false;
    // An href starting with two slashes takes just the scheme from the collection and brings its
    // own host. It must not be mistaken for an absolute path.
    QTest::newRow("another host, scheme left out")
        << "//evil.example/x.ics" << "https://evil.example/x.ics" << false << false;
    // The host has to match as a whole; a comparison of beginnings would accept this one.
    QTest::newRow("a host ending like it") << "https://cal.example.org.evil.example/x"
                                           << "https://cal.example.org.evil.example/x" << false << false;
    // The same host under plain http counts as another server: the scheme is part of the
    // comparison.
    QTest::newRow("plain http") << "http://cal.example.org/x.ics" << "http://cal.example.org/x.ics" << false << false;
    QTest::newRow("not http at all") << "mailto:user@cal.example.org" << "mailto:user@cal.example.org" << false
                                     << false;
    QTest::newRow("a file") << "file:///etc/passwd" << "file:///etc/passwd" << false << false;
}

void TestCaldavXml::hrefs()
{
    QFETCH(QString, href);
    QFETCH(QString, resolved);
    QFETCH(bool, sameServer);
    QFETCH(bool, onItsPort);
    const QUrl collection("https://cal.example.org/dav/calendars/user/tasks/");
    const QUrl url = caldav::Resolve(collection, href);
    // Compared fully encoded, since Qt's default text form decodes some percent escapes and would
    // hide a change to them.
    QCOMPARE(url.toString(QUrl::FullyEncoded), resolved);
    QCOMPARE(caldav::SameServer(collection, url), sameServer);
    // Resolves the same href against a collection on port 8443 and checks the server alone, as the
    // path differs from the expected column. A relative href takes over the port and stays on the
    // server, while a full URL without a port falls back to 443 and leaves it.
    const QUrl onPort("https://cal.example.org:8443/dav/");
    QCOMPARE(caldav::SameServer(onPort, caldav::Resolve(onPort, href)), onItsPort);
}

// The bodies are built while the table is filled, and the expected texts are in the notation of
// outline(). That notation keeps the order of elements, so reordering the properties of a request
// means changing the row too.
void TestCaldavXml::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("discovery") << caldav::DiscoveryPropfind()
                               << "D:propfind(D:prop(D:current-user-principal C:calendar-home-set D:resourcetype "
                                  "D:displayname C:supported-calendar-component-set CS:getctag D:sync-token))";
    QTest::newRow("ETags of the members") << caldav::EtagPropfind() << "D:propfind(D:prop(D:resourcetype D:getetag))";
    // The flag decides whether calendar-data is asked for beside the ETag; the filter is the same
    // in both forms, a VTODO within a VCALENDAR.
    QTest::newRow("the to-dos with their text") << caldav::TodoQuery(true)
                                                << "C:calendar-query(D:prop(D:getetag C:calendar-data) "
                                                   "C:filter(C:comp-filter[VCALENDAR](C:comp-filter[VTODO])))";
    QTest::newRow("the to-dos' ETags") << caldav::TodoQuery(false)
                                       << "C:calendar-query(D:prop(D:getetag) "
                                          "C:filter(C:comp-filter[VCALENDAR](C:comp-filter[VTODO])))";
    // Markup characters must come back as they were. The control character \x07 cannot stand in
    // XML and is left out, so bell\x07.ics is sent as bell.ics. A raw carriage return would be
    // read as a line feed, so its return here shows that it was written as a character reference.
    QTest::newRow("multiget of hrefs that need escaping")
        << caldav::Multiget({"/t/a&b<c>\".ics", "/t/会議 1.ics", QString("/t/bell\x07.ics"), "/t/a\rb.ics"})
        << "C:calendar-multiget(D:prop(D:getetag C:calendar-data) D:href=/t/a&b<c>\".ics D:href=/t/会議 1.ics "
           "D:href=/t/bell.ics D:href=/t/a\rb.ics)";
    // The first sync still sends the token element, but empty; outline() therefore shows the name
    // without "=".
    QTest::newRow("the first sync") << caldav::SyncCollection({})
                                    << "D:sync-collection(D:sync-token D:sync-level=1 D:prop(D:getetag))";
    QTest::newRow("a later sync") << caldav::SyncCollection("http://example.org/sync?a=1&b=<2>")
                                  << "D:sync-collection(D:sync-token=http://example.org/sync?a=1&b=<2> "
                                     "D:sync-level=1 D:prop(D:getetag))";
    QTest::newRow("a new collection of to-dos") << caldav::Mkcalendar("仕事 <Velm> & 家")
                                                << "C:mkcalendar(D:set(D:prop(D:displayname=仕事 <Velm> & 家 "
                                                   "C:supported-calendar-component-set(C:comp[VTODO]))))";
}

void TestCaldavXml::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The outline skips the XML declaration, so it is checked here on the raw bytes, together with
    // the encoding it names.
    QVERIFY(body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QCOMPARE(outline(body), expected);
}

// Runs the tests with a QCoreApplication and no GUI. The .moc file has to be included after it, as
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCaldavXml)
#include "tst_CaldavXml.moc"
