// The process's open machine-wide mutexes, one node per name, shared by both
// platform files. A node is added the first time a name is taken and stays
// until the library is unloaded, so that taking a mutex again costs only the
// wait and the release. Lookups take no lock: nodes are only ever added at
// the head, and a node once published never changes its name.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>

namespace vellox::platform {

// Node: a struct with `Node* next` and `std::unique_ptr<char[]> name`.
template <typename Node>
class NamedRegistry {
public:
    // Sequentially consistent, as the taking off in Clear: a lookup that
    // does not see the nodes taken off was counted in by its caller before
    // it began, and Clear sees that count.
    Node* Find(const char* name) const {
        for (Node* node = head_.load(std::memory_order_seq_cst); node != nullptr; node = node->next) {
            if (std::strcmp(node->name.get(), name) == 0) return node;
        }
        return nullptr;
    }

    // The node of `name`, made by `make` (which returns a unique_ptr<Node>
    // with its name set) when there is none yet. Two threads that both make
    // one: the first published wins and the other's is thrown away, so that
    // one name always leads to one node. May throw what `make` throws.
    template <typename Make>
    Node* FindOrAdd(const char* name, Make make) {
        if (Node* found = Find(name)) return found;
        std::unique_ptr<Node> made = make();
        Node* head = head_.load(std::memory_order_seq_cst);
        for (;;) {
            for (Node* node = head; node != nullptr; node = node->next) {
                if (std::strcmp(node->name.get(), name) == 0) return node;
            }
            made->next = head;
            if (head_.compare_exchange_weak(head, made.get(), std::memory_order_seq_cst,
                                            std::memory_order_seq_cst)) {
                return made.release();
            }
        }
    }

    template <typename Visit>
    void ForEach(Visit visit) const {
        for (Node* node = head_.load(std::memory_order_acquire); node != nullptr; node = node->next) visit(*node);
    }

    // Unloading: takes every node off the list, then frees them unless
    // `inUse()` says that a thread may still be using one (one that counted
    // itself in before it looked a node up; a later one finds the list
    // empty). Nodes in use are kept, still reachable, to the process's end:
    // the library's destructor also runs at exit(), while other threads may
    // be inside a holder.
    template <typename InUse>
    void Clear(InUse inUse) {
        Node* node = head_.exchange(nullptr, std::memory_order_seq_cst);
        if (node == nullptr) return;
        if (inUse()) {
            Node* last = node;
            while (last->next != nullptr) last = last->next;
            last->next = kept_.load(std::memory_order_relaxed);
            while (!kept_.compare_exchange_weak(last->next, node, std::memory_order_relaxed)) {
            }
            return;
        }
        while (node != nullptr) {
            std::unique_ptr<Node> owned(node);
            node = node->next;
        }
    }

    void Clear() {
        Clear([] { return false; });
    }

private:
    std::atomic<Node*> head_{nullptr};
    std::atomic<Node*> kept_{nullptr};  // taken off while in use; never freed
};

// A NUL-terminated copy of a name for a node.
inline std::unique_ptr<char[]> CopyOfName(const char* name) {
    const std::size_t size = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), name, size);
    return copy;
}

}  // namespace vellox::platform
