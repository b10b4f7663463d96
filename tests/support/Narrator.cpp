#include "Narrator.h"

#include <cstdarg>
#include <cstdio>

void Narrator::operator()(const char* format, ...) const
{
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start_;
    std::printf("[%s %7.3f] ", who_, t.count());
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    // Read line by line by the script around the program.
    std::fflush(stdout);
}
