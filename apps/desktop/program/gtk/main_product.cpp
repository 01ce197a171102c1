/*
 * Starts the program around the interface's own embedded page files.
 */
#include "apps/desktop/program/gtk/program.hpp"

#include "embedded/ui_assets.hpp"

int main(int argc, char** argv)
{
    return corvantile::desktop::gtk::run_program(argc, argv, corvantile::desktop::host::assets::ui_assets());
}
