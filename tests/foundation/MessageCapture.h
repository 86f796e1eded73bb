/*
 * Stores messages as separate level, tag and text, so a test can search for a fragment at a given
 * level. The sink is a plain function, so the list and its mutex are static and shared between
 * instances; captures must not overlap, as the first one destroyed would end capturing for the
 * other.
 */
#pragma once
// Collects the log messages of one test; restores the standard output sink
// when it goes out of scope.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"

namespace zavra::test {

struct CapturedMessage {
    unsigned level;
    std::string tag;
    std::string text;
};

class MessageCapture {
public:
    MessageCapture() {
        Messages().clear();
        SetLogSink(&Capture);
    }
    ~MessageCapture() { SetLogSink(&StandardOutputLogSink); }
    // A copy's destructor would restore the standard sink while the original still captures.
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<CapturedMessage> messages() const {
        // The list is copied under the lock, so callers search their copy while other threads go
        // on logging.
        std::lock_guard<std::mutex> lock(Mutex());
        return Messages();
    }

    bool Contains(const std::string& fragment, unsigned level) const {
        for (const CapturedMessage& m : messages()) {
            if (m.level == level && m.text.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool ContainsText(const std::string& fragment) const {
        for (const CapturedMessage& m : messages()) {
            if (m.text.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    static std::vector<CapturedMessage>& Messages() {
        static std::vector<CapturedMessage> messages;
        return messages;
    }
    // Jobs log from the worker thread.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static void Capture(unsigned level, const char* tag, const std::string& message) {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back({level, tag, message});
    }
};

}  // namespace zavra::test
