#pragma once
// The entry that starts a program when the user logs on: on Linux an XDG autostart file
// ($XDG_CONFIG_HOME/autostart/velm.desktop, ~/.config/autostart by default); on Windows a shortcut in the user's
// Startup folder (Velm.lnk). The entry is the user's alone: written whole and atomically, mode 0600, never
// through a link that stands at its name.

#include <QString>

namespace os {

// Where the entry stands.
QString AutostartPath();
// Whether the entry is there and starts program (its absolute path).
bool AutostartOn(const QString &program);
// Writes the entry for program, or removes it (a link standing at its name is removed, never followed).
// Raises FileError naming the entry when that fails.
void SetAutostart(const QString &program, bool on);

// The line that starts program in the autostart file (Linux): "Exec=" and the path quoted by the rules of
// desktop entries.
QString AutostartExecLine(const QString &program);

} // namespace os
