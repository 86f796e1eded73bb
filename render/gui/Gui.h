#pragma once
// The debug panels' GUI layer over Dear ImGui: one GUI context per process,
// platform events turned into GUI input, the registered panels run once per
// GUI frame, and the GUI's draw lists drawn through the render back end with
// the GUI program. The engine calls Init and Shutdown; a host that shows the
// panels drives the rest. Frame thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/platform/Event.h"

struct ImDrawData;

namespace zavra::gui {

class UI;
class FrameTimes;

// Creates the GUI context; a second call keeps the first context.
void Init();
// Destroys the GUI context; GPU objects must have been released before.
void Shutdown();
bool IsInitialized();

// The GUI display size in points; no GUI frame runs until it exceeds 1 x 1.
void SetDisplaySize(int32_t width, int32_t height);
// True when the GUI consumed the event.
bool HandleEvent(const platform::Event& event);
void NewFrame();
// Ends the GUI frame and draws it.
void Render();
// Draws the GUI's draw lists of a frame through the renderer's back end.
void RenderDrawLists(ImDrawData* data);

// The GUI program, vertex buffer and font texture; need the renderer.
void CreateResources();
void ReleaseResources();

// Called when the key goes down while the GUI does not want the keyboard.
void RegisterHotKey(int32_t keyCode, std::function<void()> function);
// 1 when a function was removed, else 0.
int32_t UnregisterHotKey(int32_t keyCode);

// The GUI's key index of a platform key code: codes with bit 30 set (the
// arrows and other non-character keys) fold into 256..511.
int32_t KeyIndex(uint64_t keyCode);

// The "Frame times" window with this frame's total, renderer and job-system
// milliseconds; inside a GUI frame (between NewFrame and Render).
void ShowFrameTimes(float totalMs, float rendererMs, float jobSystemMs);
// The window's samples and switches; null without a GUI context.
FrameTimes* GetFrameTimes();

// The absolute path of the GUI's settings file.
std::string GetIniPath();

// Panels, in registration order; used by UI.
void RegisterPanel(UI* panel);
void UnregisterPanel(UI* panel);
bool IsRegistered(const UI* panel);

}  // namespace zavra::gui
