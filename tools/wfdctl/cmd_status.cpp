// wfdctl caps and dcm: the adapter's WFD status, version and capabilities,
// and whether it is DCM-capable.
#include <span>

#include <fmt/format.h>

#include "commands.h"
#include "errors.h"
#include "ie_decoder.h"
#include "session.h"

namespace wfdctl {

void RunCaps(Context&, Output& out, const CapsOptions& options) {
    // The header announces the structure that the code below reads its fields from, so the size
    // and the type given to WfdBlock must stay the same type.
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS)};
    void* block = nullptr;
    std::uint32_t size = 0;
    const VELLOX_RESULT result = WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size);
    // Wrapped before Check looks at the result, so that caps already holds the block if Check
    // throws.
    const WfdBlock<OVARN_PAN_WFD_CAPABILITIES_AND_STATUS> caps(static_cast<OVARN_PAN_WFD_CAPABILITIES_AND_STATUS*>(block));
    Check("WifiPanGetWfdCapabilitiesAndStatus", result);
    // A success without a block would be dereferenced below, so it is reported as a failed
    // operation instead.
    if (!caps) throw OperationFailed("WifiPanGetWfdCapabilitiesAndStatus", TOVAL_E_UNEXPECTED);

    // The first status byte alone decides this, and any value but 0 counts as enabled.
    const bool enabled = caps->abStatus[0] != 0;
    const std::span<const std::uint8_t> status(caps->abStatus);
    // Four bytes are read from here for the text: 01 00 02 00 gives "1.2".
    const std::span<const std::uint8_t> version(caps->abVersion);
    const std::span<const std::uint8_t> capabilities(caps->abCapabilities);
    // The version answer: major and minor as two little-endian u16.
    const std::string versionText = fmt::format("{}.{}", LoadLe16(version.data()), LoadLe16(version.data() + 2));
    // Decoded whether or not WFD is enabled, but both the text and the JSON use the result only
    // when it is.
    const DecodedIes decoded = DecodeWfdIes(capabilities, true);

    out.Print("WFD enabled:  {}", enabled ? "yes" : "no");
    out.Print("WFD version:  {} ({})", versionText, HexSpaced(version));
    // The text shows only the part of the status that TrimmedLength leaves, while the JSON below
    // carries the whole field.
    out.Print("status:       {}", HexSpaced(status.first(TrimmedLength(status))));
    if (!enabled) {
        out.Line("capabilities: not asked for (WFD is not enabled)");
    } else {
        out.Line("capabilities:");
        for (const std::string& line : IesToText(decoded, "  ")) out.Line(line);
    }
    // Every byte of the block: its zeros too, the version's among them.
    const std::span<const std::uint8_t> whole(reinterpret_cast<const std::uint8_t*>(caps.get()), size);
    // The dump covers the size the library reported, not the size of the structure, so the two can
    // differ in length.
    if (options.raw) {
        out.Line("raw block:");
        for (const std::string& line : HexDumpLines(whole)) out.Print("  {}", line);
    }

    out.Doc()["size"] = size;
    out.Doc()["wfd_enabled"] = enabled;
    out.Doc()["version"] = versionText;
    out.Doc()["version_bytes"] = HexString(version);
    out.Doc()["status"] = HexString(status);
    // A null value when WFD is not enabled, so that a reader can tell "not asked for" from
    // capabilities that decoded to nothing.
    out.Doc()["capabilities"] = enabled ? IesToJson(decoded) : Json();
    if (options.raw) {
        out.Doc()["raw"] = HexString(whole);
        out.Doc()["capabilities_raw"] = HexString(capabilities);
    }
}

void RunDcm(Context&, Output& out) {
    std::uint32_t capable = 0;
    // The query runs first, as an argument, and Check then judges its result. The answer is read
    // only afterwards, so a failure never prints as "no".
    Check("WifiPanWfdIsDCMCapable", WifiPanWfdIsDCMCapable(&capable));
    out.Print("DCM capable: {}", capable != 0 ? "yes" : "no");
    out.Doc()["dcm_capable"] = capable != 0;
}

void AddStatusCommands(CLI::App& app, Selection& selection) {
    // Kept alive by the callback and the body, because --raw is written during the parse and read
    // when the command runs.
    auto options = std::make_shared<CapsOptions>();
    CLI::App* caps = app.add_subcommand("caps", "Show WFD status, version and (when enabled) capabilities");
    caps->add_flag("--raw", options->raw, "Also show the whole block as the library hands it out");
    caps->callback([&selection, options] {
        selection.name = "caps";
        selection.body = [options](Context& context, Output& out) { RunCaps(context, out, *options); };
    });

    CLI::App* dcm = app.add_subcommand("dcm", "Ask whether the adapter is DCM-capable");
    dcm->callback([&selection] {
        selection.name = "dcm";
        selection.body = [](Context& context, Output& out) { RunDcm(context, out); };
    });
}

}  // namespace wfdctl
