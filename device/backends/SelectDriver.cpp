// FTDI's library comes first: the updater's calls are its calls, down to the statuses. libftdi1
// covers the machines without it, which on Linux is most of them.
#include "SelectDriver.h"

#include "D2xxLibraryDriver.h"
#include "LibftdiDriver.h"

std::shared_ptr<ftdi::Driver> ChooseDriver(const std::filesystem::path& d2xxLibrary)
{
    if (auto d2xx = ftdi::D2xxLibraryDriver::load(d2xxLibrary))
        return d2xx;
#ifdef _WIN32
    return nullptr;
#else
    return std::make_shared<ftdi::LibftdiDriver>();
#endif
}

std::shared_ptr<ftdi::Driver> SelectDriver()
{
    static const std::shared_ptr<ftdi::Driver> chosen =
        ChooseDriver(ftdi::D2xxLibraryDriver::defaultLibrary());
    return chosen;
}
