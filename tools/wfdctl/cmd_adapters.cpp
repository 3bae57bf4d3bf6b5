// wfdctl adapters: the management library's adapter list as Vellox sees it,
// the peer-to-peer adapter (the first record) marked.
#include <algorithm>
#include <span>

#include "commands.h"
#include "errors.h"

namespace wfdctl {

namespace {
// The management library's own bytes of a record: a name, when they begin
// with printable text (as the stand-in's records do), else nothing.
std::string RecordName(std::span<const std::uint8_t> data) {
    // Builds the name byte by byte: 41 42 00 gives "AB", while 41 07 gives nothing, since one
    // control byte before the zero discards what was gathered. Bytes from 0x80 up pass unchanged,
    // so non-ASCII names survive.
    std::string name;
    for (std::uint8_t b : data) {
        if (b == 0) break;
        if (b < 0x20 || b == 0x7f) return {};
        name += static_cast<char>(b);
    }
    // Also reached when no zero byte occurs; the span's length then ends the name.
    return name;
}
}  // namespace

// Asks for the count first, then reads the records one by one by position into the same `record`.
// A failure at any position goes to Check before the document is filled.
void RunAdapters(Context&, Output& out, const AdaptersOptions& options) {
    OVARN_ADAPTER_RECORD_A record{};
    std::uint32_t count = 0;
    Check("WifiPanGetWfdAdapterA", WifiPanGetWfdAdapterA(&record, &count, nullptr));
    std::uint32_t handle = 0;
    Check("WifiPanGetWfdAdapterHandle", WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr));

    // The count may exceed what the table holds. Positions past the limit are not asked for, yet
    // the printed count and the document's "count" keep the full number.
    const std::uint32_t shown = std::min(count, OVARN_MAX_ADAPTERS);
    Json adapters = Json::array();
    out.Print("{} adapter{}; the peer-to-peer adapter is the first (handle {})", count, count == 1 ? "" : "s", handle);
    if (count > shown) out.Print("(the library's table holds the first {})", shown);
    for (std::uint32_t position = 0; position < shown; ++position) {
        // The call takes the index by address; a copy keeps the loop counter out of its reach.
        std::uint32_t index = position;
        Check("WifiPanGetWfdAdapterA", WifiPanGetWfdAdapterA(&record, nullptr, &index));
        // A view into `record`, which the next round overwrites, so whatever is kept from it is
        // copied into strings within this round.
        const std::span<const std::uint8_t> data(record.abManagementData);
        const std::string name = RecordName(data);
        const std::string mac = MacString(record.abMacAddress);
        out.Print("  #{}  index {:<2}  {}  {}{}", position, record.dwAdapterIndex, mac, name.empty() ? "(no name)" : name,
                  position == 0 ? "  [peer-to-peer]" : "");
        Json item;
        item["position"] = position;
        item["index"] = record.dwAdapterIndex;
        item["mac"] = mac;
        // The key is left out for a nameless record; "(no name)" appears in the text output only.
        if (!name.empty()) item["name"] = name;
        item["pan"] = position == 0;
        if (options.raw) {
            // The document and the dump show the same shortened bytes, while the name above was
            // read from the full field.
            const std::span<const std::uint8_t> used = data.first(TrimmedLength(data));
            item["management_data"] = HexString(used);
            for (const std::string& line : HexDumpLines(used)) out.Print("        {}", line);
        }
        adapters.push_back(std::move(item));
    }
    out.Doc()["count"] = count;
    out.Doc()["pan_handle"] = handle;
    out.Doc()["adapters"] = std::move(adapters);
}

// The parser writes into `options` after this function has returned, so the callback and the
// stored body share its ownership.
void AddAdapterCommands(CLI::App& app, Selection& selection) {
    auto options = std::make_shared<AdaptersOptions>();
    CLI::App* command = app.add_subcommand("adapters", "List the wireless adapters; the first is the peer-to-peer adapter");
    command->add_flag("--raw", options->raw, "Also show the management library's bytes of each record");
    command->callback([&selection, options] {
        selection.name = "adapters";
        selection.body = [options](Context& context, Output& out) { RunAdapters(context, out, *options); };
    });
}

}  // namespace wfdctl
