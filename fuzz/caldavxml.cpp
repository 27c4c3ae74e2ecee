// A server's 207 Multi-Status answer (CaldavXml.h): refused with a message, or read within the bounds; every href
// read resolves against the collection without harm, and goes back in a multiget body that reads as the same hrefs.
//
// Input: the answer.
#include "Fuzz.h"

#include "CaldavXml.h"

#include <QXmlStreamReader>

namespace {

// The hrefs of a request body, in their order.
QStringList bodyHrefs(const QByteArray &body)
{
    QXmlStreamReader x(body);
    QStringList hrefs;
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.namespaceUri() == caldav::davNs &&
            x.name() == QLatin1String("href"))
            hrefs << x.readElementText();
    FUZZ_CHECK(!x.hasError(), "a multiget body that is not well-formed: %s", qPrintable(x.errorString()));
    return hrefs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const QUrl collection(QStringLiteral("https://cal.example.org/dav/calendars/user/tasks/"));
    fuzz::Input in(bytes, size);
    const QByteArray answer = in.rest();
    caldav::MultiStatus ms;
    try {
        ms = caldav::ReadMultiStatus(answer);
    } catch (const caldav::XmlError &e) {
        FUZZ_CHECK(e.message().startsWith(QStringLiteral("サーバーの応答を読めません: ")), "%s", e.what());
        return 0;
    }
    FUZZ_CHECK(ms.responses.size() <= size_t(caldav::maxResponses), "%zu responses", ms.responses.size());
    FUZZ_CHECK(ms.syncToken.size() <= caldav::maxTextChars, "a sync-token over the bound");
    QStringList hrefs;
    for (const caldav::Response &r : ms.responses) {
        for (const QString &href : QStringList{r.href, r.principal} + r.homeSet) {
            FUZZ_CHECK(href.size() <= caldav::maxHrefChars, "an href over the bound");
            FUZZ_CHECK(href == href.trimmed(), "an href with the layout's white space");
            const QUrl url = caldav::Resolve(collection, href);
            if (caldav::SameServer(collection, url))
                FUZZ_CHECK(url.host() == collection.host() && url.port(443) == 443, "another server passed: %s",
                           qPrintable(url.toString()));
        }
        FUZZ_CHECK(r.calendarData.size() <= vtodo::maxBytes, "calendar-data over the bound");
        FUZZ_CHECK(r.etag.size() <= caldav::maxTextChars && r.displayName.size() <= caldav::maxTextChars,
                   "a text over the bound");
        hrefs << r.href;
    }
    const QStringList again = bodyHrefs(caldav::Multiget(hrefs));
    FUZZ_CHECK(again == hrefs, "the hrefs of the multiget read otherwise: %s", fuzz::Quote(answer).constData());
    return 0;
}
