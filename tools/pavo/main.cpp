// pavo: the engine's command-line companion on Linux (settings, decoding files to images and
// sound). Subcommands live in their own files and register themselves (command.h).
#include "command.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace pavo_cli {

static std::vector<Command>& Table()
{
    static std::vector<Command> table;
    return table;
}

bool RegisterCommand(const Command& command)
{
    Table().push_back(command);
    return true;
}

}  // namespace pavo_cli

static void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage:\n");
    for (const auto& c : pavo_cli::Table())
        std::fprintf(out, "  pavo %s\n", c.usage);
}

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : pavo_cli::Table())
        if (!std::strcmp(c.name, argv[1]))
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "pavo: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
