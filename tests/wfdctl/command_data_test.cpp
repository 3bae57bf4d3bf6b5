// The data arguments of the commands that hand the driver a block: sizes
// too large for a command are refused before anything of their size is
// allocated, and sizes within bounds give the bytes the command sends.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "errors.h"
#include "largest_allocation.h"

namespace {

constexpr std::size_t kLargest = 1u << 20;

struct DataCase {
    const char* name;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> headerSize;
    std::optional<std::uint32_t> fixedRecord;
    std::size_t sent;       // bytes sent; 0 with a refusal
    const char* refusal;    // part of the message, or null
};

TEST(CommandData, SizesAreBoundedBeforeTheyAreAllocated) {
    const std::vector<DataCase> cases = {
        {"--size of 4 GB", 4000000000u, std::nullopt, std::nullopt, 0, "more than 1048576 bytes of data"},
        {"--size one past the bound", kLargest + 1, std::nullopt, std::nullopt, 0, "more than 1048576 bytes of data"},
        {"--size of 4 GB for a fixed record", 4000000000u, std::nullopt, 16u, 0, "more than 1048576 bytes of data"},
        {"--header-size of 4 GB", std::nullopt, 4000000000u, std::nullopt, 0, "--header-size above 1048576"},
        {"--size at the bound", kLargest, std::nullopt, std::nullopt, kLargest, nullptr},
        {"--size within a fixed record", 8u, std::nullopt, 16u, 16, nullptr},
        {"--header-size beyond the data", std::nullopt, 40u, std::nullopt, 40, nullptr},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        wfdctl::DataOptions options;
        options.data = "01 02";
        options.size = c.size;
        options.headerSize = c.headerSize;
        wfdctl::test::ResetLargestAllocation();
        if (c.refusal != nullptr) {
            try {
                wfdctl::BuildCommandData(options, c.fixedRecord, "set listen-channel");
                ADD_FAILURE() << "accepted";
            } catch (const wfdctl::UsageError& error) {
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            }
        } else {
            const wfdctl::CommandData data = wfdctl::BuildCommandData(options, c.fixedRecord, "set listen-channel");
            EXPECT_EQ(data.bytes.size(), c.sent);
            EXPECT_EQ(data.bytes[0], 0x01);
            EXPECT_EQ(data.bytes[1], 0x02);
            EXPECT_TRUE(std::all_of(data.bytes.begin() + 2, data.bytes.end(), [](std::uint8_t b) { return b == 0; }));
        }
        // Nothing much beyond what the command may send.
        EXPECT_LE(wfdctl::test::LargestAllocation(), 2 * kLargest);
    }
}

}  // namespace
