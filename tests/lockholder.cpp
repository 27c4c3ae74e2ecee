// The process of the lock's crash test: holds the lock of the folder given, says so on its output, and waits
// to be killed.
#include "os/FolderLock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    os::FolderLock lock;
    if (lock.take(QString::fromLocal8Bit(argv[1])) != os::FolderLock::Result::Taken)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    // Until killed; an input that ends (the test gone) ends it too.
    while (std::getchar() != EOF) {
    }
    return 0;
}
