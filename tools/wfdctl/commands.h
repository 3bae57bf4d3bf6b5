// The commands of wfdctl: the options each one takes, the function that
// runs it, and the function that adds it (with its --help) to the command
// line. One source file per group of commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <vellox/vellox.h>

#include "hex.h"
#include "output.h"
#include "sim_world.h"

namespace wfdctl {

struct GlobalOptions {
    std::string scenario;
    bool json = false;
    bool trace = false;
    bool standIns = false;  // run against the stand-ins, not the vendor's libraries
};

class EventSubscription;

struct Context {
    const GlobalOptions& options;
    SimWorld& sim;
    // The shell's registration, which commands that wait for events use
    // instead of one of their own; null outside the shell.
    EventSubscription* events = nullptr;
};

using CommandBody = std::function<void(Context&, Output&)>;

// The command chosen on the command line, set by its parse callback.
struct Selection {
    std::string name;
    CommandBody body;
    bool needsSimulation = false;  // demo: refuses to run against real libraries
    bool shell = false;            // the shell, which runs commands of its own
    // With `shell`: lines to run in place of standard input's, each shown
    // after the prompt (the demo's tour).
    std::vector<std::string> script;
};

// Data for a command: a hex string or @file, extended by --u32 values and
// padded to --size; the header sent beside it (--header-size,
// --header-version) defaults to the data's size and version 156. The rule
// for all three: the data must fit what the command sends (its fixed
// record, or the header's dwSize when it has none); longer data is a usage
// error, shorter data is zero-padded.
struct DataOptions {
    std::string data;
    std::vector<std::string> words;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> headerSize;
    std::uint32_t headerVersion = OVARN_WIFI_HEADER_MAX_VERSION;
};

void AddDataOptions(CLI::App& command, DataOptions& options, bool dataRequired);

// The bytes and header that DataOptions describe, by the rule above;
// `fixedRecord` is the size of the record the command sends, none when it
// sends the header's dwSize. The buffer is never shorter than the record
// or the header's dwSize (zero-padded), so the library can read all the
// bytes the header announces.
struct CommandData {
    Bytes bytes;
    OVARN_WIFI_HEADER header{};
    // Never null, also for no bytes: the library refuses a null data pointer
    // before it looks at the size.
    void* Pointer() { return bytes.empty() ? static_cast<void*>(&spare) : bytes.data(); }
    std::uint8_t spare = 0;
};
CommandData BuildCommandData(const DataOptions& options, std::optional<std::uint32_t> fixedRecord, std::string_view what);

// adapters
struct AdaptersOptions {
    bool raw = false;
};
void RunAdapters(Context& context, Output& out, const AdaptersOptions& options);
void AddAdapterCommands(CLI::App& app, Selection& selection);

// discover, devices, connected
struct DiscoverOptions {
    std::uint32_t durationMs = 5000;
    std::optional<std::uint32_t> count;
    std::string parameters;
    std::int32_t listOption = 0;
    bool raw = false;
};
struct DevicesOptions {
    std::int32_t listOption = 0;
    bool raw = false;
};
void RunDiscover(Context& context, Output& out, const DiscoverOptions& options);
void RunDevices(Context& context, Output& out, const DevicesOptions& options);
void RunConnected(Context& context, Output& out, const DevicesOptions& options);
void AddDeviceCommands(CLI::App& app, Selection& selection);

// ies get / set / clear
struct IesOptions {
    std::string data;
    std::uint32_t mode = 1;
    std::uint32_t headerSize = sizeof(OVARN_PAN_WFD_IES_V145);
    std::uint32_t headerVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    bool raw = false;
};
void RunIesGet(Context& context, Output& out, const IesOptions& options);
void RunIesSet(Context& context, Output& out, const IesOptions& options);
void RunIesClear(Context& context, Output& out, const IesOptions& options);
void AddIeCommands(CLI::App& app, Selection& selection);

// caps, dcm
struct CapsOptions {
    bool raw = false;
};
void RunCaps(Context& context, Output& out, const CapsOptions& options);
void RunDcm(Context& context, Output& out);
void AddStatusCommands(CLI::App& app, Selection& selection);

// set probe-indication / listen-channel / operating-channel / sta-sleep /
// go-noa / go-oppps
void RunSet(Context& context, Output& out, const std::string& name, const DataOptions& options);
void AddParameterCommands(CLI::App& app, Selection& selection);

// qos set / qos delete / latency-sync
void RunQos(Context& context, Output& out, const std::string& name, const DataOptions& options);
void AddQosCommands(CLI::App& app, Selection& selection);

// events
struct EventsOptions {
    std::optional<std::uint32_t> durationMs;
    std::optional<std::uint32_t> count;
    bool discover = false;  // start discovery once listening
};
void RunEvents(Context& context, Output& out, const EventsOptions& options);
// One event as a line of text (interface, code and its name, data) and as
// JSON, for the events command and the shell.
std::string EventText(const OVARN_EVENT& event);
Json EventToJson(const OVARN_EVENT& event);
void AddEventCommands(CLI::App& app, Selection& selection);

// demo
void AddDemoCommand(CLI::App& app, Selection& selection);

// scenario default / check
void AddScenarioCommands(CLI::App& app, Selection& selection);

// help, shell
void AddSessionCommands(CLI::App& app, Selection& selection);

}  // namespace wfdctl
