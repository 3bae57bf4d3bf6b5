// The library's lifetime, its blocks and one callback registration.
#include "session.h"

#include "errors.h"

namespace wfdctl {

// The library is usable even when its trace registration fails, which is
// all that WifiPanInitializeVellox's result tells.
LibrarySession::LibrarySession() { static_cast<void>(WifiPanInitializeVellox()); }

LibrarySession::~LibrarySession() { static_cast<void>(WifiPanUninitializeVellox()); }

void ReleaseWfdMemory::operator()(void* block) const {
    if (block != nullptr) static_cast<void>(WifiPanApiReleaseWfdMemory(block));
}

EventSubscription::EventSubscription() {
    OVARN_CALLBACK registration{&EventSubscription::OnEvent, this};
    Check("WifiPanRegisterWfdCallback", WifiPanRegisterWfdCallback(&registration));
}

EventSubscription::~EventSubscription() { static_cast<void>(WifiPanDeregisterWfdCallback(&EventSubscription::OnEvent)); }

void EventSubscription::OnEvent(OVARN_EVENT* event, void* context) {
    auto* self = static_cast<EventSubscription*>(context);
    if (event == nullptr || self == nullptr) return;
    try {
        {
            const std::lock_guard lock(self->mutex_);
            self->queue_.push_back(ReceivedEvent{*event, std::chrono::steady_clock::now()});
            ++self->received_;
        }
        self->arrived_.notify_one();
    } catch (...) {
        // Out of memory on the management library's thread: the event is
        // lost, the thread is not.
    }
}

std::optional<ReceivedEvent> EventSubscription::Next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return std::nullopt;
    ReceivedEvent event = queue_.front();
    queue_.pop_front();
    return event;
}

void EventSubscription::GiveBack(std::vector<ReceivedEvent> events) noexcept {
    if (events.empty()) return;
    try {
        {
            const std::lock_guard lock(mutex_);
            queue_.insert(queue_.begin(), events.begin(), events.end());
        }
        arrived_.notify_one();
    } catch (...) {
        // Out of memory: the events are not shown, the command's result
        // stands.
    }
}

std::uint64_t EventSubscription::Received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace wfdctl
