// The `pavo` command: one subcommand per file, each registering itself at start-up.
#ifndef PAVO_TOOLS_COMMAND_H
#define PAVO_TOOLS_COMMAND_H

namespace pavo_cli {

// Runs one subcommand; argv[0] is the subcommand's name. Returns the process exit code.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
    const char* name;
    const char* usage;   // one or more lines, without the program name
    CommandFn run;
};

// Adds a subcommand to the table that main() dispatches on.
bool RegisterCommand(const Command& command);

}  // namespace pavo_cli

// PAVO_COMMAND(decode_jpeg, "decode-jpeg", "decode-jpeg IN -o OUT.bmp ...", RunDecodeJpeg);
#define PAVO_COMMAND(id, name, usage, fn) \
    static const bool pavo_cli_registered_##id = ::pavo_cli::RegisterCommand({name, usage, fn})

#endif
