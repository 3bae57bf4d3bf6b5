// Harness: WFD information elements as a driver hands them back (a peer's
// entry, the elements the driver holds, the capabilities block), decoded
// and shown as wfdctl shows them, as text and as a JSON document. The
// first byte chooses the form: bit 0 the zero padding of fixed-size
// blocks ends the subelements, bit 1 the bytes lie at the start of a
// capabilities block (zero-filled, as the driver's record is).
//
// The decoder must read only the bytes it is given (AddressSanitizer);
// each subelement's body is what its length announces or what remains;
// bare subelements account for every byte; the JSON document prints.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <vellox/vellox.h>

#include "ie_decoder.h"
#include "output.h"
#include "support/tool_fuzz.h"

using namespace vellox::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DiscardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool zeroPaddingEnds = (data[0] & 1) != 0;
    const bool capabilitiesBlock = (data[0] & 2) != 0;
    std::span<const std::uint8_t> input(data + 1, size - 1);
    // Exactly the block's bytes on the heap, so a read past them is seen.
    std::vector<std::uint8_t> bytes;
    if (capabilitiesBlock) {
        bytes.assign(sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS::abCapabilities), 0);
        std::copy_n(input.begin(), std::min(input.size(), bytes.size()), bytes.begin());
    } else {
        bytes.assign(input.begin(), input.end());
    }

    const wfdctl::DecodedIes decoded = wfdctl::DecodeWfdIes(bytes, zeroPaddingEnds);
    std::size_t accounted = decoded.padding;
    for (const wfdctl::DecodedSubelement& sub : decoded.subelements) {
        TOOL_FUZZ_REQUIRE(sub.body.size() <= sub.length, "a body no longer than its length");
        TOOL_FUZZ_REQUIRE(sub.body.size() == sub.length || !sub.problem.empty(), "a short body is reported");
        TOOL_FUZZ_REQUIRE(sub.fields.empty() || sub.fields.is_object(), "fields are an object");
        accounted += sub.problem.starts_with("truncated header") ? bytes.size() - accounted : 3 + sub.body.size();
    }
    if (decoded.container == "subelements") {
        TOOL_FUZZ_REQUIRE(accounted == bytes.size(), "bare subelements account for every byte");
    } else {
        TOOL_FUZZ_REQUIRE(decoded.container == "wfd-ie", "the container is named");
    }

    wfdctl::Output text(false);
    for (const std::string& line : wfdctl::IesToText(decoded, "  ")) text.Line(line);
    wfdctl::Output json(true, true);
    json.Doc()["decoded"] = wfdctl::IesToJson(decoded);
    json.Emit();
    return 0;
}
