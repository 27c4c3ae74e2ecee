// The storing process of the kill test: stores requirement 1 of the Data1 in the folder given, with the
// titles "A" and "B" by turns, until it is killed.
#include "DataFileRecords.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Data1");
    for (int i = 1;; ++i)
        for (const records::Put mode : {records::Put::Replace, records::Put::Add})
            if (records::Data_put(1, file, {i % 2 ? QStringLiteral("B") : QStringLiteral("A")}, QStringLiteral("0"), 9,
                                  mode) == records::Outcome::Written)
                break;
}
