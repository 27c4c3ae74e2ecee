#include "VelmForms.h"

#include "ui/Application.h"

int main(int argc, char **argv)
{
    ui::Application app(argc, argv);
    if (!ClaimDataFolder())
        return 1;
    CreateAllForms();
    return app.run();
}
