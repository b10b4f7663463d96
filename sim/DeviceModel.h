// The simulated Virerora itself: its keys and display line, the identity it reports, how it
// erases and receives the two firmware images, flashes them, and the faults it can be told to
// show. It knows nothing of sockets, clocks or Qt: the caller passes the time in with every
// input and lends it a DeviceHost to send bytes and report events, so tests drive it directly
// and deterministically.
#pragma once

#include "FrameParser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What the device takes after each announcing command, whatever the image header says.
inline constexpr std::size_t MainImageLength = 47522;
inline constexpr std::size_t DisplayImageLength = 23762;
// Image header: 8 x 0xAA, 7 x 0x55, 0xCC, and later a little-endian version at 33-34.
inline constexpr std::size_t PreambleLength = 16;
inline constexpr std::size_t ImageVersionOffset = 33;

inline constexpr std::uint8_t RecordMarker = 0xCC;
inline constexpr std::size_t RecordLength = 16;
// An acknowledgement and the device's tag go out ahead of the marker.
inline constexpr std::array<std::uint8_t, 3> AnswerPrefix = {0x06, 0x56, 0x52};
inline constexpr std::size_t GarbageLength = 24;

enum class DeviceState {
    Off,
    Menu, // switched on in service mode, some entry other than PC SETUP shown
    PcSetup,
    Updating,
    ErasingMain,
    ReceivingMain,
    ErasingDisplay,
    ReceivingDisplay,
    Flashing,
    Flashed, // switched itself off after flashing
    Error,
};

// "off", "pc-setup", "receiving-main" ...: one word, for status lines.
[[nodiscard]] std::string_view StateName(DeviceState state);

enum class Fault {
    None,
    Silent,        // never answers CmdIdentify
    NoMarker,      // answers without a 0xCC anywhere
    ShortRecord,   // only 15 record bytes after the marker
    Garbage,       // random bytes, no marker
    UnplugMain,    // the cable is pulled halfway through the main image
    UnplugDisplay, // ... through the display image
    Stall,         // stops reading for a while halfway through the main image
};

[[nodiscard]] std::string_view FaultName(Fault fault);
[[nodiscard]] std::optional<Fault> FaultFromName(std::string_view name);
[[nodiscard]] std::span<const Fault> AllFaults();

// Versions in hundredths, as the record carries them.
struct DeviceSettings {
    std::uint16_t model = 4410;
    std::uint16_t serial = 1234;
    std::uint16_t mainVersion = 140;
    std::uint16_t displayVersion = 200;
    std::uint8_t submodel = 1;
    std::uint8_t firmwareVersion = 103;

    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

struct DeviceTiming {
    double eraseSeconds = 1.9;
    double flashSeconds = 43.0;
    // Longer than the updater's 5-second write time-out.
    double stallSeconds = 8.0;
};

using IdentityRecord = std::array<std::uint8_t, RecordLength>;

// Big-endian two-byte fields; bytes 4-6 and 13-15 are zero.
[[nodiscard]] IdentityRecord BuildIdentityRecord(const DeviceSettings& settings);
// What goes out for CmdIdentify under `fault`; empty when the device stays silent. Faults
// that do not concern the identity give the normal answer.
[[nodiscard]] std::vector<std::uint8_t> BuildIdentityAnswer(const DeviceSettings& settings,
                                                            Fault fault, std::mt19937& random);

enum class ImageKind { Main, Display };

struct ReceivedImage {
    enum class Status { None, Erasing, Receiving, Valid, Invalid, Incomplete };
    Status status = Status::None;
    std::size_t expected = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t lostDuringErase = 0;
    // Why the image is invalid or incomplete.
    std::string problem;

    [[nodiscard]] bool valid() const { return status == Status::Valid; }
    // ImageVersion from the received header; 0 while fewer than 35 bytes are in.
    [[nodiscard]] std::uint16_t version() const;
};

// "none", "valid", "receiving:1234" ...: one word, for status lines.
[[nodiscard]] std::string ImageStatusText(const ReceivedImage& image);

// What the device needs from its surroundings. Calls come from inside DeviceModel and must
// not call back into it.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    virtual void transmit(std::span<const std::uint8_t> bytes) = 0;
    // One event for the log.
    virtual void note(std::string_view text) = 0;
    // The cable comes out: connection closed, nothing more is read or written.
    virtual void pullCable() = 0;
    // Stop reading from the cable for this long; what the peer sends meanwhile waits.
    virtual void holdReading(double seconds) = 0;
};

class DeviceModel {
public:
    explicit DeviceModel(DeviceHost& host, DeviceSettings settings = {}, DeviceTiming timing = {});

    // Bytes read from the cable at time `now` (seconds, any origin, never decreasing).
    void receive(std::span<const std::uint8_t> bytes, double now);
    // Lets erase and flash periods that have ended take effect.
    void advance(double now);
    // When advance() next has something to do.
    [[nodiscard]] std::optional<double> nextDeadline() const;

    void pressMode(double now);
    void pressSetup(double now);
    void pressFunc(double now);
    // The link went away (peer closed or cable pulled); an image on its way stays incomplete.
    void connectionLost(double now, std::string_view why);

    [[nodiscard]] DeviceState state() const { return state_; }
    // The device's display line, such as "PC SETUP" or "FLASHING 31 s".
    [[nodiscard]] std::string display(double now) const;
    [[nodiscard]] const ReceivedImage& image(ImageKind kind) const;
    [[nodiscard]] bool identifyPending() const { return identifyPending_; }

    [[nodiscard]] const DeviceSettings& settings() const { return settings_; }
    void setSettings(const DeviceSettings& settings) { settings_ = settings; }
    [[nodiscard]] Fault fault() const { return fault_; }
    void setFault(Fault fault) { fault_ = fault; }
    [[nodiscard]] bool autoFunc() const { return auto_; }
    // Answer CmdIdentify at once: any command finds the device ready in UPDATING.
    void setAutoFunc(bool on) { auto_ = on; }
    [[nodiscard]] const DeviceTiming& timing() const { return timing_; }
    void setTiming(const DeviceTiming& timing) { timing_ = timing; }
    // Makes the garbage answer repeatable.
    void seedRandom(std::uint32_t seed) { random_.seed(seed); }
    // Pulls the cable once `count` more bytes (at least 1) have been read, whatever the device
    // does with them; used once. Replaces an earlier arming.
    void pullAfterBytes(std::size_t count);
    // Bytes still to be read before the armed pull; nullopt when none is armed.
    [[nodiscard]] std::optional<std::size_t> pullArmed() const { return pullAfter_; }

private:
    void setState(DeviceState state, double now);
    void handleEvent(const ParserEvent& event, double now);
    void handleCommand(std::uint8_t code, double now);
    void answerIdentify();
    void startErase(ImageKind kind, double now);
    void startUpdate(double now);
    // Returns how many of `bytes` the device read before the cable came out.
    std::size_t read(std::span<const std::uint8_t> bytes, double now);
    // The cable comes out in the middle of reading: the image on its way stays incomplete.
    void pull(double now);
    // Returns how many bytes it took.
    std::size_t takeImageBytes(ImageKind kind, std::span<const std::uint8_t> bytes, double now);
    void finishImage(ImageKind kind, double now);
    void abandonImage(ImageKind kind, std::string_view why, double now);
    [[nodiscard]] ReceivedImage& slot(ImageKind kind);
    [[nodiscard]] bool idle() const;

    DeviceHost& host_;
    DeviceSettings settings_;
    DeviceTiming timing_;
    Fault fault_ = Fault::None;
    bool auto_ = false;

    DeviceState state_ = DeviceState::Off;
    std::size_t menuEntry_ = 0;
    bool identifyPending_ = false;
    double eraseEnd_ = 0;
    double flashEnd_ = 0;
    bool stalled_ = false;
    // Set when the cable was pulled inside receive(): the rest of that chunk never arrived.
    bool cut_ = false;
    std::optional<std::size_t> pullAfter_;
    std::size_t pullArmedWith_ = 0;

    FrameParser parser_;
    ReceivedImage main_;
    ReceivedImage display_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace sim
