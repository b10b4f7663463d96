// The device's behaviour. Every transition notes itself through the host, so the log tells
// afterwards what the device did with each byte it read.
#include "DeviceModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

struct FaultEntry {
    Fault fault;
    std::string_view name;
};

constexpr std::array<FaultEntry, 8> FaultTable = {{
    {Fault::None, "none"},
    {Fault::Silent, "silent"},
    {Fault::NoMarker, "no-marker"},
    {Fault::ShortRecord, "short-record"},
    {Fault::Garbage, "garbage"},
    {Fault::UnplugMain, "unplug-main"},
    {Fault::UnplugDisplay, "unplug-display"},
    {Fault::Stall, "stall"},
}};

constexpr std::array<Fault, FaultTable.size()> Faults = [] {
    std::array<Fault, FaultTable.size()> faults{};
    for (std::size_t i = 0; i < FaultTable.size(); ++i)
        faults[i] = FaultTable[i].fault;
    return faults;
}();

// The service menu that SETUP steps through; the last entry is where the updater wants it.
constexpr std::array<std::string_view, 4> MenuEntries = {"SERVICE", "SET CLOCK", "SET LAPS",
                                                         "PC SETUP"};

// Where the device puts each field of its identity record. The updater reads them with its own
// copy, so that a slip on either side shows as a wrong field rather than agreeing with itself.
constexpr std::size_t ModelAt = 0;
constexpr std::size_t SerialAt = 2;
constexpr std::size_t MainVersionAt = 7;
constexpr std::size_t DisplayVersionAt = 9;
constexpr std::size_t SubmodelAt = 11;
constexpr std::size_t FirmwareVersionAt = 12;

std::string Version(std::uint16_t hundredths)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
    return text;
}

std::string Hex(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string_view KindName(ImageKind kind)
{
    return kind == ImageKind::Main ? "main" : "display";
}

std::uint8_t PreambleByte(std::size_t index)
{
    if (index < 8)
        return 0xAA;
    return index < 15 ? 0x55 : 0xCC;
}

std::string Describe(const ReceivedImage& image)
{
    switch (image.status) {
    case ReceivedImage::Status::None: return "missing";
    case ReceivedImage::Status::Valid: return "valid";
    case ReceivedImage::Status::Invalid: return "invalid (" + image.problem + ")";
    case ReceivedImage::Status::Incomplete: return "incomplete (" + image.problem + ")";
    case ReceivedImage::Status::Erasing:
    case ReceivedImage::Status::Receiving: break;
    }
    return "unfinished";
}

} // namespace

std::string_view StateName(DeviceState state)
{
    switch (state) {
    case DeviceState::Off: return "off";
    case DeviceState::Menu: return "menu";
    case DeviceState::PcSetup: return "pc-setup";
    case DeviceState::Updating: return "updating";
    case DeviceState::ErasingMain: return "erasing-main";
    case DeviceState::ReceivingMain: return "receiving-main";
    case DeviceState::ErasingDisplay: return "erasing-display";
    case DeviceState::ReceivingDisplay: return "receiving-display";
    case DeviceState::Flashing: return "flashing";
    case DeviceState::Flashed: return "flashed";
    case DeviceState::Error: return "error";
    }
    return "unknown";
}

std::string_view FaultName(Fault fault)
{
    for (const FaultEntry& entry : FaultTable) {
        if (entry.fault == fault)
            return entry.name;
    }
    return "unknown";
}

std::optional<Fault> FaultFromName(std::string_view name)
{
    for (const FaultEntry& entry : FaultTable) {
        if (entry.name == name)
            return entry.fault;
    }
    return std::nullopt;
}

std::span<const Fault> AllFaults()
{
    return Faults;
}

IdentityRecord BuildIdentityRecord(const DeviceSettings& settings)
{
    IdentityRecord record{};
    const auto put16 = [&record](std::size_t at, std::uint16_t value) {
        record[at] = static_cast<std::uint8_t>(value >> 8);
        record[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    };
    put16(ModelAt, settings.model);
    put16(SerialAt, settings.serial);
    put16(MainVersionAt, settings.mainVersion);
    put16(DisplayVersionAt, settings.displayVersion);
    record[SubmodelAt] = settings.submodel;
    record[FirmwareVersionAt] = settings.firmwareVersion;
    return record;
}

std::vector<std::uint8_t> BuildIdentityAnswer(const DeviceSettings& settings, Fault fault,
                                              std::mt19937& random)
{
    if (fault == Fault::Silent)
        return {};
    std::vector<std::uint8_t> answer;
    if (fault == Fault::Garbage) {
        // One value short of a byte's range, so the marker can never come up.
        std::uniform_int_distribution<int> value(0, 254);
        for (std::size_t i = 0; i < GarbageLength; ++i) {
            const int v = value(random);
            answer.push_back(static_cast<std::uint8_t>(v >= RecordMarker ? v + 1 : v));
        }
        return answer;
    }
    answer.assign(AnswerPrefix.begin(), AnswerPrefix.end());
    IdentityRecord record = BuildIdentityRecord(settings);
    if (fault == Fault::NoMarker) {
        // A record field that happens to be 0xCC would otherwise still act as a marker.
        std::replace(record.begin(), record.end(), RecordMarker, std::uint8_t{0xCD});
        answer.insert(answer.end(), record.begin(), record.end());
        return answer;
    }
    answer.push_back(RecordMarker);
    const std::size_t length = fault == Fault::ShortRecord ? RecordLength - 1 : RecordLength;
    answer.insert(answer.end(), record.begin(), record.begin() + length);
    return answer;
}

std::uint16_t ReceivedImage::version() const
{
    if (bytes.size() < ImageVersionOffset + 2)
        return 0;
    return static_cast<std::uint16_t>(bytes[ImageVersionOffset] +
                                      256 * bytes[ImageVersionOffset + 1]);
}

std::string ImageStatusText(const ReceivedImage& image)
{
    switch (image.status) {
    case ReceivedImage::Status::None: return "none";
    case ReceivedImage::Status::Erasing: return "erasing";
    case ReceivedImage::Status::Receiving: return "receiving:" + std::to_string(image.bytes.size());
    case ReceivedImage::Status::Valid: return "valid";
    case ReceivedImage::Status::Invalid: return "invalid";
    case ReceivedImage::Status::Incomplete: return "incomplete";
    }
    return "unknown";
}

DeviceModel::DeviceModel(DeviceHost& host, DeviceSettings settings, DeviceTiming timing)
    : host_(host)
    , settings_(settings)
    , timing_(timing)
{
}

ReceivedImage& DeviceModel::slot(ImageKind kind)
{
    return kind == ImageKind::Main ? main_ : display_;
}

const ReceivedImage& DeviceModel::image(ImageKind kind) const
{
    return kind == ImageKind::Main ? main_ : display_;
}

bool DeviceModel::idle() const
{
    switch (state_) {
    case DeviceState::Off:
    case DeviceState::Menu:
    case DeviceState::PcSetup:
    case DeviceState::Updating:
    case DeviceState::Flashed:
    case DeviceState::Error: return true;
    default: return false;
    }
}

std::string DeviceModel::display(double now) const
{
    switch (state_) {
    case DeviceState::Off: return "OFF";
    case DeviceState::Menu:
        return std::string(MenuEntries[std::min(menuEntry_, MenuEntries.size() - 1)]);
    case DeviceState::PcSetup: return "PC SETUP";
    case DeviceState::Updating: return "UPDATING";
    case DeviceState::ErasingMain: return "ERASING MAIN";
    case DeviceState::ErasingDisplay: return "ERASING DISPLAY";
    case DeviceState::ReceivingMain:
    case DeviceState::ReceivingDisplay: {
        const ReceivedImage& image = state_ == DeviceState::ReceivingMain ? main_ : display_;
        const std::size_t percent = image.bytes.size() * 100 / image.expected;
        return std::string(state_ == DeviceState::ReceivingMain ? "RECEIVING MAIN "
                                                                : "RECEIVING DISPLAY ") +
               std::to_string(percent) + "%";
    }
    case DeviceState::Flashing: {
        const double left = std::max(0.0, std::ceil(flashEnd_ - now - 1e-9));
        return "FLASHING " + std::to_string(static_cast<long>(left)) + " s";
    }
    case DeviceState::Flashed: return "FLASHED";
    case DeviceState::Error: return "ERROR";
    }
    return "";
}

void DeviceModel::setState(DeviceState state, double now)
{
    if (state == state_)
        return;
    state_ = state;
    host_.note("display " + display(now));
}

std::optional<double> DeviceModel::nextDeadline() const
{
    switch (state_) {
    case DeviceState::ErasingMain:
    case DeviceState::ErasingDisplay: return eraseEnd_;
    case DeviceState::Flashing: return flashEnd_;
    default: return std::nullopt;
    }
}

void DeviceModel::advance(double now)
{
    if ((state_ == DeviceState::ErasingMain || state_ == DeviceState::ErasingDisplay) &&
        now >= eraseEnd_) {
        const bool isMain = state_ == DeviceState::ErasingMain;
        ReceivedImage& image = isMain ? main_ : display_;
        image.status = ReceivedImage::Status::Receiving;
        std::string text = "erase " + std::string(isMain ? "main" : "display") + " end";
        if (image.lostDuringErase > 0)
            text += ", " + std::to_string(image.lostDuringErase) + " bytes were lost";
        host_.note(text);
        setState(isMain ? DeviceState::ReceivingMain : DeviceState::ReceivingDisplay, now);
    }
    if (state_ == DeviceState::Flashing && now >= flashEnd_) {
        settings_.mainVersion = main_.version();
        settings_.displayVersion = display_.version();
        host_.note("flashed: main version " + Version(settings_.mainVersion) +
                   ", display version " + Version(settings_.displayVersion) + "; switched off");
        main_ = {};
        display_ = {};
        setState(DeviceState::Flashed, now);
    }
}

void DeviceModel::pullAfterBytes(std::size_t count)
{
    pullAfter_ = count > 0 ? std::optional(count) : std::nullopt;
    pullArmedWith_ = count;
}

void DeviceModel::receive(std::span<const std::uint8_t> bytes, double now)
{
    cut_ = false;
    if (!pullAfter_) {
        read(bytes, now);
        return;
    }
    const std::size_t left = *pullAfter_;
    const std::size_t taken = read(bytes.first(std::min(left, bytes.size())), now);
    if (cut_) {
        // Another fault pulled the cable first; the bytes it read still count.
        *pullAfter_ -= taken;
        return;
    }
    if (taken < left) {
        *pullAfter_ -= taken;
        return;
    }
    pullAfter_.reset();
    host_.note("cable pulled after " + std::to_string(pullArmedWith_) + " bytes read");
    pull(now);
}

void DeviceModel::pull(double now)
{
    switch (state_) {
    case DeviceState::ErasingMain:
    case DeviceState::ReceivingMain: abandonImage(ImageKind::Main, "cable pulled", now); break;
    case DeviceState::ErasingDisplay:
    case DeviceState::ReceivingDisplay:
        abandonImage(ImageKind::Display, "cable pulled", now);
        break;
    default: break;
    }
    cut_ = true;
    host_.pullCable();
}

std::size_t DeviceModel::read(std::span<const std::uint8_t> bytes, double now)
{
    const std::size_t offered = bytes.size();
    std::vector<ParserEvent> events;
    while (!bytes.empty() && !cut_) {
        advance(now);
        switch (state_) {
        case DeviceState::ErasingMain:
        case DeviceState::ErasingDisplay: {
            // Flash being erased: the UART overruns and the bytes are gone.
            const bool isMain = state_ == DeviceState::ErasingMain;
            (isMain ? main_ : display_).lostDuringErase += bytes.size();
            host_.note(std::to_string(bytes.size()) + " bytes lost during the " +
                       (isMain ? "main" : "display") + " erase");
            return offered;
        }
        case DeviceState::ReceivingMain:
            bytes = bytes.subspan(takeImageBytes(ImageKind::Main, bytes, now));
            break;
        case DeviceState::ReceivingDisplay:
            bytes = bytes.subspan(takeImageBytes(ImageKind::Display, bytes, now));
            break;
        case DeviceState::Flashing:
            host_.note(std::to_string(bytes.size()) + " bytes ignored while flashing");
            return offered;
        default: {
            events.clear();
            bytes = bytes.subspan(parser_.feedUntilFrame(bytes, events));
            for (const ParserEvent& event : events)
                handleEvent(event, now);
            break;
        }
        }
    }
    return offered - bytes.size();
}

void DeviceModel::handleEvent(const ParserEvent& event, double now)
{
    switch (event.kind) {
    case ParserEvent::Kind::StrayBytes:
        host_.note(std::to_string(event.count) + " stray bytes ignored");
        return;
    case ParserEvent::Kind::BadFrame:
        host_.note("bad frame " + Hex(event.raw[0]) + " " + Hex(event.raw[1]) + " " +
                   Hex(event.raw[2]) + " " + Hex(event.raw[3]) + ": complement should be " +
                   Hex(static_cast<std::uint8_t>(0xFF - event.code)));
        return;
    case ParserEvent::Kind::MissingLeadIn:
        host_.note(CommandName(event.code) + " without lead-in, ignored");
        return;
    case ParserEvent::Kind::Frame: break;
    }
    std::string text = "frame " + CommandName(event.code);
    if (event.first != 0 || event.second != 0)
        text += " " + std::to_string(event.first) + " " + std::to_string(event.second);
    host_.note(text);
    handleCommand(event.code, now);
}

void DeviceModel::handleCommand(std::uint8_t code, double now)
{
    const auto command = static_cast<Command>(code);
    switch (command) {
    case Command::LeadIn: return;
    case Command::Identify:
    case Command::MainImage:
    case Command::DisplayImage:
    case Command::StartUpdate: break;
    default: host_.note(CommandName(code) + " is unknown, ignored"); return;
    }
    if (auto_ && idle() && state_ != DeviceState::Updating) {
        host_.note("auto: ready to update");
        setState(DeviceState::Updating, now);
    }
    if (command == Command::Identify && state_ == DeviceState::PcSetup) {
        identifyPending_ = true;
        host_.note("CmdIdentify waits for FUNC");
        return;
    }
    if (state_ != DeviceState::Updating) {
        host_.note(CommandName(code) + " ignored, display shows " + display(now));
        return;
    }
    switch (command) {
    case Command::Identify: answerIdentify(); break;
    case Command::MainImage: startErase(ImageKind::Main, now); break;
    case Command::DisplayImage: startErase(ImageKind::Display, now); break;
    case Command::StartUpdate: startUpdate(now); break;
    default: break;
    }
}

void DeviceModel::answerIdentify()
{
    const std::vector<std::uint8_t> answer = BuildIdentityAnswer(settings_, fault_, random_);
    const bool identityFault = fault_ == Fault::Silent || fault_ == Fault::NoMarker ||
                               fault_ == Fault::ShortRecord || fault_ == Fault::Garbage;
    if (answer.empty()) {
        host_.note("fault silent: CmdIdentify not answered");
        return;
    }
    host_.note(identityFault ? "identity answered with fault " + std::string(FaultName(fault_))
                             : std::string("identity answered"));
    host_.transmit(answer);
}

void DeviceModel::startErase(ImageKind kind, double now)
{
    ReceivedImage& image = slot(kind);
    image = {};
    image.status = ReceivedImage::Status::Erasing;
    image.expected = kind == ImageKind::Main ? MainImageLength : DisplayImageLength;
    if (kind == ImageKind::Main)
        stalled_ = false;
    eraseEnd_ = now + timing_.eraseSeconds;
    host_.note("erase " + std::string(KindName(kind)) + " start, " + Seconds(timing_.eraseSeconds));
    setState(kind == ImageKind::Main ? DeviceState::ErasingMain : DeviceState::ErasingDisplay, now);
}

std::size_t DeviceModel::takeImageBytes(ImageKind kind, std::span<const std::uint8_t> bytes,
                                        double now)
{
    ReceivedImage& image = slot(kind);
    const std::size_t before = image.bytes.size();
    std::size_t take = std::min(bytes.size(), image.expected - before);
    const std::size_t half = image.expected / 2;
    const bool crossesHalf = before < half && before + take >= half;

    const bool pullHere = (kind == ImageKind::Main && fault_ == Fault::UnplugMain) ||
                          (kind == ImageKind::Display && fault_ == Fault::UnplugDisplay);
    if (pullHere && crossesHalf) {
        // The cable comes out exactly halfway, whatever the chunking; the rest never arrives.
        take = half - before;
        image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.begin() + take);
        host_.note("fault " + std::string(FaultName(fault_)) + ": cable pulled after " +
                   std::to_string(half) + " " + std::string(KindName(kind)) + " image bytes");
        pull(now);
        return take;
    }

    image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.begin() + take);
    if (fault_ == Fault::Stall && kind == ImageKind::Main && crossesHalf && !stalled_) {
        // Bytes already read in this chunk are still taken; only further reads wait.
        stalled_ = true;
        host_.note("fault stall: not reading for " + Seconds(timing_.stallSeconds) + " after " +
                   std::to_string(image.bytes.size()) + " main image bytes");
        host_.holdReading(timing_.stallSeconds);
    }
    if (image.bytes.size() == image.expected)
        finishImage(kind, now);
    return take;
}

void DeviceModel::finishImage(ImageKind kind, double now)
{
    ReceivedImage& image = slot(kind);
    std::string problem;
    if (image.lostDuringErase > 0) {
        problem = std::to_string(image.lostDuringErase) + " bytes lost during the erase";
    } else {
        for (std::size_t i = 0; i < PreambleLength; ++i) {
            if (image.bytes[i] != PreambleByte(i)) {
                problem = "preamble byte " + std::to_string(i) + " is " + Hex(image.bytes[i]) +
                          ", expected " + Hex(PreambleByte(i));
                break;
            }
        }
    }
    image.status = problem.empty() ? ReceivedImage::Status::Valid : ReceivedImage::Status::Invalid;
    image.problem = problem;
    std::string text = std::string(KindName(kind)) +
                       " image complete: " + std::to_string(image.bytes.size()) + " bytes, ";
    text += problem.empty() ? "valid, version " + Version(image.version()) : "invalid: " + problem;
    host_.note(text);
    parser_.reset();
    setState(DeviceState::Updating, now);
}

void DeviceModel::abandonImage(ImageKind kind, std::string_view why, double now)
{
    ReceivedImage& image = slot(kind);
    image.status = ReceivedImage::Status::Incomplete;
    image.problem = std::string(why);
    host_.note(std::string(KindName(kind)) +
               " image incomplete: " + std::to_string(image.bytes.size()) + " of " +
               std::to_string(image.expected) + " bytes (" + std::string(why) + ")");
    parser_.reset();
    setState(DeviceState::Updating, now);
}

void DeviceModel::startUpdate(double now)
{
    if (main_.valid() && display_.valid()) {
        flashEnd_ = now + timing_.flashSeconds;
        host_.note("flashing for " + Seconds(timing_.flashSeconds));
        setState(DeviceState::Flashing, now);
        return;
    }
    host_.note("not flashing: main image " + Describe(main_) + ", display image " +
               Describe(display_));
    setState(DeviceState::Error, now);
}

void DeviceModel::connectionLost(double now, std::string_view why)
{
    advance(now);
    parser_.reset();
    identifyPending_ = false;
    switch (state_) {
    case DeviceState::ErasingMain:
    case DeviceState::ReceivingMain: abandonImage(ImageKind::Main, why, now); break;
    case DeviceState::ErasingDisplay:
    case DeviceState::ReceivingDisplay: abandonImage(ImageKind::Display, why, now); break;
    default: break;
    }
}

void DeviceModel::pressMode(double now)
{
    host_.note("key MODE");
    advance(now);
    switch (state_) {
    case DeviceState::Off:
    case DeviceState::Flashed:
        menuEntry_ = 0;
        setState(DeviceState::Menu, now);
        return;
    case DeviceState::Flashing: return;
    case DeviceState::ErasingMain:
    case DeviceState::ReceivingMain: abandonImage(ImageKind::Main, "switched off", now); break;
    case DeviceState::ErasingDisplay:
    case DeviceState::ReceivingDisplay:
        abandonImage(ImageKind::Display, "switched off", now);
        break;
    default: break;
    }
    identifyPending_ = false;
    parser_.reset();
    setState(DeviceState::Off, now);
}

void DeviceModel::pressSetup(double now)
{
    host_.note("key SETUP");
    advance(now);
    if (state_ == DeviceState::PcSetup) {
        identifyPending_ = false;
        menuEntry_ = 0;
        setState(DeviceState::Menu, now);
        return;
    }
    if (state_ != DeviceState::Menu)
        return;
    ++menuEntry_;
    if (menuEntry_ + 1 == MenuEntries.size()) {
        setState(DeviceState::PcSetup, now);
        return;
    }
    host_.note("display " + display(now));
}

void DeviceModel::pressFunc(double now)
{
    host_.note("key FUNC");
    advance(now);
    if (state_ != DeviceState::PcSetup)
        return;
    setState(DeviceState::Updating, now);
    if (identifyPending_) {
        identifyPending_ = false;
        answerIdentify();
    }
}

} // namespace sim
