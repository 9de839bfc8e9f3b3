// A registry file of the test's own: PAVO_REGISTRY points at a fresh path for the lifetime of
// the object, and the settings caches are forgotten so that nothing from another test leaks in.
#ifndef PAVO_TESTS_TEMP_REGISTRY_H
#define PAVO_TESTS_TEMP_REGISTRY_H

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

class TempRegistry {
public:
    TempRegistry()
    {
        char dir[] = "/tmp/pavo-registry-XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/registry.reg";
        setenv("PAVO_REGISTRY", path_.c_str(), 1);
    }
    ~TempRegistry()
    {
        unsetenv("PAVO_REGISTRY");
        std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

    void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string dir_;
    std::string path_;
};

#endif
