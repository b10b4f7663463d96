// The program's command line: --help, --version and --simulator [PATH]. It is read before the
// window system is touched, so --help and --version answer on a machine without a display.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QTextStream;

struct CommandLine {
    // Set when the program answers from the command line alone and ends with this code:
    // 0 after --help or --version, 2 after a mistake.
    std::optional<int> exitCode;
    // --simulator: the address of a simulated Virerora in place of the hardware (a socket path
    // or tcp:127.0.0.1:PORT), checked by cable::ParseAddress.
    std::optional<std::string> simulatorSocket;
};

// The arguments as given, the program's path first. Help and version go to `out`, a mistake and
// the usage to `err`.
[[nodiscard]] CommandLine ReadCommandLine(const QStringList& arguments, QTextStream& out,
                                          QTextStream& err);
