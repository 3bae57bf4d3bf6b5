// Stress of the callback list, for ThreadSanitizer and AddressSanitizer as
// much as for the checks themselves: threads register and deregister while
// events arrive on the management library's delivery thread and on several
// threads at once, and callbacks change the list from inside deliveries.
//
// Checked afterwards, from what every call recorded:
// - a callback registered for the whole of a delivery got that event
//   exactly once, and no callback ever got an event twice;
// - no callback was called after its deregistration had returned (its
//   context is freed right after, so a late call is also a use after free);
// - the registration with the management library follows the list.
// The work is bounded (a fixed number of events and changes).
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "events/events_recorder.h"

namespace vellox::test {
namespace {

constexpr int kAnchors = 2;    // registered throughout
constexpr int kHoppers = 3;    // changed only from inside deliveries
constexpr int kChurners = 2;   // threads that register and deregister
constexpr int kPerChurner = 3; // slots owned by each of them
constexpr int kSlots = kAnchors + kHoppers + kChurners * kPerChurner;
constexpr int kFirstHopper = kAnchors;
constexpr int kFirstChurned = kAnchors + kHoppers;

constexpr int kCycles = 150;               // per churning thread
constexpr std::uint32_t kInjected = 1500;  // through the delivery thread
constexpr int kDeliverers = 2;
constexpr std::uint32_t kPerDeliverer = 400;  // on each delivering thread
constexpr std::uint32_t kEvents = 1 + kInjected + kDeliverers * kPerDeliverer;

enum Phase : int { kDeregistered, kRegistered, kDeregistering };

// A registration's context; a churned slot's is freed once its
// deregistration has returned.
struct Token {
    int slot;
};

struct Shared {
    std::atomic<std::uint64_t> clock{0};
    std::vector<std::atomic<std::uint32_t>> counts =
        std::vector<std::atomic<std::uint32_t>>(std::size_t{kSlots} * kEvents);
    std::array<std::atomic<int>, kSlots> phase{};
    std::atomic<std::uint32_t> lateCalls{0};
    std::atomic<std::uint32_t> wrongContexts{0};
    std::atomic<bool> toggle{false};
    std::array<Token, kSlots> fixedTokens{};

    std::atomic<std::uint32_t>& Count(int slot, std::uint32_t id) {
        return counts[static_cast<std::size_t>(slot) * kEvents + id];
    }
};

Shared* g_shared = nullptr;

void OnCall(int slot, OVARN_EVENT* event, void* context);

template <int N>
void SlotCallback(OVARN_EVENT* event, void* context) {
    OnCall(N, event, context);
}

template <int... N>
constexpr std::array<OVARN_CALLBACK_FUNCTION, sizeof...(N)> MakeFunctions(std::integer_sequence<int, N...>) {
    return {&SlotCallback<N>...};
}

constexpr std::array<OVARN_CALLBACK_FUNCTION, kSlots> kFunctions =
    MakeFunctions(std::make_integer_sequence<int, kSlots>{});

VELLOX_RESULT RegisterSlot(int slot, Token* token) {
    OVARN_CALLBACK record{kFunctions[static_cast<std::size_t>(slot)], token};
    return WifiPanRegisterWfdCallback(&record);
}

void OnCall(int slot, OVARN_EVENT* event, void* context) {
    Shared& shared = *g_shared;
    if (static_cast<Token*>(context)->slot != slot) ++shared.wrongContexts;
    if (shared.phase[static_cast<std::size_t>(slot)].load() == kDeregistered) ++shared.lateCalls;
    const std::uint32_t id = EventId(*event);
    if (id < kEvents) ++shared.Count(slot, id);

    // The hoppers: one moves itself to the end, one takes the third out and
    // puts it back, turn about.
    const std::size_t hopper = static_cast<std::size_t>(kFirstHopper + 2);
    if (slot == kFirstHopper) {
        RegisterSlot(slot, &shared.fixedTokens[static_cast<std::size_t>(slot)]);
    } else if (slot == kFirstHopper + 1) {
        if (shared.toggle.exchange(!shared.toggle.load())) {
            WifiPanDeregisterWfdCallback(kFunctions[hopper]);
        } else {
            RegisterSlot(static_cast<int>(hopper), &shared.fixedTokens[hopper]);
        }
    }
}

struct Window {
    std::uint64_t from;
    std::uint64_t to;
};

struct TimedDelivery {
    std::uint32_t id;
    Window window;
};

class EventsStressTest : public EventsFixture {
protected:
    void SetUp() override {
        EventsFixture::SetUp();
        shared_ = std::make_unique<Shared>();
        for (int slot = 0; slot < kSlots; ++slot) shared_->fixedTokens[static_cast<std::size_t>(slot)].slot = slot;
        g_shared = shared_.get();
    }

    void TearDown() override {
        KetraSim_WaitIdle();
        for (OVARN_CALLBACK_FUNCTION function : kFunctions) WifiPanDeregisterWfdCallback(function);
        EventsFixture::TearDown();
        g_shared = nullptr;
    }

    std::unique_ptr<Shared> shared_;
};

TEST_F(EventsStressTest, ChangesWhileEventsArriveFromSeveralThreads) {
    Shared& shared = *shared_;
    for (int slot = 0; slot < kFirstChurned; ++slot) {
        shared.phase[static_cast<std::size_t>(slot)] = kRegistered;
        ASSERT_EQ(RegisterSlot(slot, &shared.fixedTokens[static_cast<std::size_t>(slot)]), 0);
    }

    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (std::uint32_t id = 1; id <= kInjected; ++id) {
            const OVARN_EVENT event = MakeEvent(id % 2 == 0 ? kPanAddress : kZeroAddress, 1, id);
            EXPECT_EQ(KetraSim_InjectEvent(&event), 1);
        }
    });

    std::array<std::vector<TimedDelivery>, kDeliverers> timed;
    for (int d = 0; d < kDeliverers; ++d) {
        threads.emplace_back([&, d] {
            for (std::uint32_t i = 0; i < kPerDeliverer; ++i) {
                const std::uint32_t id = 1 + kInjected + static_cast<std::uint32_t>(d) * kPerDeliverer + i;
                const OVARN_EVENT event = MakeEvent(kPanAddress, 258, id);
                const std::uint64_t from = shared.clock++;
                EXPECT_EQ(KetraSim_DeliverNow(&event), 1);
                timed[static_cast<std::size_t>(d)].push_back({id, {from, shared.clock++}});
            }
        });
    }

    std::array<std::vector<Window>, kSlots> registered;
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&, c] {
            const int first = kFirstChurned + c * kPerChurner;
            std::array<std::unique_ptr<Token>, kPerChurner> tokens;
            std::array<std::uint64_t, kPerChurner> since{};
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                for (int k = 0; k < kPerChurner; ++k) {
                    const int slot = first + (k + cycle) % kPerChurner;
                    const auto own = static_cast<std::size_t>(slot - first);
                    tokens[own] = std::make_unique<Token>(Token{slot});
                    shared.phase[static_cast<std::size_t>(slot)] = kRegistered;
                    EXPECT_EQ(RegisterSlot(slot, tokens[own].get()), 0);
                    since[own] = shared.clock++;
                }
                for (int k = 0; k < kPerChurner; ++k) {
                    const int slot = first + (kPerChurner - 1 - k + cycle) % kPerChurner;
                    const auto own = static_cast<std::size_t>(slot - first);
                    const std::uint64_t until = shared.clock++;
                    shared.phase[static_cast<std::size_t>(slot)] = kDeregistering;
                    EXPECT_EQ(WifiPanDeregisterWfdCallback(kFunctions[static_cast<std::size_t>(slot)]), 0);
                    shared.phase[static_cast<std::size_t>(slot)] = kDeregistered;
                    tokens[own].reset();
                    registered[static_cast<std::size_t>(slot)].push_back({since[own], until});
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    KetraSim_WaitIdle();

    EXPECT_EQ(shared.lateCalls.load(), 0u);
    EXPECT_EQ(shared.wrongContexts.load(), 0u);
    std::uint32_t duplicates = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        for (std::uint32_t id = 1; id < kEvents; ++id) duplicates += shared.Count(slot, id) > 1 ? 1u : 0u;
    }
    EXPECT_EQ(duplicates, 0u);

    std::uint32_t missedByAnchors = 0;
    for (int slot = 0; slot < kAnchors; ++slot) {
        for (std::uint32_t id = 1; id < kEvents; ++id) missedByAnchors += shared.Count(slot, id) != 1 ? 1u : 0u;
    }
    EXPECT_EQ(missedByAnchors, 0u);

    std::uint32_t covered = 0;
    std::uint32_t missedWhileRegistered = 0;
    for (const auto& deliveries : timed) {
        for (const TimedDelivery& delivery : deliveries) {
            for (int slot = kFirstChurned; slot < kSlots; ++slot) {
                for (const Window& window : registered[static_cast<std::size_t>(slot)]) {
                    if (window.from < delivery.window.from && delivery.window.to < window.to) {
                        ++covered;
                        if (shared.Count(slot, delivery.id) != 1) ++missedWhileRegistered;
                    }
                }
            }
        }
    }
    RecordProperty("covered", static_cast<int>(covered));
    EXPECT_EQ(missedWhileRegistered, 0u) << "of " << covered;
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

// The list empties and fills again while a callback puts itself back from
// inside its deliveries, so registrations and withdrawals of the management
// library cross; afterwards the registration still follows the list.
TEST_F(EventsStressTest, RegistrationFollowsTheListWhileItEmptiesAndFills) {
    Shared& shared = *shared_;
    constexpr int kSolo = kFirstHopper;  // puts itself back on every call
    Token* const token = &shared.fixedTokens[kSolo];
    shared.phase[kSolo] = kRegistered;

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int cycle = 0; cycle < 2 * kCycles; ++cycle) {
            const VELLOX_RESULT registered = RegisterSlot(kSolo, token);
            const VELLOX_RESULT deregistered = WifiPanDeregisterWfdCallback(kFunctions[kSolo]);
            EXPECT_EQ(registered, 0);
            EXPECT_EQ(deregistered, 0);
        }
    });
    threads.emplace_back([] {
        for (std::uint32_t id = 1; id <= kInjected; ++id) {
            const OVARN_EVENT event = MakeEvent(kPanAddress, 1, id);
            EXPECT_EQ(KetraSim_InjectEvent(&event), 1);
        }
    });
    for (int d = 0; d < kDeliverers; ++d) {
        threads.emplace_back([d] {
            for (std::uint32_t i = 0; i < kPerDeliverer; ++i) {
                const OVARN_EVENT event =
                    MakeEvent(kZeroAddress, 1, 1 + kInjected + static_cast<std::uint32_t>(d) * kPerDeliverer + i);
                KetraSim_DeliverNow(&event);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    KetraSim_WaitIdle();

    std::uint32_t duplicates = 0;
    for (std::uint32_t id = 1; id < kEvents; ++id) duplicates += shared.Count(kSolo, id) > 1 ? 1u : 0u;
    EXPECT_EQ(duplicates, 0u);

    // A registration held by the management library means a callback in the
    // list: the next event reaches it.
    const OVARN_EVENT probe = MakeEvent(kPanAddress, 1, 0);
    if (KetraSim_DeliverNow(&probe) == 1) {
        EXPECT_EQ(shared.Count(kSolo, 0).load(), 1u);
    }
    shared.Count(kSolo, 0) = 0;

    // Where the library believes its registration held, it is held: a
    // registration either finds it so or makes it, and the next event comes.
    const std::uint32_t registerCalls = KetraSim_CallCount(KETRA_SIM_CALL_REGISTER);
    ASSERT_EQ(RegisterSlot(kSolo, token), 0);
    if (KetraSim_CallCount(KETRA_SIM_CALL_REGISTER) == registerCalls) {
        EXPECT_EQ(KetraSim_IsRegistered(), 1);
    }
    EXPECT_EQ(KetraSim_DeliverNow(&probe), 1);
    EXPECT_EQ(shared.Count(kSolo, 0).load(), 1u);
    EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
}

}  // namespace
}  // namespace vellox::test
