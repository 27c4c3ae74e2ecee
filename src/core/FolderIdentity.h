#pragma once
// The identity of the folder's files: 128 random bits, made once and kept in Velm's own settings beside the files
// (Velm.ini, "[Folder]" identity=<UUID>), so that it goes wherever the files go. It names the files' requirements
// in a calendar (vtodo::Uid: "<number>-<identity>@velm"), for the export and the sync alike: a folder moved,
// copied whole or reached by another path keeps its UIDs, and a calendar that took its to-dos before updates
// them in place instead of doubling them. Only a Velm.ini lost or left behind gives the files a new identity.

#include <QString>

// The identity of the files in folder, read from Velm.ini; made and kept there when it holds none. Raises
// os::Error and gives no identity where one would not last (a new one each run would double every to-do in
// the calendars): Velm.ini is a link (never read or written through) or no file, cannot be read, holds an
// identity that does not read, or cannot be saved.
QString FolderIdentity_Get(const QString &folder);
