// Collects the debugger output written while it lives.
#ifndef PAVO_TESTS_DEBUG_CAPTURE_H
#define PAVO_TESTS_DEBUG_CAPTURE_H

#include <pavo_win32/testing.h>

#include <string>
#include <vector>

class DebugCapture {
public:
    // Registers Hook with this object as its context, so each piece of debugger output becomes one
    // entry of lines_. The destructor clears the hook so it never reaches a destroyed capture.
    DebugCapture() { PavoTest_SetDebugOutputHook(&DebugCapture::Hook, this); }
    ~DebugCapture() { PavoTest_SetDebugOutputHook(nullptr, nullptr); }
    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(const std::string& text) const
    {
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Hook(const char* text, void* context)
    {
        static_cast<DebugCapture*>(context)->lines_.emplace_back(text);
    }
    std::vector<std::string> lines_;
};

#endif
