// The platform event queue and the last-known pointer state. The window's
// event pump and the engine's update may run on different threads, so the
// queue and the pointer state are guarded; records still leave in the order
// they entered.

#include "foundation/platform/EventQueue.h"

#include <deque>
#include <mutex>

namespace zavra::platform {
namespace {

struct PointerState {
    int32_t buttons = 0;
    int32_t x = 0;
    int32_t y = 0;
};

std::mutex& QueueMutex() {
    static std::mutex mutex;
    return mutex;
}

std::deque<Event>& Queue() {
    static std::deque<Event> queue;
    return queue;
}

PointerState& Pointer() {
    static PointerState state;
    return state;
}

}  // namespace

void PushEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(QueueMutex());
    Queue().push_back(event);
}

bool PollEvent(Event& out) {
    std::lock_guard<std::mutex> lock(QueueMutex());
    std::deque<Event>& queue = Queue();
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

int32_t GetMouseState(int32_t& x, int32_t& y) {
    std::lock_guard<std::mutex> lock(QueueMutex());
    const PointerState& state = Pointer();
    x = state.x;
    y = state.y;
    return state.buttons;
}

void SetMouseState(int32_t buttons, int32_t x, int32_t y) {
    std::lock_guard<std::mutex> lock(QueueMutex());
    Pointer() = PointerState{buttons, x, y};
}

bool IsKeyDown(int32_t) { return false; }

int32_t GetKeyModifiers() { return 0; }

}  // namespace zavra::platform
