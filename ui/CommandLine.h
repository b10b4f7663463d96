// The program's command line: --help, --version, --history, --trace FILE, --support-trace and
// --simulator [PATH]. It is read before the window system is touched, so --help, --version and
// --history answer on a machine without a display.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QTextStream;

struct CommandLine {
    // Set when the program answers from the command line alone and ends with this code:
    // 0 after --help, --version or --history, 2 after a mistake.
    std::optional<int> exitCode;
    // --trace FILE: the whole support trace to that file.
    std::optional<QString> traceFile;
    // --support-trace: the whole support trace to a new file in the data folder.
    bool traceToDataFolder = false;
    // --simulator: the address of a simulated Virerora in place of the hardware (a socket path
    // or tcp:127.0.0.1:PORT), checked by cable::ParseAddress.
    std::optional<std::string> simulatorSocket;
};

// The arguments as given, the program's path first. Help, version and history go to `out`, a
// mistake and the usage to `err`. The history is read from the data folder's history.jsonl.
[[nodiscard]] CommandLine ReadCommandLine(const QStringList& arguments, QTextStream& out,
                                          QTextStream& err);
