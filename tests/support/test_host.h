// A host object that answers the six operations the engine uses and records every position of
// its 46-entry table that was called.
#ifndef PAVO_TESTS_TEST_HOST_H
#define PAVO_TESTS_TEST_HOST_H

#include "include/pavo.h"

#include <vector>

class TestHost : public IMediaHost {
public:
    // Defaults give a nonzero window handle, live media and an RGB surface; tests change the
    // public fields to steer what the engine is told.
    explicit TestHost(PAVO_HWND hWnd = reinterpret_cast<PAVO_HWND>(0x1234), int nMediaType = ZORP_MTYPE_LIVE,
                      int nSurfaceType = PAVO_SURFACE_RGB)
        : hWnd(hWnd), nMediaType(nMediaType), nSurfaceType(nSurfaceType)
    {
    }
    virtual ~TestHost() {}

    PAVO_HWND hWnd;
    int nMediaType;
    int nSurfaceType;
    int nHasPicture = 1;
    int nNoPicture = 0;
    // Every override pushes its own table position, counted from 1.
    std::vector<int> calls;   // positions, counted from 1, in call order

    // Linear count over calls; 0 when that position was never called.
    int CallsTo(int position) const
    {
        int n = 0;
        for (int p : calls)
            n += p == position;
        return n;
    }

    // The six answering operations sit at positions 1, 2, 4, 6, 9 and 46; the macro below fills
    // the others.
    PAVO_HWND GetWndHandle() override { calls.push_back(1); return hWnd; }
    int GetInitValue() override { calls.push_back(2); return 0; }
    int GetMediaType() override { calls.push_back(4); return nMediaType; }
    int QueryHasPicture() override { calls.push_back(6); return nHasPicture; }
    int QueryNoPicture() override { calls.push_back(9); return nNoPicture; }
    int GetSurfaceType() override { calls.push_back(46); return nSurfaceType; }

// 1##n - 100 turns the two-digit token into its number without writing it as a literal with a
// leading zero: for 08 it gives 108 - 100 = 8, whereas 08 alone would be an invalid octal literal.
#define PAVO_TEST_SLOT(n) int HostSlot##n() override { calls.push_back(1##n - 100); return 0; }
    // Positions 3, 5, 7, 8 and 10 through 45 only record the call and return 0.
    PAVO_TEST_SLOT(03) PAVO_TEST_SLOT(05) PAVO_TEST_SLOT(07) PAVO_TEST_SLOT(08)
    PAVO_TEST_SLOT(10) PAVO_TEST_SLOT(11) PAVO_TEST_SLOT(12) PAVO_TEST_SLOT(13) PAVO_TEST_SLOT(14)
    PAVO_TEST_SLOT(15) PAVO_TEST_SLOT(16) PAVO_TEST_SLOT(17) PAVO_TEST_SLOT(18) PAVO_TEST_SLOT(19)
    PAVO_TEST_SLOT(20) PAVO_TEST_SLOT(21) PAVO_TEST_SLOT(22) PAVO_TEST_SLOT(23) PAVO_TEST_SLOT(24)
    PAVO_TEST_SLOT(25) PAVO_TEST_SLOT(26) PAVO_TEST_SLOT(27) PAVO_TEST_SLOT(28) PAVO_TEST_SLOT(29)
    PAVO_TEST_SLOT(30) PAVO_TEST_SLOT(31) PAVO_TEST_SLOT(32) PAVO_TEST_SLOT(33) PAVO_TEST_SLOT(34)
    PAVO_TEST_SLOT(35) PAVO_TEST_SLOT(36) PAVO_TEST_SLOT(37) PAVO_TEST_SLOT(38) PAVO_TEST_SLOT(39)
    PAVO_TEST_SLOT(40) PAVO_TEST_SLOT(41) PAVO_TEST_SLOT(42) PAVO_TEST_SLOT(43) PAVO_TEST_SLOT(44)
    PAVO_TEST_SLOT(45)
#undef PAVO_TEST_SLOT
};

#endif
