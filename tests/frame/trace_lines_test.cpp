// The line of each trace record is the line of the statement that writes
// it, also where a helper writes the message on its caller's behalf: each
// message below is looked up in the source, by the text of its call, and
// the record must carry that line. Messages of one operation from
// different call sites must carry different lines.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/standins.h"

namespace {

using vellox::test::DriverReply;
using vellox::test::TraceMessage;

// The 1-based number of the only line of `file` (under src/) that contains
// `marker`, counting only lines after the first one that contains `after`
// (all lines when it is empty); 0, with a failure, when there is none or
// more than one.
std::int32_t SourceLine(const std::string& file, const std::string& marker, const std::string& after) {
    std::ifstream in(std::string(VELLOX_SOURCE_DIR) + "/src/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::string text;
    std::int32_t number = 0;
    std::int32_t found = 0;
    int matches = 0;
    bool searching = after.empty();
    while (std::getline(in, text)) {
        ++number;
        if (!searching) {
            searching = text.find(after) != std::string::npos;
        } else if (text.find(marker) != std::string::npos) {
            found = number;
            ++matches;
        }
    }
    EXPECT_EQ(matches, 1) << "\"" << marker << "\" in " << file;
    return matches == 1 ? found : 0;
}

std::vector<std::uint8_t> U32s(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// One message that an operation is made to write, and the call in the
// source that writes it.
struct Site {
    std::string text;    // the whole text, or its start when `prefix`
    bool prefix;
    std::string file;    // under src/
    std::string marker;  // a piece of the writing line, found once in the file
    std::string after = {};  // where to start looking for it, when not at the top
};

struct Case {
    const char* name;
    std::function<void(vellox::test::DriverRecorder&)> run;
    std::vector<Site> sites;
};

void NoRecord(vellox::test::DriverRecorder&) {
    EXPECT_EQ(WifiPanGetWfdAdapterA(nullptr, nullptr, nullptr), TOVAL_E_INVALID_PARAMETER);
}

void EmptyTableThenRefusedList(vellox::test::DriverRecorder&) {
    OVARN_ADAPTER_RECORD_A record{};
    KetraSim_SetAdapters(nullptr, 0);
    EXPECT_EQ(WifiPanGetWfdAdapterA(&record, nullptr, nullptr), TOVAL_E_DEVICE_UNAVAILABLE);
    KetraSim_ForceListResult(TOVAL_E_FAIL, 0);
    std::uint32_t handle = 0;
    EXPECT_EQ(WifiPanGetWfdAdapterHandle(&handle, nullptr, nullptr), TOVAL_E_FAIL);
}

void ConnectedListRefusals(vellox::test::DriverRecorder& driver) {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, 0};
    OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145* list = nullptr;
    std::uint32_t size = 0;
    driver.OnCommand(1215, DriverReply::NotDone(0x00041BA1));
    EXPECT_LT(WifiPanGetConnectedWfdDeviceList(&header, &list, &size), 0);
    // Total 10000, a chunk of 5000 bytes (more than a response carries), none to follow.
    driver.OnCommand(1215, DriverReply::Done(U32s({10000, 5000, 0})));
    EXPECT_LT(WifiPanGetConnectedWfdDeviceList(&header, &list, &size), 0);
    EXPECT_EQ(list, nullptr);
}

void CapabilitiesQueries(vellox::test::DriverRecorder& driver) {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, 0};
    void* block = nullptr;
    std::uint32_t size = 0;
    driver.OnCommand(1218, DriverReply::Done(std::vector<std::uint8_t>(36, 0)));
    driver.OnCommand(1223, DriverReply::NotDone(0x00041BA1));
    EXPECT_LT(WifiPanGetWfdCapabilitiesAndStatus(&header, &block, &size), 0);
    EXPECT_EQ(block, nullptr);
}

void DiscoveredListRefusals(vellox::test::DriverRecorder&) {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)};
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = nullptr;
    EXPECT_EQ(WifiPanGetDiscoveredWfdDeviceList(&header, &list, nullptr, 0), TOVAL_E_INVALID_PARAMETER);
    KetraSim_SetAdapters(nullptr, 0);
    std::uint32_t size = 0;
    EXPECT_EQ(WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0), TOVAL_E_DEVICE_UNAVAILABLE);
    EXPECT_EQ(list, nullptr);
}

void QosRefusalAndRegistration(vellox::test::DriverRecorder& driver) {
    OVARN_WIFI_HEADER header{OVARN_WIFI_HEADER_MAX_VERSION, 136};
    std::uint8_t record[136] = {};
    driver.OnCommand(1239, DriverReply::NotDone(0x00041BA1));
    EXPECT_LT(WifiPanSetQosParameters(&header, record), 0);

    KetraSim_ForceRegisterResult(1, TOVAL_E_FAIL);
    OVARN_CALLBACK callback{};
    callback.pfnCallback = [](OVARN_EVENT*, void*) {};
    EXPECT_EQ(WifiPanRegisterWfdCallback(&callback), TOVAL_E_FAIL);
    KetraSim_ForceRegisterResult(0, 0);
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{
        {"AdapterRecordRefusedForNoPlace",
         NoRecord,
         {{"WifiPanGetWfdAdapterA - pPanAdapter is NULL\r\n", false, "driver/adapters.cpp", "form.nullRecord)"}}},
        {"AdapterRegistryMessagesOfOneLookup",
         EmptyTableThenRefusedList,
         {{"WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n", false, "driver/adapters.cpp", "form.emptyTable)"},
          {"BuildWfdAdapterListA - WifiGetAdapterList failed\r\n", false, "driver/adapters.cpp", "form.buildFailed)"},
          {"WifiPanGetWfdAdapterA - BuildWfdAdapterList failed\r\n", false, "driver/adapters.cpp",
           "form.getterBuildFailed)"},
          {"WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n", false, "driver/adapters.cpp",
           "\"WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed"}}},
        {"ListFetchRefusals",
         ConnectedListRefusals,
         {{"GetWFDConnectedDevListInternal - Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST failed\r\n", false,
           "wfd/list_fetch.cpp", "list.messages.notMade,"},
          {"GetWFDConnectedDevListInternal- chunk larger than a response can carry\r\n", false, "wfd/list_fetch.cpp",
           "list.messages.chunkTooLarge,"}}},
        // The rows are in discovered_list.cpp; the shared body that writes
        // them is in the header.
        {"DeviceListOperationRows",
         DiscoveredListRefusals,
         {{"WifiPanGetDiscoveredWfdDeviceList - Invalid parameter.\r\n", false, "wfd/list_operation.h",
           "row.messages.invalidParameter)"},
          {"WifiPanGetDiscoveredWfdDeviceList - TOVAL_E_DEVICE_UNAVAILABLE\r\n", false, "wfd/list_operation.h",
           "row.messages.deviceUnavailable)"}}},
        {"CapabilitiesQueryRows",
         CapabilitiesQueries,
         {{"WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_STATUS returned 0\r\n", false,
           "wfd/capabilities.cpp", "query.returned,"},
          {"WifiPanGetWfdCapabilitiesAndStatus - Q52_PAN_GET_WFD_VERSION failed with error ", true,
           "wfd/capabilities.cpp", "query.failed,"}}},
        {"QosAndRegistrationHelpers",
         QosRefusalAndRegistration,
         {{"WifiPanSetQosParameters - Q52_SET_PAN_QOS_PARAMETERS failed with error ", true, "wfd/qos_commands.cpp",
           "TraceCallFailed(VX_HERE,"},
          {"Vellox - WifiPanRegisterWfdCallback: Calling RegisterOvarnCallback...\r\n", false,
           "events/callback_list.cpp", "Perform(VX_HERE, kRegister);", "void RegisterEntry("},
          {"Vellox - WifiPanRegisterWfdCallback: RegisterOvarnCallback failed\r\n", false, "events/callback_list.cpp",
           "Perform(VX_HERE, kRegister);", "void RegisterEntry("}}},
    };
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

bool Matches(const TraceMessage& message, const Site& site) {
    return site.prefix ? message.text.starts_with(site.text) : message.text == site.text;
}

class TraceLinesTest : public vellox::test::StandInTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TraceLinesTest, EachMessageCarriesTheLineOfItsCall) {
    const Case& c = GetParam();
    c.run(Driver());
    const std::vector<TraceMessage> messages = Trace().Messages();
    std::map<std::string, std::set<std::int32_t>> linesByFile;
    std::map<std::string, std::set<std::string>> callsByFile;
    for (const Site& site : c.sites) {
        SCOPED_TRACE(site.text);
        const TraceMessage* written = nullptr;
        for (const TraceMessage& message : messages) {
            if (Matches(message, site)) written = &message;
        }
        ASSERT_NE(written, nullptr) << "message not written";
        EXPECT_EQ(written->file, "Vellox.cpp");
        EXPECT_EQ(written->line, SourceLine(site.file, site.marker, site.after));
        linesByFile[site.file].insert(written->line);
        callsByFile[site.file].insert(site.marker + site.after);
    }
    // Distinct calls in one file give distinct lines.
    for (const auto& [file, calls] : callsByFile) EXPECT_EQ(linesByFile[file].size(), calls.size()) << file;
}

INSTANTIATE_TEST_SUITE_P(Helpers, TraceLinesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A reader finds the source file of a record from its text: the name that
// leads a message (after "Vellox - ", for the callback operations) and the
// name of a function trace are written from one source file only.
TEST(TraceTextsTest, EachLeadingNameIsWrittenFromOneSourceFile) {
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    const std::regex leadingName("^(?:Vellox - )?([A-Z][A-Za-z0-9_]*)(?: - |- |: | |$)");
    std::map<std::string, std::set<std::string>> filesByName;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VELLOX_SOURCE_DIR) + "/src")) {
        const std::filesystem::path& path = entry.path();
        if ((path.extension() != ".cpp" && path.extension() != ".h") || path.parent_path().filename() == "platform") {
            continue;
        }
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = std::regex_replace(text.str(), std::regex(R"(extern "C")"), "");
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            const std::string content = (*it)[1];
            std::smatch name;
            if (std::regex_search(content, name, leadingName)) filesByName[name[1]].insert(path.filename().string());
        }
    }
    ASSERT_TRUE(filesByName.contains("WifiPanGetWfdAdapterA"));
    ASSERT_TRUE(filesByName.contains("GetWFDConnectedDevListInternal"));
    for (const auto& [name, files] : filesByName) {
        EXPECT_EQ(files.size(), 1u) << name << " is written from " << files.size() << " files";
    }
}

// Messages are written from the source files that hold their texts, and
// from the one header whose shared body writes rows of other files, which
// docs/tracing.md names. A new such header must be named there too.
TEST(TraceTextsTest, OnlyTheDocumentedHeaderWritesMessages) {
    const std::regex writes(R"(\b(VX_TRACE|VX_TRACE_TEXT|VX_FUNCTION_TRACE|VX_HERE|WriteTrace|WriteTraceText)\b)");
    const std::string src = std::string(VELLOX_SOURCE_DIR) + "/src";
    std::set<std::string> writers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".h") continue;
        const std::string name = std::filesystem::relative(path, src).generic_string();
        if (name == "frame/trace.h") continue;  // where the writers are defined
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        if (std::regex_search(source, writes)) writers.insert(name);
    }
    EXPECT_EQ(writers, std::set<std::string>{"wfd/list_operation.h"});
}

}  // namespace
