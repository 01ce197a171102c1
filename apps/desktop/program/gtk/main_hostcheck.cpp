// The program around the host check page instead of the interface, for the program's end-to-end tests.

#include "apps/desktop/program/gtk/program.hpp"

#include "embedded/hostcheck_assets.hpp"

int main(int argc, char** argv)
{
    return corvantile::desktop::gtk::run_program(argc, argv, corvantile::desktop::host::assets::hostcheck_assets());
}
