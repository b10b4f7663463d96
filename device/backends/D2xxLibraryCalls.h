// The nine calls of FTDI's D2XX library as the updater declares them: statuses and counts are
// 32-bit unsigned on every platform, the handle is an opaque pointer, and 32-bit Windows calls
// them with the stdcall convention. The test library defines its functions on its own and is
// checked against these types, so a wrong convention fails the 32-bit build.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define VIRERORA_D2XX_CALL __stdcall
#else
#define VIRERORA_D2XX_CALL
#endif

namespace ftdi::d2xx {

using FtStatus = std::uint32_t;
using Dword = std::uint32_t;
using FtHandle = void*;

// Flags of FT_ListDevices: the number of devices only, or the description of the device whose
// index travels as the value of the first argument.
inline constexpr Dword ListNumberOnly = 0x80000000u;
inline constexpr Dword ListByIndex = 0x40000000u;
inline constexpr Dword OpenByDescription = 2u;

using ListDevicesFn = FtStatus(VIRERORA_D2XX_CALL*)(void* arg1, void* arg2, Dword flags);
using OpenFn = FtStatus(VIRERORA_D2XX_CALL*)(int index, FtHandle* handle);
using CloseFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle);
using ResetDeviceFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle);
using PurgeFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle, Dword mask);
using SetTimeoutsFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle, Dword readMs, Dword writeMs);
using GetQueueStatusFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle, Dword* rxBytes);
using WriteFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle, void* buffer, Dword count,
                                              Dword* written);
using ReadFn = FtStatus(VIRERORA_D2XX_CALL*)(FtHandle handle, void* buffer, Dword count,
                                             Dword* read);

// The nine calls of a loaded library. FTDI's library behind the updater's backend and the
// edge probe (tests/qemu/), which calls it directly, resolve the same table.
struct Calls {
    ListDevicesFn listDevices = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResetDeviceFn resetDevice = nullptr;
    PurgeFn purge = nullptr;
    SetTimeoutsFn setTimeouts = nullptr;
    GetQueueStatusFn getQueueStatus = nullptr;
    WriteFn write = nullptr;
    ReadFn read = nullptr;
};

// A symbol the loader found (dlsym's or GetProcAddress's result) taken as a call of type Fn;
// false when it was not found.
template <class Fn, class Symbol> bool AsCall(Symbol symbol, Fn& fn)
{
    static_assert(sizeof fn == sizeof symbol);
    std::memcpy(&fn, &symbol, sizeof fn);
    return symbol != nullptr;
}

// Resolves all nine through `lookup(name)`; false as soon as one is missing.
template <class Lookup> bool ResolveCalls(Calls& calls, Lookup lookup)
{
    return AsCall(lookup("FT_ListDevices"), calls.listDevices) &&
           AsCall(lookup("FT_Open"), calls.open) && AsCall(lookup("FT_Close"), calls.close) &&
           AsCall(lookup("FT_ResetDevice"), calls.resetDevice) &&
           AsCall(lookup("FT_Purge"), calls.purge) &&
           AsCall(lookup("FT_SetTimeouts"), calls.setTimeouts) &&
           AsCall(lookup("FT_GetQueueStatus"), calls.getQueueStatus) &&
           AsCall(lookup("FT_Write"), calls.write) && AsCall(lookup("FT_Read"), calls.read);
}

} // namespace ftdi::d2xx
