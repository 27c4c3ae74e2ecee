#pragma once
// The merge of a requirement and its to-do on the server, field by field, against what the sync last agreed
// on (the base, SyncState.h). A side changed a field when its value differs from the base's. QtCore only.
//
// The rule of each field:
//   要件 (title), 詳細 (the detail lines as a whole), 期限, 繰り返し, 通知: the value of the side that changed it;
//       changed on both sides to the same value, that value; to different values, a conflict: the local value
//       stays, and the server's version is kept whole as a new requirement whose title says so (ConflictCopy,
//       "【競合】" before it), and the log says so. Nothing either side wrote is lost.
//   管理項目 (items): a set: the local names in their order, less those the server took away, then those the
//       server added, in its order. Never a conflict: an item added on one side and another on the other are both
//       kept.
//   完了: the side that changed it (a mark changed on both sides changed to the same value).
//   削除: as 完了, but a deletion gives way to a change of any other field on the other side: the requirement
//       stays, not deleted, with the change merged in. A to-do removed from the server comes here as the base
//       marked deleted, so that a local change brings it back.
// Without a base (the state was lost, or a to-do and a requirement were matched by UID alone) nothing tells
// which side changed a field: every field that differs is a conflict, the items are joined, done when either
// side is, deleted only when both are.
//
// A repeating requirement completed elsewhere makes one next occurrence, never two:
//   - the server's to-do completed (STATUS:COMPLETED) with its DUE where it was agreed, and the rule kept: Velm
//     makes the next occurrence as its own tick does (nextOccurrence), unless Velm ticked it too (it made one);
//   - the server's to-do still open with its DUE moved later than agreed, the rule kept: the other side moved it
//     to its next occurrence itself (as some clients do in place of completing it). Velm takes the new DUE and
//     makes none; where Velm ticked the requirement done meanwhile, both sides completed the same occurrence and
//     Velm's next occurrence stands for the server's: the done requirement keeps its due (advancedElsewhere).
//   A client that completes the old to-do and makes the next one as a new to-do takes the rule away from the
//   old one: the rule is then changed there, and the new to-do comes in as a new requirement.

#include "Vtodo.h"

#include <QList>
#include <QString>
#include <optional>

namespace caldav {

enum class Field { Title, Details, Items, Done, Due, Repeat, Remind, Deleted };

struct Merged {
    vtodo::Fields fields;   // the merged value, for both sides
    QList<Field> conflicts; // changed on both sides to different values: the local value stands in fields
    bool restored = false;  // a deletion gave way to a change on the other side
    // The server completed a repeating requirement: Velm makes the next occurrence, as its own tick does.
    bool nextOccurrence = false;
    // The server moved the due to the next occurrence while Velm ticked it done: Velm's occurrence stands.
    bool advancedElsewhere = false;
};

Merged Merge(const std::optional<vtodo::Fields> &base, const vtodo::Fields &local, const vtodo::Fields &remote);

// The mark before the title of the server's version kept beside a conflict.
inline const QString conflictMark = QStringLiteral("【競合】");
// The server's version of a requirement in conflict, as the new requirement that keeps it: the same fields, the
// title marked (once).
vtodo::Fields ConflictCopy(const vtodo::Fields &remote);

// The field's name as the files' columns call it (要件, 詳細, 管理項目, 完了, 期限, 繰り返し, 通知, 削除).
QString FieldName(Field field);
// The log's line of a conflict: requirement number kept the local values of the fields, the server's version is
// requirement copyNumber.
QString ConflictLog(int number, int copyNumber, const QList<Field> &conflicts);

} // namespace caldav
