#pragma once

// Small helpers the stand-in programs share. Plain C++ and POSIX: they must not depend on what
// they help to test.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace standin {

inline std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Writes straight to the descriptor, unbuffered, so output on 1 and 2 keeps its order.
inline void put(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

inline bool readFile(const std::string& path, std::string& into)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    into = all.str();
    return true;
}

inline std::string readAll(int fd)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<size_t>(n));
    }
}

inline void appendFile(const std::string& path, const std::string& text)
{
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

inline std::string currentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Records what a stand-in was given, when the test asks for it with VL_STANDIN_RECORD.
inline void record(const std::string& who, int argc, char** argv, const std::string& input)
{
    std::string text = who + " cwd: " + currentFolder() + "\n" + who + " argv:";
    for (int i = 1; i < argc; ++i)
        text += std::string(" [") + argv[i] + "]";
    text += "\n" + who + " input:\n" + input + "\n" + who + " end\n";
    appendFile(env("VL_STANDIN_RECORD"), text);
}

inline std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace standin
