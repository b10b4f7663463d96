// The nine calls of FTDI's D2XX library as the updater declares them: statuses and counts are
// 32-bit unsigned on every platform, the handle is an opaque pointer, and 32-bit Windows calls
// them with the stdcall convention. The test library defines its functions on its own and is
// checked against these types, so a wrong convention fails the 32-bit build.
#pragma once

#include <cstdint>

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

} // namespace ftdi::d2xx
