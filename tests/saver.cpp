// The saving process of the in-place kill test: saves the contents of the two files given over the file
// given, by turns, until it is killed.
#include "os/TextFile.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QByteArray versions[2] = {os::ReadAll(QString::fromLocal8Bit(argv[2])),
                                    os::ReadAll(QString::fromLocal8Bit(argv[3]))};
    for (int i = 0;; ++i)
        os::SaveBytes(file, versions[i % 2]);
}
