// Owners for what wfdctl takes from the library: the initialised library
// itself, the blocks it hands out, and a callback registration with the
// queue that its events land in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <vellox/vellox.h>

namespace wfdctl {

// WifiPanInitializeVellox on construction, WifiPanUninitializeVellox on
// destruction: every run of wfdctl is framed by the pair.
class LibrarySession {
public:
    LibrarySession();
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;
};

// Gives a block back through WifiPanApiReleaseWfdMemory, never otherwise.
struct ReleaseWfdMemory {
    void operator()(void* block) const;
};

template <typename T>
using WfdBlock = std::unique_ptr<T, ReleaseWfdMemory>;

// An event as received, with when it arrived.
struct ReceivedEvent {
    OVARN_EVENT event;
    std::chrono::steady_clock::time_point arrival;
};

// Registers one callback on construction (throws OperationFailed when the
// library refuses) and deregisters it on destruction; once destroyed, no
// event reaches it any more. Events are queued for the owning thread. One
// subscription at a time: the library keys registrations by function.
class EventSubscription {
public:
    EventSubscription();
    ~EventSubscription();
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    // The next event, waiting at most `timeout`; nothing when none came.
    std::optional<ReceivedEvent> Next(std::chrono::milliseconds timeout);
    // Puts events taken with Next back in front of those still queued, in
    // their order: a command that waited on them but did not show them
    // leaves them to whoever shows events (the shell). Not counted again.
    void GiveBack(std::vector<ReceivedEvent> events) noexcept;
    std::uint64_t Received() const;

private:
    static void OnEvent(OVARN_EVENT* event, void* context);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ReceivedEvent> queue_;
    std::uint64_t received_ = 0;
};

}  // namespace wfdctl
