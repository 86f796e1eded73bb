/*
 * Collects timed events and frame samples in memory and turns them into one JSON document when
 * asked. Start has to come first for frames to be kept, because the limit is zero until then;
 * events are taken at any time. Writing leaves the recorded data as it is, so a log can be written
 * more than once and go on growing in between.
 */
#include "viewer/PerformanceLog.h"

#include <json/json.h>

#include <algorithm>
#include <iterator>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/StringFormat.h"
#include "foundation/Timer.h"

namespace zavra::viewer {

namespace {

// Indexed by EventCode, so the order must follow the enum: code 2 gives "document_shown". A new
// code needs its name at the same place here, and kEventCount then follows by itself.
constexpr const char* kEventNames[] = {"load_document", "document_loaded", "document_shown", "assets_loaded",
                                       "assets_processed"};
constexpr int kEventCount = static_cast<int>(std::size(kEventNames));

constexpr const char* kFileVersion = "1";
constexpr const char* kWroteMessage = "ZavraViewer: wrote performance log to %s";
constexpr const char* kWriteFailedMessage = "ZavraViewer::WritePerformanceLogJSON: couldn't write %s";
constexpr const char* kUnknownEventMessage = "PerformanceLog::AddEvent: unknown event code %d";

Json::Value FrameToJson(const PerformanceLog::Frame& frame) {
    Json::Value value(Json::objectValue);
    value["frame_time"] = static_cast<double>(frame.frameTime);
    value["loading_status"] = frame.loadingStatus;
    Json::Value& camera = value["camera"];
    camera["x"] = frame.camera.x;
    camera["y"] = frame.camera.y;
    camera["angle"] = static_cast<double>(frame.camera.rotation);
    camera["width"] = frame.camera.width;
    camera["height"] = frame.camera.height;
    Json::Value& viewport = value["viewport"];
    viewport["width"] = frame.viewport.width;
    viewport["height"] = frame.viewport.height;
    Json::Value& path = value["path"];
    path["step"] = frame.position.step;
    path["action"] = frame.position.action;
    return value;
}

}  // namespace

const char* PerformanceLog::EventName(int code) {
    return code >= 0 && code < kEventCount ? kEventNames[code] : "";
}

void PerformanceLog::Start(const std::string& documentId, int maxFrames) {
    documentId_ = documentId;
    events_.clear();
    frames_.clear();
    maxFrames_ = std::max(maxFrames, 0);
    // Room for the full number of frames is taken now, so that AddFrame never has to reallocate
    // while frames are being rendered. Clamping the maximum to zero first matters: a negative
    // number cast to size_t would ask for an enormous reserve.
    frames_.reserve(static_cast<size_t>(maxFrames_));
}

void PerformanceLog::AddEvent(int code) {
    if (code < 0 || code >= kEventCount) {
        Log(kLogWarn, kLogTagCore, StringFormat(kUnknownEventMessage, code));
        return;
    }
    events_.push_back(Event{code, GetTimeMs()});
}

void PerformanceLog::AddFrame(const Frame& frame) {
    if (static_cast<int>(frames_.size()) < maxFrames_) {
        frames_.push_back(frame);
    }
}

Json::Value PerformanceLog::ToJson() const {
    Json::Value root(Json::objectValue);
    root["version"] = kFileVersion;
    root["oid"] = documentId_;
    // Stays null while nothing was recorded, as readers of the file expect.
    Json::Value& events = root["events"];
    for (const Event& event : events_) {
        Json::Value entry(Json::objectValue);
        entry["id"] = EventName(event.code);
        entry["time"] = event.time;
        // The first append turns the null value into an array.
        events.append(entry);
    }
    Json::Value& frames = root["frames"];
    // Set to an array outright, so that a log without frames holds an empty list here and not
    // null.
    frames = Json::Value(Json::arrayValue);
    for (const Frame& frame : frames_) {
        frames.append(FrameToJson(frame));
    }
    return root;
}

bool PerformanceLog::WriteJSON(const Path& file) const {
    Json::StyledWriter writer;
    const std::string text = writer.write(ToJson());
    FileSystem& files = GetFileSystem();
    // Needed for the log messages only; the write itself takes the path as given.
    const std::string resolved = files.GetAbsolutePath(file);
    const int32_t written = files.WriteFile(file, text.data(), static_cast<int32_t>(text.size()));
    // A short write is a failure too: 4096 bytes written of a 5000-byte text returns false, just
    // as a negative result does.
    if (written < 0 || static_cast<size_t>(written) != text.size()) {
        Log(kLogWarn, kLogTagCore, StringFormat(kWriteFailedMessage, resolved.c_str()));
        return false;
    }
    Log(kLogInfo, kLogTagCore, StringFormat(kWroteMessage, resolved.c_str()));
    return true;
}

}  // namespace zavra::viewer
