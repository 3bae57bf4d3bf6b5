// Decodes Wi-Fi Display information elements into their subelements
// (identifier, length, body) and the fields of the well-known ones. Accepts
// either whole vendor-specific elements (0xDD, OUI 50:6F:9A, type 0x0A,
// fragments joined) or a bare run of subelements. Never reads outside the
// bytes it is given: a truncated subelement is reported, not followed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wfdctl {

struct DecodedSubelement {
    std::uint8_t id = 0;
    std::uint16_t length = 0;        // as the subelement announces it
    std::string name;                // "WFD Device Information", or "subelement 42"
    std::vector<std::uint8_t> body;  // what is present of the body
    nlohmann::ordered_json fields;   // decoded fields (object), empty when not decoded
    std::string problem;             // e.g. "length 6 expected, 4 present"
};

struct DecodedIes {
    std::string container;  // "wfd-ie" or "subelements"
    std::vector<DecodedSubelement> subelements;
    std::vector<std::string> problems;  // about the framing as a whole
    std::size_t padding = 0;            // zero bytes after the last subelement
};

// zeroPaddingEnds: a run of zero bytes that reaches the end closes the
// subelements (for fixed-size driver blocks padded with zeros).
DecodedIes DecodeWfdIes(std::span<const std::uint8_t> bytes, bool zeroPaddingEnds = false);

// {"container":..., "subelements":[{id, length, name, body, fields?, problem?}], "problems"?}
nlohmann::ordered_json IesToJson(const DecodedIes& ies);

// One line per subelement and one per decoded field, indented by `indent`.
std::vector<std::string> IesToText(const DecodedIes& ies, const std::string& indent);

}  // namespace wfdctl
