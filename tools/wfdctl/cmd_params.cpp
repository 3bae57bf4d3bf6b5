// wfdctl set ...: the peer-to-peer parameter commands, one row each. The
// blocks' layouts are the driver's; wfdctl sends the bytes it is given.
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
using ParameterExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// One subcommand of set. The name is both the word typed and the key that FindRow looks up. The
// operation is the text of the export that call points to, used for Check, the output and the
// help, so the two must be changed together.
struct ParameterRow {
    std::string_view name;
    std::string_view operation;
    ParameterExport call;
    std::string_view help;
};

// A new row is all a new command needs, since AddParameterCommands registers whatever the table
// holds. There is no record size here: the length sent follows from the data and the header
// options.
constexpr std::array kParameterRows = {
    ParameterRow{"probe-indication", "WifiPanSetProbeRequestIndicationState", &WifiPanSetProbeRequestIndicationState,
                 "Set the probe-request indication state"},
    ParameterRow{"listen-channel", "WifiPanSetPreferredListenChannel", &WifiPanSetPreferredListenChannel,
                 "Set the preferred listen channel"},
    ParameterRow{"operating-channel", "WifiPanSetPreferredOperatingChannel", &WifiPanSetPreferredOperatingChannel,
                 "Set the preferred operating channel"},
    ParameterRow{"sta-sleep", "WifiPanSetWfaSigmaStaSleep", &WifiPanSetWfaSigmaStaSleep, "Set station sleep"},
    ParameterRow{"go-noa", "WifiPanSetWfaSigmaGoNoaParameters", &WifiPanSetWfaSigmaGoNoaParameters,
                 "Set the group owner's Notice of Absence parameters"},
    ParameterRow{"go-oppps", "WifiPanSetConfigGoOpppsParameters", &WifiPanSetConfigGoOpppsParameters,
                 "Set the group owner's opportunistic power save parameters"},
};

// The match is exact, and the reference returned points into the constant table, so it stays valid
// for the whole run.
const ParameterRow& FindRow(const std::string& name) {
    for (const ParameterRow& row : kParameterRows) {
        if (row.name == name) return row;
    }
    throw UsageError(fmt::format("set: no parameter command \"{}\"", name));
}
}  // namespace

void RunSet(Context&, Output& out, const std::string& name, const DataOptions& options) {
    const ParameterRow& row = FindRow(name);
    // With nullopt for the record, the header's dwSize rules: 3 bytes of data with --header-size 8
    // become 8 bytes, the last five zero, while 9 bytes with the same option are refused.
    CommandData data = BuildCommandData(options, std::nullopt, fmt::format("set {}", name));
    // Check is given a C string, and a string_view does not promise a terminating zero, hence the
    // copy.
    const std::string operation(row.operation);
    Check(operation.c_str(), row.call(&data.header, data.Pointer()));
    const std::span<const std::uint8_t> sent(data.bytes.data(), data.header.dwSize);
    for (const std::string& line : LabelledBytes(fmt::format("{}: sent {} byte{}", operation, sent.size(), sent.size() == 1 ? "" : "s"), sent))
        out.Line(line);
    out.Doc()["operation"] = operation;
    out.Doc()["size"] = sent.size();
    out.Doc()["data"] = HexString(sent);
}

void AddParameterCommands(CLI::App& app, Selection& selection) {
    CLI::App* group = app.add_subcommand("set", "Hand the driver a peer-to-peer parameter block");
    group->require_subcommand(1);
    for (const ParameterRow& row : kParameterRows) {
        // Shared, because CLI11 writes into the options during the parse and the body reads them
        // later, both after this function has returned.
        auto options = std::make_shared<DataOptions>();
        const std::string name(row.name);
        CLI::App* command = group->add_subcommand(name, std::string(row.help) + " (" + std::string(row.operation) + ")");
        AddDataOptions(*command, *options, false);
        command->callback([&selection, options, name] {
            // The optionals are tested for presence, not value, so an explicit --size 0 counts as
            // a block of no bytes and passes. --header-version alone does not.
            if (options->data.empty() && options->words.empty() && !options->size && !options->headerSize)
                throw CLI::ValidationError("data", "give the block as hex or @file, or with --u32 / --size");
            selection.name = "set " + name;
            // The parse callback only records what to run. The body takes its own copies of the
            // pointer and the name, as both locals end with this pass of the loop.
            selection.body = [options, name](Context& context, Output& out) { RunSet(context, out, name, *options); };
        });
    }
}

}  // namespace wfdctl
