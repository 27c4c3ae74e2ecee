#pragma once
// What a sync does, decided from what both sides hold: the requirements of the data file, the state of the last
// sync (SyncState.h) and the server's listing and to-dos. No network and no file: the engine lists and fetches,
// hands in what it found, and carries the plan out. QtCore only.
//
// Two steps, so that only what changed is fetched:
//   1. ToFetch: the hrefs whose ETag differs from the state's or that the state does not know, from a full
//      listing (every resource and its ETag) or from a delta since the state's sync-token (the changed ones and
//      the removed ones); and the to-dos of archived requirements whose done mark has not gone up yet.
//   2. MakePlan: per to-do one Step (the data file first, then the server, then the state), and the new
//      requirements to add (Addition).
// A write refused by the server (412: the to-do changed meanwhile, or a new one's href is taken) is no harm: the
// engine lists and fetches again and plans again from the same state; the newer version is then merged, never
// overwritten, since every update and delete names the ETag of the version it was merged against.
//
// How a requirement and a to-do are matched, first rule first:
//   - the state's entry of the requirement's number, and the to-do at its href, or at another href holding its
//     UID where its own href is gone (moved on the server);
//   - without an entry, the to-do whose UID is the requirement's own ("<N>-<identity>@velm", Vtodo.h): merged
//     without a base (SyncMerge.h), so that a lost state costs neither a duplicate nor a loss;
//   - a requirement and a to-do that neither ties to anything are paired when every field reads alike (those
//     taken in from elsewhere after a lost state, a new requirement whose entry was never saved).
// A second resource with a UID already matched is left alone.
//
// The rules of each side:
//   - A requirement changed here goes up with If-Match: the agreed ETag; a new one with If-None-Match: * under its
//     own UID at <collection><UID>.ics. One marked deleted goes up as STATUS:CANCELLED (the mapping's); one marked
//     deleted that the server never held (or no longer holds) is not sent up.
//   - A requirement gone from the data file because the user deleted it (purged at a store after its deletion,
//     Input::purged, or agreed deleted before it went), that the archive does not hold, is deleted on the server
//     with If-Match: the ETag agreed or fetched. A server that changed the to-do meanwhile (any field but the
//     deleted mark) wins over the purge: the to-do comes back as a new requirement. One gone otherwise (an older
//     backup restored, another program's write) was not deleted by anyone: nothing is deleted on the server, and
//     the to-do comes back as a new requirement, as the server holds it.
//   - A to-do removed from the server marks its requirement deleted: the merge takes the base marked deleted, so
//     that a requirement changed here since stays, and goes up again as a new to-do at its old href.
//   - A to-do made elsewhere comes in as a new requirement with its own UID (the entry then maps that UID to the
//     number given); one the server holds as cancelled and Velm never held is not taken in (a full listing
//     fetches it again, a delta only when it changes).
//   - An archived requirement (moved from the data file into the archive, done) stays on the server as it is, and
//     nothing of it is deleted there; its entry is kept, so that the to-do is never taken in again as new. Its
//     to-do, where the server changed it (or where the done mark had not gone up before the archiving), is merged
//     with the agreed fields ticked done: where it reads open after (reopened elsewhere) it comes back as a new
//     requirement, the entry following it; otherwise the merged fields go up where the server's differ (the done
//     mark), and the server's other changes stay there. One removed from the server loses its entry, the archive
//     keeps the record. After a lost state, such a to-do is noted as archived where it reads done or cancelled,
//     and comes back as a new requirement where it reads open.
//   - A to-do whose ETag changed while it reads the same as agreed: nothing is written on either side, the entry
//     takes the ETag and the server's kept lines.
//   - A to-do changed on both sides: merged (SyncMerge.h); the merged fields go into the data file and up to the
//     server, the conflict copy is a new requirement, and a repeating to-do completed elsewhere brings its next
//     occurrence (registered today, due at the rule's next date from the due, as a tick does).
//   - A changed to-do the engine could not fetch (or read) is left as it stands on both sides, its entry as well:
//     the next sync asks for it again.
// New requirements have no number before the engine adds them: the conflict copies and the next occurrences go up
// at the next plan, which the engine makes once it has added them (a plan with nothing to do costs little).
//
// A number that the data file or the state holds twice (damaged) is left alone but for its first holder.
//
// The work grows with the number of requirements and to-dos, never with its square: the numbers of both sides are
// joined in one walk in their order, each href is looked up once in the listing, and only what changed is merged
// and written; a sync that changed one of 100,000 requirements merges and writes that one alone.

#include "SyncMerge.h"
#include "SyncState.h"
#include "Vtodo.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <vector>

namespace caldav {

// The server's listing of the collection.
struct Listing {
    bool delta = false;            // changes since the state's sync-token; every resource otherwise
    QHash<QString, QString> etags; // href -> ETag: every resource, or (delta) those added or changed
    QSet<QString> removed;         // delta: the hrefs removed
};

// The ETag the listing gives the resource at href, whose state's ETag is known: a delta that leaves it out leaves
// it as it was. Nothing where it is gone.
const QString *ListedEtag(const Listing &listing, const QString &href, const QString &known);

// A to-do fetched, with the ETag of the version fetched (newer than the listing's, where it changed meanwhile).
struct Fetched {
    QString etag;
    vtodo::Todo todo;
};

// A requirement of the data file, deleted ones included.
struct Requirement {
    int number = 0;
    QDate created; // the registration date
    vtodo::Fields fields;
};

// The other inputs of a plan.
struct Input {
    QString identity;   // the folder's (FolderIdentity.h), for the UIDs of Velm's own requirements
    QString collection; // the collection's href as the listing gives its members' (ending in '/')
    std::vector<Requirement> requirements;
    QSet<int> archived;              // the numbers the archive holds
    QStringList items;               // the names of the management items
    QHash<QString, Fetched> fetched; // href -> the to-do read there, for the hrefs ToFetch gave
    QDateTime now;                   // the moment written into the to-dos; its date in zone is today
    QTimeZone zone = QTimeZone::systemTimeZone();
    // The numbers a store of this program purged (left out, marked deleted) since the last sync: what the engine
    // heard of the door and kept. A requirement gone from the file otherwise was not deleted by the user here.
    QSet<int> purged;
};

enum class Write {
    None,
    Create, // PUT with If-None-Match: *
    Update, // PUT with If-Match: ifMatch
    Delete, // DELETE with If-Match: ifMatch
};

// What the sync does for one to-do, in this order: the data file, the server, the state; the engine stops at the
// first part that fails (the rest waits for the next plan). The plan's additions go into the data file before any
// write to the server, so that a refused write leaves nothing of the server's version to lose: the next plan merges
// again, and makes no conflict copy that the data file already holds unsent.
struct Step {
    QString uid;
    int number = 0;                     // the requirement in the data file; 0 where the file has none
    std::optional<vtodo::Fields> store; // the fields to store in requirement number (the merged ones)
    Write write = Write::None;
    QString href;
    QString ifMatch;
    QByteArray text; // Create, Update: the VCALENDAR
    // The state's entry of uid once the rest succeeded; after a Create or an Update its ETag is empty here, for the
    // server's answer (where the answer gives none, it stays empty: the next sync fetches the to-do and compares).
    // Nothing: the entry of uid goes.
    std::optional<Entry> record;
};

// A new requirement for the data file.
struct Addition {
    enum Origin {
        Server,     // a to-do made elsewhere, or one of a requirement no longer in the data file that came back
        Conflict,   // the server's version of requirement from, in conflict (ConflictCopy)
        Occurrence, // the next occurrence of the repeating requirement from, completed elsewhere
    } origin = Server;
    vtodo::Fields fields;
    QDate created;               // its registration date
    int from = 0;                // the requirement it comes of (Server: the archived or purged one, else 0)
    QList<Field> conflicts;      // Conflict: the fields changed on both sides
    std::optional<Entry> record; // Server: the state's entry once added, its number to be the new requirement's
    // The log's line once the requirement is added as number.
    QString log(int number) const;
};

struct Plan {
    std::vector<Step> steps;
    std::vector<Addition> additions;
    QStringList newItems; // names of items the stored or added fields carry that no management item has, in order
    bool empty() const { return steps.empty() && additions.empty(); }
};

// Step 1: the hrefs to fetch, in order. archived: the numbers the archive holds.
QStringList ToFetch(const State &state, const Listing &listing, const QSet<int> &archived);
// Step 2: the plan.
Plan MakePlan(const State &state, const Listing &listing, const Input &input);

} // namespace caldav
