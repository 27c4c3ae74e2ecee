// A server's VCALENDAR read as a to-do (Vtodo.h): refused with a message, or read; what is read, written back,
// reads the same, and is written again to the same bytes; the sync's state holds what it keeps.
//
// Input: the VCALENDAR.
#include "Fuzz.h"

#include "SyncState.h"
#include "Vtodo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const QTimeZone tokyo("Asia/Tokyo");
    const QDateTime now(QDate(2026, 12, 15), QTime(1, 30), QTimeZone::utc());
    fuzz::Input in(bytes, size);
    const QByteArray ics = in.rest();
    vtodo::Todo todo;
    try {
        todo = vtodo::Read(ics, tokyo);
    } catch (const vtodo::Error &) {
        return 0;
    }
    const QByteArray written = vtodo::Write(todo, now, tokyo);
    vtodo::Todo again;
    try {
        again = vtodo::Read(written, tokyo);
    } catch (const vtodo::Error &e) {
        FUZZ_CHECK(false, "what Velm wrote is refused: %s", qPrintable(e.message()));
    }
    FUZZ_CHECK(again.fields == todo.fields, "the fields read back otherwise: %s", fuzz::Quote(written).constData());
    FUZZ_CHECK(again.uid == todo.uid && again.created == todo.created, "the UID or the date read back otherwise");
    FUZZ_CHECK(vtodo::Write(again, now, tokyo) == written, "written again, other bytes");

    caldav::State state;
    state.entries.push_back(
        caldav::Entry{todo.uid, QStringLiteral("/t.ics"), QStringLiteral("\"e\""), 1, todo.fields, todo.kept});
    QString damage;
    FUZZ_CHECK(caldav::ParseState(caldav::StateText(state), &damage) == state, "the state of the to-do: %s",
               qPrintable(damage));
    return 0;
}
