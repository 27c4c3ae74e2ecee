#pragma once

#include <QString>

namespace os {

// The folder of the executable, with its trailing separator: the three files live there.
QString ExecDir();
// Tests point the program at a temporary folder; nothing else calls this.
void SetExecDirForTests(const QString &dir);

} // namespace os
