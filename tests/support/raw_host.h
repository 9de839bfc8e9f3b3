// A host object laid out by hand: its first member points at a table of 46 plain functions, as
// a host built by any compiler would present it. Each entry records its own position, so a
// test sees which positions of the table the engine called, whatever the header names them.
#ifndef PAVO_TESTS_RAW_HOST_H
#define PAVO_TESTS_RAW_HOST_H

#include "include/pavo.h"

#include <vector>

struct RawHost {
    static const int kSlots = 46;
    void* const* vtable;
    std::vector<int> calls;
    intptr_t answers[kSlots + 1] = {};   // what position n returns, by n (counted from 1)

    RawHost() : vtable(Table()) {}
    IMediaHost* AsHost() { return reinterpret_cast<IMediaHost*>(this); }

private:
    template <int N>
    static intptr_t Slot(RawHost* self)
    {
        self->calls.push_back(N);
        return self->answers[N];
    }
    template <int... N>
    static void* const* MakeTable(std::integer_sequence<int, N...>)
    {
        static void* const table[] = {reinterpret_cast<void*>(&Slot<N + 1>)...};
        return table;
    }
    static void* const* Table() { return MakeTable(std::make_integer_sequence<int, kSlots>()); }
};

#endif
