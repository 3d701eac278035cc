// Writes a Figma file of the importer tests' scenes, for the self-test's import run:
//     pelto_fig_fixture_writer <out.fig> <scene>

#include "FigFixtures.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pelto_fig_fixture_writer <out.fig> <scene>\n");
        return 2;
    }
    try {
        pelto::test::writeFile(argv[1], pelto::test::figFile(argv[2]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelto_fig_fixture_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
