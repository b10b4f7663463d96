// Loads FTDI's library and resolves the nine calls through the declarations in
// D2xxLibraryCalls.h.
#include "D2xxLibraryDriver.h"

#include "D2xxLibraryCalls.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include "WindowsApi.h"
#else
#include <dlfcn.h>
#endif

namespace ftdi {
namespace {

using namespace d2xx;

#ifdef _WIN32
struct ModuleClose {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleClose>;

Module OpenModule(const std::filesystem::path& library)
{
    // Never the current directory, the program's folder or PATH: only System32, or the folder
    // of an explicit path (for the DLLs it depends on).
    DWORD flags = LOAD_LIBRARY_SEARCH_SYSTEM32;
    if (library.is_absolute())
        flags |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    // The loader wants backslashes in a path.
    const std::filesystem::path native = std::filesystem::path(library).make_preferred();
    return Module(LoadLibraryExW(native.c_str(), nullptr, flags));
}

FARPROC Symbol(const Module& module, const char* name)
{
    return GetProcAddress(module.get(), name);
}
#else
struct ModuleClose {
    void operator()(void* module) const { dlclose(module); }
};
using Module = std::unique_ptr<void, ModuleClose>;

Module OpenModule(const std::filesystem::path& library)
{
    return Module(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* Symbol(const Module& module, const char* name)
{
    return dlsym(module.get(), name);
}
#endif

} // namespace

struct D2xxLibraryDriver::Library : Calls {
    Module module;
};

std::filesystem::path D2xxLibraryDriver::defaultLibrary()
{
#ifdef _WIN32
    return L"ftd2xx.dll";
#else
    return "libftd2xx.so";
#endif
}

std::unique_ptr<D2xxLibraryDriver> D2xxLibraryDriver::load(const std::filesystem::path& library)
{
    auto lib = std::make_unique<Library>();
    lib->module = OpenModule(library);
    if (!lib->module)
        return nullptr;
    const Module& m = lib->module;
    if (!ResolveCalls(*lib, [&m](const char* name) { return Symbol(m, name); }))
        return nullptr;
    return std::unique_ptr<D2xxLibraryDriver>(new D2xxLibraryDriver(std::move(lib)));
}

D2xxLibraryDriver::D2xxLibraryDriver(std::unique_ptr<Library> library)
    : library_(std::move(library))
{
}

D2xxLibraryDriver::~D2xxLibraryDriver()
{
    // The window never closes its device, and the library runs threads of its own for an open
    // handle; unloading it under them crashes the process on its way out. The system frees it
    // with the process.
    if (!live_.empty())
        (void)library_->module.release();
}

Status D2xxLibraryDriver::countDevices(std::uint32_t& count)
{
    Dword listed = 0;
    const Status status = library_->listDevices(&listed, nullptr, ListNumberOnly);
    if (status == Ok)
        count = listed;
    return status;
}

Status D2xxLibraryDriver::describeDevice(std::uint32_t index, std::string& description)
{
    std::array<char, DescriptionCapacity> buffer{};
    // The index travels in the pointer's place.
    const Status status =
        library_->listDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)),
                              buffer.data(), ListByIndex | OpenByDescription);
    // The library may leave a description that fills the buffer unterminated.
    buffer.back() = '\0';
    description = status == Ok ? buffer.data() : "";
    return status;
}

bool D2xxLibraryDriver::lists(int index)
{
    Dword listed = 0;
    return index >= 0 && library_->listDevices(&listed, nullptr, ListNumberOnly) == Ok &&
           static_cast<Dword>(index) < listed;
}

Status D2xxLibraryDriver::open(int index, Handle* handle)
{
    openProblem_ = {};
#ifndef _WIN32
    // FTDI's Linux library crashes in FT_Open when its libusb found no USB bus (its listings
    // answer 18 then), unless the system's libusb-1.0 happens to stand in for the one compiled
    // into it. It is asked to open only a device it lists; any other is not there.
    if (!lists(index))
        return DeviceNotFound;
#endif
    // The caller's handle may be the one in use: a refused second open must leave it alone,
    // and the library promises nothing about what it writes when it refuses.
    FtHandle opened = nullptr;
    const Status status = library_->open(index, &opened);
    if (status == Ok) {
        live_.insert(opened);
        *handle = opened;
        return status;
    }
    if (status == DeviceNotFound)
        return status;
    const std::string which = "FTDI's library could not open device " + std::to_string(index) +
                              " (FT_Open status " + std::to_string(status) + ")";
    if (status == DeviceNotOpened) {
#ifdef _WIN32
        openProblem_ = {OpenProblem::Busy, which + ": it is held by another program."};
#else
        // The library never detaches the kernel's driver, so a bound ftdi_sio refuses it too.
        openProblem_ = {OpenProblem::Busy, which + ": it is held by another program or by the "
                                                   "kernel's serial driver ftdi_sio."};
#endif
    } else {
        openProblem_ = {OpenProblem::Failed, which + "."};
    }
    return status;
}

Status D2xxLibraryDriver::close(Handle handle)
{
    // Let go of whatever the library answers: a handle it failed to close may be freed all
    // the same.
    if (live_.erase(handle) == 0)
        return InvalidHandle;
    return library_->close(handle);
}

Status D2xxLibraryDriver::resetDevice(Handle handle)
{
    return live(handle) ? library_->resetDevice(handle) : InvalidHandle;
}

Status D2xxLibraryDriver::purge(Handle handle, std::uint32_t mask)
{
    return live(handle) ? library_->purge(handle, mask) : InvalidHandle;
}

Status D2xxLibraryDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    return live(handle) ? library_->setTimeouts(handle, readMs, writeMs) : InvalidHandle;
}

Status D2xxLibraryDriver::getQueueStatus(Handle handle, std::uint32_t* rxBytes)
{
    return live(handle) ? library_->getQueueStatus(handle, rxBytes) : InvalidHandle;
}

Status D2xxLibraryDriver::write(Handle handle, const void* buffer, std::uint32_t count,
                                std::uint32_t* written)
{
    if (!live(handle)) {
        *written = 0;
        return InvalidHandle;
    }
    // The library's declaration is not const-correct; it only reads the buffer.
    return library_->write(handle, const_cast<void*>(buffer), count, written);
}

Status D2xxLibraryDriver::read(Handle handle, void* buffer, std::uint32_t count,
                               std::uint32_t* read)
{
    if (!live(handle)) {
        *read = 0;
        return InvalidHandle;
    }
    return library_->read(handle, buffer, count, read);
}

} // namespace ftdi
