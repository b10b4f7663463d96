// The cable's addresses as both ends read them: a loopback TCP port written one way only, or a
// socket path (on Unix), and a clear refusal for anything that could reach beyond this computer.
#include "Address.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cable::AddressUse;

struct AddressCase {
    const char* name;
    std::string text;
    AddressUse use;
    bool tcp;
    std::uint32_t host;
    std::uint16_t port;
};

// The ports test both ends of the range, 1 and 65535. Port 0 is accepted here for Listen alone;
// the same text with Connect stands among the refusals.
TEST(CableAddress, shouldReadEveryLoopbackPort)
{
    const std::vector<AddressCase> cases = {
        {"the usual loopback", "tcp:127.0.0.1:5000", AddressUse::Connect, true, 0x7F000001, 5000},
        {"lowest port", "tcp:127.0.0.1:1", AddressUse::Connect, true, 0x7F000001, 1},
        {"highest port", "tcp:127.0.0.1:65535", AddressUse::Connect, true, 0x7F000001, 65535},
        {"elsewhere in 127/8", "tcp:127.255.0.9:80", AddressUse::Connect, true, 0x7FFF0009, 80},
        {"port left to the system", "tcp:127.0.0.1:0", AddressUse::Listen, true, 0x7F000001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cable::ParsedAddress parsed = cable::ParseAddress(c.text, c.use);
        // A refusal must stop the test here, since the checks below dereference address. The
        // message then shows the parser's own reason.
        ASSERT_TRUE(parsed.address) << parsed.error;
        EXPECT_EQ(parsed.error, "");
        EXPECT_TRUE(parsed.address->tcp());
        EXPECT_EQ(parsed.address->host, c.host);
        EXPECT_EQ(parsed.address->port, c.port);
        // This can hold because the port has one accepted spelling: 05000, which as a number would
        // be written back as 5000, is refused.
        EXPECT_EQ(parsed.address->text(), c.text) << "written back as it was read";
    }
}

struct RefusalCase {
    const char* name;
    std::string text;
    AddressUse use;
    // A fragment the error must contain, so the wording around it can change without touching the
    // table. It also tells which rule refused the text.
    const char* errorSays;
};

// The port range in the message follows the use: 1 to 65535 for Connect, 0 to 65535 for Listen.
// The oversized ports would expose a narrowing: 65536 cut to 16 bits is 0, and 4294967297, which
// is 2^32 + 1, cut to 32 bits is the valid port 1. The long path has 5 + 103 = 108 characters, one
// over the limit.
TEST(CableAddress, shouldRefuseWhatIsNotALoopbackPort)
{
    const std::vector<RefusalCase> cases = {
        {"another computer", "tcp:192.168.1.10:5000", AddressUse::Connect, "only a loopback"},
        {"every interface", "tcp:0.0.0.0:5000", AddressUse::Listen, "only a loopback"},
        {"a name", "tcp:localhost:5000", AddressUse::Connect, "IPv4 address"},
        {"IPv6", "tcp:[::1]:5000", AddressUse::Connect, "IPv4 address"},
        {"three parts", "tcp:127.0.1:5000", AddressUse::Connect, "IPv4 address"},
        {"five parts", "tcp:127.0.0.1.1:5000", AddressUse::Connect, "IPv4 address"},
        {"a part too large", "tcp:127.0.0.256:5000", AddressUse::Connect, "IPv4 address"},
        // inet_aton() would read 0177 as octal 127 and 0x7f as hex: only plain decimal here.
        {"octal", "tcp:0177.0.0.1:5000", AddressUse::Connect, "IPv4 address"},
        {"hex", "tcp:0x7f.0.0.1:5000", AddressUse::Connect, "IPv4 address"},
        {"signed part", "tcp:127.0.+0.1:5000", AddressUse::Connect, "IPv4 address"},
        {"empty part", "tcp:127..0.1:5000", AddressUse::Connect, "IPv4 address"},
        {"no port", "tcp:127.0.0.1", AddressUse::Connect, "no port"},
        {"empty port", "tcp:127.0.0.1:", AddressUse::Connect, "1 to 65535"},
        {"port 0 to connect to", "tcp:127.0.0.1:0", AddressUse::Connect, "1 to 65535"},
        {"port too large", "tcp:127.0.0.1:65536", AddressUse::Connect, "1 to 65535"},
        {"port far too large", "tcp:127.0.0.1:4294967297", AddressUse::Listen, "0 to 65535"},
        {"port with a leading zero", "tcp:127.0.0.1:05000", AddressUse::Connect, "1 to 65535"},
        {"port with a sign", "tcp:127.0.0.1:+5000", AddressUse::Connect, "1 to 65535"},
        {"port with trailing text", "tcp:127.0.0.1:5000x", AddressUse::Connect, "1 to 65535"},
        {"nothing after tcp:", "tcp:", AddressUse::Connect, "no port"},
#ifdef _WIN32
        {"a path on Windows", "C:\\temp\\sim.sock", AddressUse::Connect, "tcp:127.0.0.1:PORT"},
#else
        {"empty path", "", AddressUse::Connect, "1 to 107 characters"},
        {"path too long", "/tmp/" + std::string(103, 'x'), AddressUse::Listen,
         "1 to 107 characters"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cable::ParsedAddress parsed = cable::ParseAddress(c.text, c.use);
        // Nothing below dereferences address, so a wrongly accepted row is recorded and the
        // remaining rows still run.
        EXPECT_FALSE(parsed.address) << c.text;
        EXPECT_NE(parsed.error.find(c.errorSays), std::string::npos) << parsed.error;
    }
}

#ifndef _WIN32
TEST(CableAddress, shouldTakeAnyOtherTextAsASocketPath)
{
    // Only the exact prefix makes a TCP address; a path may hold colons.
    const std::vector<std::string> paths = {"/run/user/1000/virerora-sim.sock", "sim.sock",
                                            "/tmp/a:b.sock", "TCP:127.0.0.1:5000",
                                            "/tmp/" + std::string(102, 'x')};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const cable::ParsedAddress parsed = cable::ParseAddress(path, AddressUse::Connect);
        ASSERT_TRUE(parsed.address) << parsed.error;
        EXPECT_FALSE(parsed.address->tcp());
        EXPECT_EQ(parsed.address->path, path);
        EXPECT_EQ(parsed.address->text(), path);
    }
}
#endif

TEST(CableAddress, theDefaultIsAnAddressBothEndsTake)
{
    for (const AddressUse use : {AddressUse::Connect, AddressUse::Listen}) {
        const cable::ParsedAddress parsed = cable::ParseAddress(cable::DefaultSocketPath(), use);
        EXPECT_TRUE(parsed.address) << parsed.error;
    }
}

} // namespace
