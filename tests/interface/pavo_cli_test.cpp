// The `pavo settings` command, run as a user runs it.
#include "support/run_pavo.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 66050 is the deinterlace default 0x00010202 printed in decimal, and the spacing between name and
// value is part of the expected text.
TEST(PavoSettings, SetGetAndListTheEngineValues)
{
    TempRegistry registry;
    PavoRun list = RunPavo("settings list");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.output.find("Deinterlace type   66050"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("CPU Use Rate"), std::string::npos);

    EXPECT_EQ(RunPavo("settings set 'Show FPS' 23").exitCode, 0);
    EXPECT_EQ(RunPavo("settings set 'deinterlace TYPE' 0x10001").exitCode, 0);   // names in any case
    EXPECT_EQ(RunPavo("settings get 'Show FPS'").output, "23\n");
    // The value given in hex at set, 0x10001, is printed back in decimal as 65537.
    EXPECT_EQ(RunPavo("settings get 'Deinterlace type'").output, "65537\n");
    // 23 is 0x17, so the registry text holds the value as dword:00000017.
    EXPECT_NE(registry.Read().find("\"Show FPS\"=dword:00000017"), std::string::npos);
}

TEST(PavoSettings, UnknownNamesAndBadValuesAreRefusedClearly)
{
    TempRegistry registry;
    // Each case pairs a command line with a fragment its output must contain; -1, 4294967296 (one
    // past the DWORD range) and trailing letters are all refused as numbers.
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"settings get 'Show Nothing'", "unknown setting 'Show Nothing'"},
        {"settings set 'Show Nothing' 1", "unknown setting"},
        {"settings set 'Show FPS' ten", "'ten' is not a number"},
        {"settings set 'Show FPS' -1", "'-1' is not a number"},
        {"settings set 'Show FPS' 4294967296", "is not a number"},
        {"settings set 'Show FPS' 12abc", "is not a number"},
        {"settings", "usage: pavo settings"},
        {"settings frobnicate", "usage: pavo settings"},
        {"nosuchcommand", "unknown command 'nosuchcommand'"},
    };
    for (const Case& c : cases) {
        PavoRun r = RunPavo(c.arguments);
        EXPECT_NE(r.exitCode, 0) << c.arguments;
        // The arguments and the full output are streamed on failure so a mismatch shows which case
        // broke.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
    EXPECT_EQ(registry.Read(), "");   // nothing was written
}

TEST(PavoSettings, ADamagedRegistryIsReportedNotOverwritten)
{
    TempRegistry registry;
    // Unparseable stored text must make set fail with exit code 1 and leave the text exactly as it
    // was.
    registry.Write("garbage\n");
    PavoRun r = RunPavo("settings set 'Show FPS' 1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("could not write"), std::string::npos);
    EXPECT_EQ(registry.Read(), "garbage\n");
}

}  // namespace
