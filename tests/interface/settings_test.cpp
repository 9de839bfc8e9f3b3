/*
 * Tests the settings layer that keeps DWORD values under PAVO_SETTINGS_KEY in HKEY_LOCAL_MACHINE.
 * It covers the defaults when no key exists, and cached readers that reread the registry only when
 * passed TRUE. It also covers how binary values are read according to their length, and the CPU
 * rule that derives the interlace-render value from the CPU use rate.
 */
#include "interface/settings.h"

#include "support/temp_registry.h"

#include <gtest/gtest.h>

namespace {

// The cache is reset before and after each test so a value cached by one test cannot carry into
// the next.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsCache(); }
    void TearDown() override { ResetSettingsCache(); }
    TempRegistry registry;
};

TEST_F(SettingsTest, WithNoKeyEveryValueHasItsDefault)
{
    EXPECT_EQ(GetDeinterlaceTypeSetting(FALSE), 0x00010202u);
    EXPECT_EQ(GetShowFPSSetting(FALSE), 0u);
    EXPECT_EQ(GetShowTimeSetting(FALSE), 0u);
    EXPECT_EQ(GetInterlaceRenderSetting(FALSE), 0u);
    EXPECT_EQ(GetCpuUseRateSetting(), 0u);
}

TEST_F(SettingsTest, CachedReadersReadOnceUntilRefreshed)
{
    ASSERT_TRUE(WriteSettingDword(SETTING_SHOW_FPS, 23));
    EXPECT_EQ(GetShowFPSSetting(FALSE), 23u);
    // The second write reaches the registry, but the FALSE reader keeps returning the first read
    // until a TRUE call refreshes it.
    ASSERT_TRUE(WriteSettingDword(SETTING_SHOW_FPS, 5));
    EXPECT_EQ(GetShowFPSSetting(FALSE), 23u);   // still the cached value
    EXPECT_EQ(GetShowFPSSetting(TRUE), 5u);
    EXPECT_EQ(GetShowFPSSetting(FALSE), 5u);
}

TEST_F(SettingsTest, ValuesLongerThanFourBytesReadAsTheDefaultShorterOnesAsTheirNumber)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, PAVO_SETTINGS_KEY, &key), ERROR_SUCCESS);
    // The eight-byte value falls back to the default 0x00010202, while the two bytes 0x34, 0x12
    // read little-endian as 0x1234.
    const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const BYTE two[2] = {0x34, 0x12};
    ASSERT_EQ(RegSetValueExA(key, SETTING_DEINTERLACE_TYPE, 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, SETTING_SHOW_TIME, 0, REG_BINARY, two, 2), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(GetDeinterlaceTypeSetting(TRUE), 0x00010202u);
    EXPECT_EQ(GetShowTimeSetting(TRUE), 0x1234u);
}

TEST_F(SettingsTest, CpuRuleWritesInterlaceRenderAbove70AndBelow50Only)
{
    // The rule turns interlace render on above 70 and off below 50, and leaves it as it was from
    // 50 to 70 inclusive: rate 70 keeps 0 or 1, 71 gives 1, 49 gives 0.
    struct Case {
        DWORD rate, before, after;
    } cases[] = {
        {70, 0, 0}, {70, 1, 1}, {71, 0, 1}, {100, 0, 1}, {50, 1, 1}, {49, 1, 0}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteSettingDword(SETTING_INTERLACE_RENDER, c.before));
        ASSERT_TRUE(WriteSettingDword(SETTING_CPU_USE_RATE, c.rate));
        // Priming the cache with the prior value lets the last check prove that ApplyCpuRule
        // updated the cache, not just the registry.
        GetInterlaceRenderSetting(TRUE);
        EXPECT_EQ(ApplyCpuRule(), c.after) << "rate " << c.rate << " from " << c.before;
        // 99 is a default no case expects, so a missing value would show as a failure.
        EXPECT_EQ(ReadSettingDword(SETTING_INTERLACE_RENDER, 99), c.after);
        EXPECT_EQ(GetInterlaceRenderSetting(FALSE), c.after);   // the cache was refreshed
    }
}

TEST_F(SettingsTest, TheCpuRuleCreatesTheKeyWhenItIsMissing)
{
    // With no key there is no rate either: 0 is below 50, so the rule writes 0.
    EXPECT_EQ(ApplyCpuRule(), 0u);
    // The key opened here exists only because the rule's write created it.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, PAVO_SETTINGS_KEY, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
