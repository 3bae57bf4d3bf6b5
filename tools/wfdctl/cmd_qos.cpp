// wfdctl qos set / qos delete / latency-sync: the QoS and latency family,
// one row each (the record size that the command sends, whether the driver
// answers into it).
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
using RecordExport = VELLOX_RESULT (*)(OVARN_WIFI_HEADER*, void*);

// One command of the family. FindRow compares the full name, such as "qos delete", while the word
// registered with CLI11 is passed separately by AddQosCommands.
struct QosRow {
    std::string_view name;  // as typed after wfdctl
    std::string_view operation;
    RecordExport call;
    // Passed to BuildCommandData as the fixed record: longer data is refused, and the buffer holds
    // at least this many bytes when the export is called.
    std::uint32_t recordSize;
    bool answered;  // the driver's answer replaces the record
    std::string_view help;
};

// The order matters: AddQosCommands picks rows 0, 1 and 2 by index, so a row inserted in the
// middle would put a command under the wrong word.
constexpr std::array kQosRows = {
    QosRow{.name = "qos set", .operation = "WifiPanSetQosParameters", .call = &WifiPanSetQosParameters,
           .recordSize = sizeof(OVARN_PAN_QOS_PARAMETERS), .answered = true,
           .help = "Set QoS parameters, a 136-byte record; the driver's answer is shown"},
    QosRow{.name = "qos delete", .operation = "WifiPanDeleteQosParameters", .call = &WifiPanDeleteQosParameters,
           .recordSize = sizeof(OVARN_PAN_QOS_DELETE_PARAMETERS), .answered = false,
           .help = "Delete QoS parameters, a 4-byte record"},
    QosRow{.name = "latency-sync", .operation = "WifiPanSetLowLatencySync", .call = &WifiPanSetLowLatencySync,
           .recordSize = sizeof(OVARN_PAN_LOW_LATENCY_SYNC), .answered = false,
           .help = "Ask for low-latency synchronisation, a 16-byte record"},
};

const QosRow& FindRow(const std::string& name) {
    for (const QosRow& row : kQosRows) {
        if (row.name == name) return row;
    }
    throw UsageError(fmt::format("no command \"{}\"", name));
}

void AddQosCommand(CLI::App& parent, const QosRow& row, std::string_view word, Selection& selection) {
    // Held by the callback and then by the body, so the values that CLI11 parsed are still there
    // when the command runs.
    auto options = std::make_shared<DataOptions>();
    const std::string name(row.name);
    CLI::App* command = parent.add_subcommand(
        std::string(word), fmt::format("{} ({}); data longer than the record is refused, shorter data is zero-padded, "
                                       "and no data at all sends a record of zeros",
                                       row.help, row.operation));
    // Data is not required here, and unlike the set commands no callback check refuses an empty
    // line: it becomes a record of zeros.
    AddDataOptions(*command, *options, false);
    command->callback([&selection, options, name] {
        selection.name = name;
        selection.body = [options, name](Context& context, Output& out) { RunQos(context, out, name, *options); };
    });
}
}  // namespace

void RunQos(Context&, Output& out, const std::string& name, const DataOptions& options) {
    const QosRow& row = FindRow(name);
    // The record fixes the data, but --header-size can still change dwSize. For the 4-byte record,
    // --header-size 8 announces 8 bytes and pads the buffer to 8, while --header-size 2 announces
    // 2 and leaves the buffer at 4.
    CommandData data = BuildCommandData(options, row.recordSize, name);
    const std::string operation(row.operation);
    // A copy, taken before the call, because an answering driver writes over the same buffer. A
    // view would show the answer as the data sent. Only the record is copied, not the padding that
    // a larger --header-size adds.
    const Bytes sent(data.bytes.begin(), data.bytes.begin() + row.recordSize);
    Check(operation.c_str(), row.call(&data.header, data.Pointer()));
    for (const std::string& line : LabelledBytes(fmt::format("{}: sent {} bytes", operation, sent.size()), sent)) out.Line(line);
    out.Doc()["operation"] = operation;
    out.Doc()["size"] = sent.size();
    out.Doc()["data"] = HexString(sent);
    // Reached only when Check has not thrown, so the buffer is shown as an answer only after a
    // successful call.
    if (row.answered) {
        // The same buffer as was sent, now read again after the call and cut to the record's size.
        const std::span<const std::uint8_t> answer(data.bytes.data(), row.recordSize);
        for (const std::string& line : LabelledBytes("driver's answer", answer)) out.Line(line);
        out.Doc()["answer"] = HexString(answer);
    }
}

void AddQosCommands(CLI::App& app, Selection& selection) {
    CLI::App* qos = app.add_subcommand("qos", "Set or delete QoS parameters");
    qos->require_subcommand(1);
    // Each word must be the last word of its row's name, as the row's name is what RunQos looks
    // up. The third row hangs directly on the app, not under qos.
    AddQosCommand(*qos, kQosRows[0], "set", selection);
    AddQosCommand(*qos, kQosRows[1], "delete", selection);
    AddQosCommand(app, kQosRows[2], "latency-sync", selection);
}

}  // namespace wfdctl
