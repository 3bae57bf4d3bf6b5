// Shared by the event callback tests: three recording callbacks A, B and C,
// events for the simulated adapters, and a fixture that leaves the callback
// list empty (and the library unregistered) after every test.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/standins.h"

namespace vellox::test {

// The default adapters of the management stand-in.
inline constexpr std::uint8_t kPanAddress[6] = {0x02, 0x50, 0x41, 0x4e, 0x00, 0x01};
inline constexpr std::uint8_t kOtherAddress[6] = {0x02, 0x57, 0x4c, 0x41, 0x4e, 0x02};
inline constexpr std::uint8_t kZeroAddress[6] = {};

// An event with every byte chosen: the address, the code, `id` in the
// first four data bytes and a fixed pattern in the rest.
inline OVARN_EVENT MakeEvent(const std::uint8_t (&address)[6], std::uint32_t code, std::uint32_t id = 0) {
    OVARN_EVENT event{};
    std::memcpy(event.abInterfaceAddress, address, sizeof address);
    event.abReserved[0] = 0xA5;
    event.abReserved[1] = 0x5A;
    event.dwEventCode = code;
    std::memcpy(event.abEventData, &id, sizeof id);
    for (std::size_t i = sizeof id; i < sizeof event.abEventData; ++i) {
        event.abEventData[i] = static_cast<std::uint8_t>(0x30 + i);
    }
    return event;
}

inline std::uint32_t EventId(const OVARN_EVENT& event) {
    std::uint32_t id = 0;
    std::memcpy(&id, event.abEventData, sizeof id);
    return id;
}

// One call of a recording callback, with the event as it arrived.
struct RecordedCall {
    char who;
    void* context;
    OVARN_EVENT event;
};

// What the recording callbacks saw, and what each does after recording.
class CallRecord {
public:
    using Action = std::function<void(OVARN_EVENT* event)>;

    static CallRecord& Get() {
        static CallRecord record;
        return record;
    }

    void Add(char who, OVARN_EVENT* event, void* context) {
        Action action;
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(RecordedCall{who, context, *event});
            action = actions_[Slot(who)];
        }
        if (action) action(event);
    }

    // Set before the events that run it; cleared by the fixture.
    void SetAction(char who, Action action) {
        const std::lock_guard lock(mutex_);
        actions_[Slot(who)] = std::move(action);
    }

    void Clear() {
        const std::lock_guard lock(mutex_);
        calls_.clear();
        for (Action& action : actions_) action = nullptr;
    }

    std::vector<RecordedCall> Calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    // The callbacks that saw event `id`, in call order ("ABC").
    std::string Order(std::uint32_t id = 0) const {
        std::string order;
        for (const RecordedCall& call : Calls()) {
            if (EventId(call.event) == id) order += call.who;
        }
        return order;
    }

private:
    static std::size_t Slot(char who) { return static_cast<std::size_t>(who - 'A'); }

    mutable std::mutex mutex_;
    std::vector<RecordedCall> calls_;
    Action actions_[3];
};

inline void CallbackA(OVARN_EVENT* event, void* context) { CallRecord::Get().Add('A', event, context); }
inline void CallbackB(OVARN_EVENT* event, void* context) { CallRecord::Get().Add('B', event, context); }
inline void CallbackC(OVARN_EVENT* event, void* context) { CallRecord::Get().Add('C', event, context); }

inline VELLOX_RESULT Register(OVARN_CALLBACK_FUNCTION callback, void* context = nullptr) {
    OVARN_CALLBACK record{callback, context};
    return WifiPanRegisterWfdCallback(&record);
}

// Fixture: a fresh simulated world and an empty record; afterwards every
// callback used here is deregistered, which leaves the list empty and the
// library's registration withdrawn, whatever the test did.
class EventsFixture : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        CallRecord::Get().Clear();
    }

    void TearDown() override {
        KetraSim_WaitIdle();
        KetraSim_ForceRegisterResult(0, 0);
        KetraSim_ForceDeregisterResult(0, 0);
        KetraSim_SetRegisterHook(nullptr, nullptr);
        KetraSim_SetDeregisterHook(nullptr, nullptr);
        for (OVARN_CALLBACK_FUNCTION callback : {&CallbackA, &CallbackB, &CallbackC}) {
            WifiPanDeregisterWfdCallback(callback);
        }
        CallRecord::Get().Clear();
        StandInTest::TearDown();
    }

    // Through the management library's own delivery thread.
    static void Deliver(const OVARN_EVENT& event) {
        ASSERT_EQ(KetraSim_InjectEvent(&event), 1);
        KetraSim_WaitIdle();
    }

    static std::string Order(std::uint32_t id = 0) { return CallRecord::Get().Order(id); }
    static std::vector<RecordedCall> Calls() { return CallRecord::Get().Calls(); }
};

}  // namespace vellox::test
