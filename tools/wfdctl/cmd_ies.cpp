// wfdctl ies get / set / clear: the WFD information elements that the
// driver holds, shown decoded as WFD subelements.
#include <fmt/format.h>

#include "commands.h"
#include "errors.h"
#include "ie_decoder.h"
#include "session.h"

namespace wfdctl {

namespace {
// The decoded lines come first, then the dump if asked for. The decoding here serves the text
// alone; callers decode again for the document.
void ShowIes(Output& out, std::span<const std::uint8_t> ies, bool raw, const std::string& indent) {
    const DecodedIes decoded = DecodeWfdIes(ies);
    for (const std::string& line : IesToText(decoded, indent)) out.Line(line);
    if (raw) {
        out.Print("{}raw bytes:", indent);
        for (const std::string& line : HexDumpLines(ies)) out.Print("{}  {}", indent, line);
    }
}

// Size and version go into the header as they stand, with no check here; a pair the library
// refuses shows up as its result code.
OVARN_WIFI_HEADER IeHeader(const IesOptions& options) {
    return OVARN_WIFI_HEADER{options.headerVersion, options.headerSize};
}
}  // namespace

// Fetches the block, takes ownership, checks the result and only then reads the bytes. The
// document gets its three keys even when there are no bytes.
void RunIesGet(Context&, Output& out, const IesOptions& options) {
    OVARN_WIFI_HEADER header = IeHeader(options);
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdIes(&header, &block, &size);
    // The caller owns a block whatever the result.
    const WfdBlock<std::uint8_t> ies(static_cast<std::uint8_t*>(block));
    // Checked only once `ies` holds the block, so that leaving here on a failure does not lose it.
    Check("WifiPanGetWfdIes", result);
    // Without a block the length is zero, whatever `size` says, so nothing is read through a null
    // pointer.
    const std::span<const std::uint8_t> bytes(ies.get(), ies ? size : 0);
    out.Print("{} byte{} of WFD information elements", bytes.size(), bytes.size() == 1 ? "" : "s");
    if (!bytes.empty()) ShowIes(out, bytes, options.raw, "  ");
    out.Doc()["size"] = bytes.size();
    out.Doc()["raw"] = HexString(bytes);
    out.Doc()["decoded"] = IesToJson(DecodeWfdIes(bytes));
}

// Checks the data, pads it to a full record, sends it and then reports what was really sent, which
// depends on the mode.
void RunIesSet(Context&, Output& out, const IesOptions& options) {
    Bytes data = ReadDataArgument(options.data, "ies set");
    // Only mode 1 needs bytes. Another mode with no data goes on and sends its empty block.
    if (options.mode == 1 && data.empty()) throw UsageError("ies set: no bytes given (to clear, use 'ies clear')");
    // Refused before the length is narrowed to 32 bits and before the library is called.
    if (data.size() > OVARN_PAN_WFD_IES_MAX)
        throw UsageError(fmt::format("ies set: {} bytes given, at most {} fit one command", data.size(), OVARN_PAN_WFD_IES_MAX));
    // Taken before the padding, which would otherwise count as data: the demo's 20 bytes keep size
    // 20 while the buffer grows to 100.
    const auto size = static_cast<std::uint32_t>(data.size());
    // The record type is 100 bytes; the library reads `size` of them.
    data.resize(std::max<std::size_t>(data.size(), sizeof(OVARN_PAN_WFD_IES_V145)), 0);
    OVARN_WIFI_HEADER header = IeHeader(options);
    Check("WifiPanSetWfdIes",
          WifiPanSetWfdIes(&header, reinterpret_cast<OVARN_PAN_WFD_IES_V145*>(data.data()), size, options.mode));
    // Any mode but 1 makes the library send an empty block: say so, and
    // what was given and not sent.
    const bool sendsBytes = options.mode == 1;
    // Made after the resize, which may move the buffer, and cut to `size` to leave the padding
    // out. With mode 0 and 20 bytes given it is empty, so the document says size 0 and not_sent
    // 20.
    const std::span<const std::uint8_t> sent(data.data(), sendsBytes ? size : 0);
    if (sendsBytes) {
        out.Print("set {} byte{} of WFD information elements (mode 1)", size, size == 1 ? "" : "s");
        ShowIes(out, sent, options.raw, "  ");
    } else {
        out.Print("sent an empty block of WFD information elements (mode {}; {} byte{} given, not sent)", options.mode, size,
                  size == 1 ? "" : "s");
    }
    out.Doc()["size"] = sent.size();
    out.Doc()["mode"] = options.mode;
    out.Doc()["raw"] = HexString(sent);
    if (!sendsBytes) out.Doc()["not_sent"] = size;
    // Present for mode 1 only, just as "not_sent" is present for the other modes only.
    if (sendsBytes) out.Doc()["decoded"] = IesToJson(DecodeWfdIes(sent));
}

// Uses nothing of the options but the header fields; the mode is fixed at 0 here.
void RunIesClear(Context&, Output& out, const IesOptions& options) {
    OVARN_WIFI_HEADER header = IeHeader(options);
    // Any mode but 1 sends an empty block and reads neither data nor size.
    Check("WifiPanSetWfdIes", WifiPanSetWfdIes(&header, nullptr, 0, 0));
    out.Line("cleared the WFD information elements");
    out.Doc()["size"] = 0;
    out.Doc()["mode"] = 0;
}

// The three subcommands share one options object. That works because a parse accepts exactly one
// of them, so their settings cannot mix.
void AddIeCommands(CLI::App& app, Selection& selection) {
    CLI::App* group = app.add_subcommand("ies", "Read, set or clear the WFD information elements");
    // `ies` alone is a parse error rather than a command that does nothing.
    group->require_subcommand(1);
    auto options = std::make_shared<IesOptions>();
    // Capturing by reference is fine here, as this helper is called only before the function
    // returns. The callbacks run later and therefore hold `options` by value.
    const auto addHeaderOptions = [&](CLI::App* command) {
        command->add_option("--header-size", options->headerSize, "dwSize of the header (the IE record is 100 bytes)")
            ->capture_default_str();
        // The default in the help text is the field's value at the time of this call, so it
        // follows IesOptions.
        command->add_option("--header-version", options->headerVersion, "dwVersion of the header")->capture_default_str();
    };

    CLI::App* get = group->add_subcommand("get", "Show the information elements that the driver holds");
    get->add_flag("--raw", options->raw, "Also show the raw bytes");
    get->callback([&selection, options] {
        selection.name = "ies get";
        selection.body = [options](Context& context, Output& out) { RunIesGet(context, out, *options); };
    });

    CLI::App* set = group->add_subcommand("set", "Hand the driver new information elements");
    set->add_option("data", options->data, "The bytes: hex, or @file for a file's bytes (a whole WFD IE or bare subelements)")
        ->required();
    // No range is enforced: a number other than 1 is passed to the library as given.
    set->add_option("--mode", options->mode, "1 sends the bytes; any other mode sends an empty block")->capture_default_str();
    set->add_flag("--raw", options->raw, "Also show the raw bytes");
    addHeaderOptions(set);
    // Runs while parsing and only records the choice; the data argument, including an @file, is
    // not read until the body runs.
    set->callback([&selection, options] {
        selection.name = "ies set";
        selection.body = [options](Context& context, Output& out) { RunIesSet(context, out, *options); };
    });

    CLI::App* clear = group->add_subcommand("clear", "Hand the driver an empty block of information elements");
    addHeaderOptions(clear);
    clear->callback([&selection, options] {
        selection.name = "ies clear";
        selection.body = [options](Context& context, Output& out) { RunIesClear(context, out, *options); };
    });
}

}  // namespace wfdctl
