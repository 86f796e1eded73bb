#pragma once
// A debug panel: drawn once per GUI frame while it is registered and visible.

namespace zavra::gui {

class UI {
public:
    UI() = default;
    // Unregisters the panel when the GUI context exists.
    virtual ~UI();
    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;

    // Registers the panel (once).
    virtual void Show();
    // Draws the panel's windows.
    virtual void Draw() = 0;

    // Opens the panel: sets `visible` and registers it when it was hidden.
    void Open();

    bool visible = false;
};

}  // namespace zavra::gui
