// The registry of named nodes behind the machine-wide mutexes: one node per
// name however many threads ask for it first at once, every name found
// again, every node visited (a fork child resets them all), and nodes
// cleared only when nobody may be using them.
#include <atomic>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/named_registry.h"

namespace {

using vellox::platform::CopyOfName;
using vellox::platform::NamedRegistry;

std::atomic<int> g_alive{0};

struct Node {
    Node() { g_alive.fetch_add(1); }
    ~Node() { g_alive.fetch_sub(1); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node* next = nullptr;
    std::unique_ptr<char[]> name;
};

auto Maker(const char* name, std::atomic<int>& made) {
    return [name, &made] {
        made.fetch_add(1);
        auto node = std::make_unique<Node>();
        node->name = CopyOfName(name);
        return node;
    };
}

// Every name added is found again, by Find and by FindOrAdd (which then
// makes nothing), whatever was added after it; ForEach visits each once.
TEST(NamedRegistry, FindsEveryNameAndVisitsEveryNode) {
    const int alive = g_alive.load();
    {
        NamedRegistry<Node> registry;
        const std::vector<std::string> names = {"Global\\A", "Global\\B", "Global\\AB", "Global\\"};
        std::atomic<int> made{0};
        std::vector<Node*> nodes;
        for (const std::string& name : names) {
            nodes.push_back(registry.FindOrAdd(name.c_str(), Maker(name.c_str(), made)));
        }
        EXPECT_EQ(made.load(), static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(registry.Find(names[i].c_str()), nodes[i]);
            EXPECT_EQ(registry.FindOrAdd(names[i].c_str(), Maker(names[i].c_str(), made)), nodes[i]);
        }
        EXPECT_EQ(made.load(), static_cast<int>(names.size())) << "made a node for a name it had";
        EXPECT_EQ(registry.Find("Global\\C"), nullptr);
        std::set<Node*> visited;
        std::size_t visits = 0;
        registry.ForEach([&](Node& node) {
            visited.insert(&node);
            ++visits;
        });
        EXPECT_EQ(visits, names.size());
        EXPECT_EQ(visited, std::set<Node*>(nodes.begin(), nodes.end()));
        registry.Clear();
        EXPECT_EQ(registry.Find("Global\\A"), nullptr);
    }
    EXPECT_EQ(g_alive.load(), alive) << "cleared nodes not freed";
}

// Threads that all miss the name and all make a node before any publishes
// one: each is handed the one node published first, and the others' nodes
// are freed.
TEST(NamedRegistry, ThreadsAddingOneNameAtOnceGetOneNode) {
    constexpr int kThreads = 8;
    const int alive = g_alive.load();
    NamedRegistry<Node> registry;
    std::atomic<int> made{0};
    std::atomic<int> making{0};
    std::vector<Node*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            got[static_cast<std::size_t>(t)] = registry.FindOrAdd("Global\\ONE", [&] {
                // Until every thread has missed the name and is making one.
                making.fetch_add(1);
                while (making.load() < kThreads) std::this_thread::yield();
                return Maker("Global\\ONE", made)();
            });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(made.load(), kThreads);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[static_cast<std::size_t>(t)], got[0]) << "thread " << t;
    EXPECT_EQ(registry.Find("Global\\ONE"), got[0]);
    EXPECT_EQ(g_alive.load(), alive + 1) << "the nodes not published are not all freed";
    registry.Clear();
    EXPECT_EQ(g_alive.load(), alive);
}

// Cleared while in use: nothing is freed and the names are gone; the nodes
// stay (to the process's end) however often that happens. Cleared while
// not in use: all freed.
TEST(NamedRegistry, ClearFreesNothingThatMayBeInUse) {
    // Static: the nodes it keeps stay reachable to the end, as the
    // library's do.
    static NamedRegistry<Node> registry;
    const int alive = g_alive.load();
    std::atomic<int> made{0};
    for (const char* name : {"Global\\K1", "Global\\K2"}) registry.FindOrAdd(name, Maker(name, made));
    registry.Clear([] { return true; });
    EXPECT_EQ(registry.Find("Global\\K1"), nullptr);
    for (const char* name : {"Global\\K3", "Global\\K4", "Global\\K5"}) registry.FindOrAdd(name, Maker(name, made));
    registry.Clear([] { return true; });
    EXPECT_EQ(g_alive.load(), alive + 5);
    registry.FindOrAdd("Global\\F", Maker("Global\\F", made));
    registry.Clear([] { return false; });
    EXPECT_EQ(g_alive.load(), alive + 5);
    EXPECT_EQ(registry.Find("Global\\F"), nullptr);
}

}  // namespace
