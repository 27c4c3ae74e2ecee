// The sync's state file (SyncState.h): damaged text reads as none with a reason, a newer format is refused, and
// a state that reads is written to a text that reads as the same state.
//
// Input: the file.
#include "Fuzz.h"

#include "SyncState.h"

#include "os/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    fuzz::Input in(bytes, size);
    const QByteArray text = in.rest();
    QString damage;
    caldav::State state;
    try {
        state = caldav::ParseState(text, &damage);
    } catch (const os::Error &) {
        FUZZ_CHECK(text.startsWith("velm-sync-state "), "refused without a newer format's first line");
        return 0;
    }
    if (!damage.isEmpty()) {
        FUZZ_CHECK(state == caldav::State(), "a damaged state gave something");
        return 0;
    }
    QString again;
    FUZZ_CHECK(caldav::ParseState(caldav::StateText(state), &again) == state && again.isEmpty(),
               "written and read again, another state: %s", qPrintable(again));
    return 0;
}
