/*
 * Claims the data folder before any window is created, and exits with 1 when refused.
 */
#include "VelmForms.h"

#include "os/Memory.h"
#include "ui/Application.h"

int main(int argc, char **argv)
{
    os::GiveLargeBlocksBack();
    ui::Application app(argc, argv);
    if (!ClaimDataFolder())
        return 1;
    CreateAllForms();
    return app.run();
}
