// cv-embed-assets FOLDER OUTPUT TABLE_NAME: writes the asset table of FOLDER's files as the C++ source OUTPUT,
// defining corvantile::desktop::host::assets::TABLE_NAME() (embed_generator.hpp).

#include "apps/desktop/program/assets/embed_generator.hpp"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace corvantile::desktop::host::assets;
    if (argc != 4 || !is_table_name(argv[3])) {
        std::fputs("usage: cv-embed-assets FOLDER OUTPUT TABLE_NAME (a C++ identifier)\n", stderr);
        return 2;
    }
    try {
        replace_if_changed(argv[2], render_table(read_folder(argv[1]), argv[3]));
    } catch (std::exception const& error) {
        std::fprintf(stderr, "cv-embed-assets: %s\n", error.what());
        return 1;
    }
    return 0;
}
