// FTDI's library comes first: the updater's calls are its calls, down to the statuses. libftdi1
// covers the machines without it, which on Linux is most of them, and on Linux also the
// devices the library cannot open because the kernel's serial driver holds them.
#include "SelectDriver.h"

#include "D2xxLibraryDriver.h"
#include "FallbackDriver.h"
#include "LibftdiDriver.h"

#include <cstdio>
#include <utility>

std::shared_ptr<ftdi::Driver> ChooseDriver(const std::filesystem::path& d2xxLibrary,
                                           std::function<void(const std::string& line)> log)
{
    std::shared_ptr<ftdi::Driver> d2xx = ftdi::D2xxLibraryDriver::load(d2xxLibrary);
#ifdef _WIN32
    (void)log;
    return d2xx;
#else
    auto libftdi = std::make_shared<ftdi::LibftdiDriver>();
    if (!d2xx)
        return libftdi;
    return std::make_shared<ftdi::FallbackDriver>(std::move(d2xx), std::move(libftdi),
                                                  std::move(log));
#endif
}

std::shared_ptr<ftdi::Driver> SelectDriver()
{
    static const std::shared_ptr<ftdi::Driver> chosen =
        ChooseDriver(ftdi::D2xxLibraryDriver::defaultLibrary(), [](const std::string& line) {
            std::fprintf(stderr, "USB backend: %s\n", line.c_str());
        });
    return chosen;
}
