// Which bridge backend the program uses: FTDI's own library where it is installed, otherwise
// libftdi1. The choice is made once per run; the driver's name() tells which one it is.
#pragma once

#include "FtdiDriver.h"

#include <filesystem>
#include <memory>

// The backend for this run, chosen on the first call. nullptr only on Windows without FTDI's
// library, where nothing else reaches the bridge.
[[nodiscard]] std::shared_ptr<ftdi::Driver> SelectDriver();

// The choice itself, with the place of FTDI's library as a parameter.
[[nodiscard]] std::shared_ptr<ftdi::Driver> ChooseDriver(const std::filesystem::path& d2xxLibrary);
