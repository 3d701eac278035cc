// The program's entry. The command line is read before anything else: "--mcp-stdio" anywhere among the
// arguments turns the process into the MCP stdio bridge. The application window comes with the
// application shell; until then a start without a mode says so and fails.

#include "mcp/MCPStdioBridge.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mcp-stdio") == 0) {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            QCoreApplication app(argc, argv);
            return pelto::MCPStdioBridge::run(std::cin, std::cout, std::cerr,
                                              pelto::MCPStdioBridge::defaults());
        }
    }
    std::fprintf(stderr,
                 "pelto: the application window is not built yet; run \"pelto --mcp-stdio\" for the MCP "
                 "bridge\n");
    return 1;
}
