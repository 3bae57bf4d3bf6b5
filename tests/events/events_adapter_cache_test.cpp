// The event filter's PAN adapter cache, in a process of its own because the
// cache is filled once per process: until the PAN adapter has been found,
// every event looks it up again and is dropped; once found, it is kept and
// never looked up again.
#include <string>
#include <vector>

#include "events/events_recorder.h"

namespace vellox::test {
namespace {

constexpr VELLOX_RESULT kRefused = VELLOX_CODE(0x80004005u);
const std::string kNotSet = "IsPanInterfaceEvent - g_panAdapterSet is false\r\n";
const std::string kDropped = "Vellox - InternalZAROEventCallback: not a pan interface event (00000102\r\n";

class AdapterCacheTest : public EventsFixture {};

TEST_F(AdapterCacheTest, LookedUpOnEachEventUntilFoundThenKept) {
    ASSERT_EQ(Register(&CallbackA), 0);

    struct NoAdapter {
        const char* name;
        void (*arrange)();
        std::vector<std::string> lookupMessages;  // level 55, before the filter's own
    };
    // The table is still empty in the first row, so a list call that
    // succeeds without a list finds no adapter either.
    const NoAdapter rows[] = {
        {"success without a list", [] { KetraSim_ForceListResult(0, 0); },
         {"BuildWfdAdapterListA - WifiGetAdapterList failed\r\n",
          "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"}},
        {"list refused", [] { KetraSim_ForceListResult(kRefused, 0); },
         {"BuildWfdAdapterListA - WifiGetAdapterList failed\r\n",
          "WifiPanGetWfdAdapterA - BuildWfdAdapterList failed\r\n"}},
        {"no adapters", [] {
             KetraSim_ClearForcedListResult();
             KetraSim_SetAdapters(nullptr, 0);
         },
         {"WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"}},
    };
    for (const NoAdapter& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        for (int event = 0; event < 2; ++event) {
            const std::uint32_t listCalls = KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST);
            Trace().Clear();
            Deliver(MakeEvent(kZeroAddress, 258));
            EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), listCalls + 1);
            std::vector<std::string> expected = row.lookupMessages;
            expected.push_back(kNotSet);
            expected.push_back(kDropped);
            EXPECT_EQ(Trace().Texts(), expected);
            EXPECT_EQ(Trace().Count(53, kNotSet), 1u);
            EXPECT_EQ(Trace().Count(53, kDropped), 1u);
        }
    }
    EXPECT_EQ(Order(), "");

    // Found: the event that finds it is forwarded.
    const KETRA_SIM_ADAPTER pan{0, {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01}, "PAN"};
    const KETRA_SIM_ADAPTER other{1, {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02}, "WLAN"};
    const KETRA_SIM_ADAPTER adapters[] = {pan, other};
    KetraSim_SetAdapters(adapters, 2);
    Deliver(MakeEvent(kPanAddress, 1, 1));
    EXPECT_EQ(Order(1), "A");

    // Kept: a new first adapter changes nothing, and no list is asked for.
    const KETRA_SIM_ADAPTER moved[] = {{0, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}, "NEW"}, pan};
    KetraSim_SetAdapters(moved, 2);
    const std::uint32_t listCalls = KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST);
    Deliver(MakeEvent(moved[0].abMacAddress, 1, 2));
    Deliver(MakeEvent(kPanAddress, 1, 3));
    EXPECT_EQ(Order(2), "");
    EXPECT_EQ(Order(3), "A");
    EXPECT_EQ(KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST), listCalls);
}

}  // namespace
}  // namespace vellox::test
