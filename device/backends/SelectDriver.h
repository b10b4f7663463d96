// Which bridge backend the program uses: FTDI's own library where it is installed (on Linux
// with libftdi1 for the devices it cannot open), otherwise libftdi1. The choice is made once
// per run; the driver's name() tells which one it is.
#pragma once

#include "FtdiDriver.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The backend for this run, chosen on the first call. nullptr only on Windows without FTDI's
// library, where nothing else reaches the bridge. Which backend serves the device is logged on
// standard error whenever that changes.
[[nodiscard]] std::shared_ptr<ftdi::Driver> SelectDriver();

// The choice itself, with the place of FTDI's library and the log as parameters.
[[nodiscard]] std::shared_ptr<ftdi::Driver>
ChooseDriver(const std::filesystem::path& d2xxLibrary,
             std::function<void(const std::string& line)> log = {});
