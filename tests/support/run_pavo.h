// Runs the pavo command (PAVO_CLI, the built program) as a user runs it.
#ifndef PAVO_TESTS_RUN_PAVO_H
#define PAVO_TESTS_RUN_PAVO_H

#include <cstdio>
#include <string>

#include <sys/wait.h>

struct PavoRun {
    int exitCode;
    std::string output;   // standard output and standard error together
};

inline PavoRun RunPavo(const std::string& arguments)
{
    PavoRun result{-1, ""};
    FILE* pipe = popen((std::string(PAVO_CLI) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        result.output += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

#endif
