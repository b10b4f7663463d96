#include "ReplyCapture.h"

#include "D2XXUnit.h"
#include "IoError.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// Reads shorter than this are line noise, not an answer.
constexpr std::uint32_t ShortestStoredRead = 10;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// False once the queue query fails (the device has gone).
bool WaitForData(MessagePump& pump)
{
    // Events are handled before every query: here, and then inside each wait.
    pump.processMessages();
    for (;;) {
        if (D2XXUnit::GetFTQueueStatus() != ftdi::Ok)
            return false;
        if (D2XXUnit::RxQueueBytes > 0)
            return true;
        pump.waitFor(CapturePollInterval);
    }
}

void Close(File file, const std::string& fileName)
{
    // Flushed on its own first: a C library may let fclose drop the error of its last write
    // (Wine's does), and a full disk would then cut the answer short unnoticed.
    if (std::fflush(file.get()) != 0) {
        const int error = errno;
        std::fclose(file.release());
        throw FileError("Cannot write", fileName, error);
    }
    if (std::fclose(file.release()) != 0)
        throw FileError("Cannot close", fileName, errno);
}

} // namespace

void ReceiveToFile(const std::string& fileName, MessagePump& pump)
{
    D2XXUnit::ReportErrors = false;
    File file(std::fopen(fileName.c_str(), "wb"));
    if (!file)
        throw FileError("Cannot create", fileName, errno);

    if (!WaitForData(pump))
        return Close(std::move(file), fileName);
    for (;;) {
        pump.processMessages();
        const std::uint32_t n = D2XXUnit::ReadFTDevice(D2XXUnit::BufferSize);
        // A failed read is the device gone, even one that claims bytes: what it brought is
        // kept, but no read after it can bring more.
        const bool gone = D2XXUnit::LastIOStatus != ftdi::Ok;
        if (n == 0)
            break;
        if (n < ShortestStoredRead) {
            if (gone || !WaitForData(pump))
                break;
            continue;
        }
        if (std::fwrite(D2XXUnit::RxBuffer.data(), 1, n, file.get()) != n)
            throw FileError("Cannot write", fileName, errno);
        if (gone)
            break;
    }
    Close(std::move(file), fileName);
}
