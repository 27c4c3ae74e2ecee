/*
 * Merges two versions of a requirement against the one last agreed on, without touching either.
 * Merge settles the fields one at a time through pick and mergeItems, gathering conflicts as it
 * goes, and then corrects the result for deletions and repeating requirements, which need several
 * fields seen together. The planner stores or sends the merged fields, adds a ConflictCopy for
 * conflicts and logs them through ConflictLog.
 */
#include "SyncMerge.h"

namespace caldav {

namespace {

using vtodo::Fields;

// A field of one value: the side that changed it, the local value where both did (a conflict where they differ).
template <typename T>
T pick(const std::optional<Fields> &base, T Fields::*member, const Fields &local, const Fields &remote, Field field,
       QList<Field> &conflicts)
{
    const T &mine = local.*member, &theirs = remote.*member;
    if (mine == theirs)
        return mine;
    // With base A, local A and remote B, B is taken. With local B and remote A, B stays without a
    // conflict; with local B and remote C, B stays and the field is noted as a conflict.
    if (base && (*base).*member == mine)
        return theirs;
    if (!(base && (*base).*member == theirs))
        conflicts << field;
    return mine;
}

// With base [a, b], local [b, c] and remote [a, d], the result is [c, d]: b was taken away there,
// a was taken away here, and c and d are new.
QStringList mergeItems(const std::optional<Fields> &base, const QStringList &local, const QStringList &remote)
{
    QStringList merged;
    for (const QString &name : local)
        if (!base || !base->items.contains(name) || remote.contains(name))
            merged << name;
    for (const QString &name : remote)
        if ((!base || !base->items.contains(name)) && !merged.contains(name))
            merged << name;
    return merged;
}

// Whether a side changed any field but the deleted mark.
bool changedBesidesDeletion(const Fields &base, Fields side)
{
    // side is a copy, so levelling its mark leaves the caller's fields alone.
    side.deleted = base.deleted;
    return side != base;
}

} // namespace

Merged Merge(const std::optional<Fields> &base, const Fields &local, const Fields &remote)
{
    Merged m;
    Fields &f = m.fields;
    f.title = pick(base, &Fields::title, local, remote, Field::Title, m.conflicts);
    f.details = pick(base, &Fields::details, local, remote, Field::Details, m.conflicts);
    f.items = mergeItems(base, local.items, remote.items);
    f.due = pick(base, &Fields::due, local, remote, Field::Due, m.conflicts);
    f.repeat = pick(base, &Fields::repeat, local, remote, Field::Repeat, m.conflicts);
    f.remind = pick(base, &Fields::remind, local, remote, Field::Remind, m.conflicts);
    if (!base) {
        f.done = local.done || remote.done;
        f.deleted = local.deleted && remote.deleted;
        return m;
    }
    // A mark has two values, so where both sides left the base they agree, and taking the local
    // one loses nothing.
    f.done = local.done != base->done ? local.done : remote.done;
    f.deleted = local.deleted != base->deleted ? local.deleted : remote.deleted;
    // Only a fresh deletion can give way. If both sides deleted, neither counts as keeping it,
    // whatever else they changed.
    if (f.deleted && !base->deleted) {
        const bool keptHere = !local.deleted && changedBesidesDeletion(*base, local);
        const bool keptThere = !remote.deleted && changedBesidesDeletion(*base, remote);
        if (keptHere || keptThere) {
            f.deleted = false;
            m.restored = true;
        }
    }

    // A repeating requirement that was open when last agreed.
    if (!base->repeat || !base->due || base->done || !remote.repeat || !remote.due)
        return m;
    // The merged rule and due are tested too, since the local side may have removed them and the
    // planner dereferences both for the next date.
    if (remote.done && !local.done && remote.due == base->due && f.repeat && f.due && !f.deleted)
        m.nextOccurrence = true;
    // Agreed due 1 May, moved to 8 May there, ticked here: pick took 8 May, so the local due is
    // put back and a conflict over it dropped.
    if (!remote.done && remote.due->sortKey() > base->due->sortKey() && local.done) {
        m.advancedElsewhere = true;
        f.due = local.due;
        m.conflicts.removeAll(Field::Due);
    }
    return m;
}

Fields ConflictCopy(const Fields &remote)
{
    Fields copy = remote;
    if (!copy.title.startsWith(conflictMark))
        copy.title.prepend(conflictMark);
    return copy;
}

QString FieldName(Field field)
{
    // Indexed by the enum's value, so the order must follow Field's: a new field needs its name at
    // the same place.
    static const QString names[] = {QStringLiteral("要件"), QStringLiteral("詳細"), QStringLiteral("管理項目"),
                                    QStringLiteral("完了"), QStringLiteral("期限"), QStringLiteral("繰り返し"),
                                    QStringLiteral("通知"), QStringLiteral("削除")};
    return names[int(field)];
}

QString ConflictLog(int number, int copyNumber, const QList<Field> &conflicts)
{
    QStringList names;
    for (const Field field : conflicts)
        names << FieldName(field);
    return QStringLiteral("同期: 要件 No:%1 の %2 は Velm とサーバーの両方で変わっていました。Velm の値を残し、"
                          "サーバーの版を No:%3 (%4) として残しました")
        .arg(number)
        .arg(names.join(QStringLiteral("・")))
        .arg(copyNumber)
        .arg(conflictMark);
}

} // namespace caldav
