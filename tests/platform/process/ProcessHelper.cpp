// Started by the process tests. Modes:
//   exit N                   end with exit status N
//   crash                    end by a signal
//   sleep SECONDS            sleep, then end with 0
//   group-sleep PIDFILE      start a child that sleeps, write its pid, sleep
//   record FILE ARGS...      write the working folder and each argument, one a line
//   hold-mutex NAME          take the named mutex, print "owned" or "exists",
//                            keep it until standard input closes
// With XW_TEST_OPENED set it acts as a document opener instead: it writes its
// first argument into that file.

#include "platform/process/NamedMutex.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool writeFile(const char* path, const std::string& text)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* opened = std::getenv("XW_TEST_OPENED"); opened && argc >= 2)
        return writeFile(opened, argv[1]) ? 0 : 1;
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "crash")
        std::abort();
    if (mode == "sleep" && argc == 3) {
        ::sleep(static_cast<unsigned>(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "group-sleep" && argc == 3) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::sleep(60);
            ::_exit(0);
        }
        writeFile(argv[2], std::to_string(child));
        ::sleep(60);
        return 0;
    }
    if (mode == "record" && argc >= 3) {
        char cwd[4096] = {};
        std::string text = ::getcwd(cwd, sizeof cwd) ? cwd : "?";
        text += '\n';
        for (int i = 3; i < argc; ++i)
            text += std::string(argv[i]) + '\n';
        return writeFile(argv[2], text) ? 0 : 1;
    }
    if (mode == "hold-mutex" && argc == 3) {
        auto mutex = platform::process::NamedMutex::acquire(QString::fromLocal8Bit(argv[2]));
        std::printf("%s\n", mutex.ok() && mutex->owned() ? "owned" : "exists");
        std::fflush(stdout);
        char buffer[64];
        while (::read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    return 2;
}
