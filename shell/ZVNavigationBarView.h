#pragma once
// The navigation bar along the bottom of the main window: its background in
// the navigation-bar colour, its border lines, and the buttons previous,
// next, home, zoom out, zoom in, play, mute and settings, with the menu the
// settings button pops up. The window controller decides which buttons are
// enabled or hidden and where the mute button sits (at the bar's left edge
// or right of the play button); the bar lays the buttons out, draws them and
// turns a click (a left press and release on the same enabled button) into
// the button's action.
//
// Frames are in window points from the top left (as pointer events are).
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/platform/Event.h"
#include "shell/ZVGeometry.h"

struct ImDrawList;

namespace zavra::shell {

enum class ZVNavigationButton : int {
    Play,
    Mute,
    Previous,
    Next,
    Home,
    ZoomOut,
    ZoomIn,
    Settings,
};
inline constexpr int kNavigationButtonCount = 8;

// A border line of the navigation bar: a rectangle in the border colour.
struct ZVNavigationBarBorderView {
    ZVRect frame;  // window points from the top left
    void Draw(ImDrawList& list) const;
};

// An entry of the settings menu.
struct ZVMenuItem {
    std::string title;
    bool checked = false;
    std::function<void()> action;
};

class ZVNavigationBarView {
public:
    static constexpr double kHeight = 44.0;
    static constexpr double kButtonWidth = 44.0;
    static constexpr double kMenuItemHeight = 24.0;
    static constexpr double kMenuWidth = 150.0;

    struct Button {
        bool enabled = true;
        bool hidden = false;
        // A toggle's state, shown in its icon: muted, playing.
        bool on = false;
        ZVRect frame;  // empty while hidden
    };

    // The bar's frame in the window and the width of its border lines in
    // points (one device pixel: 1 / the backing scale).
    void SetFrame(const ZVRect& frame);
    const ZVRect& Frame() const { return frame_; }
    void SetBorderWidth(double width);
    double BorderWidth() const { return borderWidth_; }
    // Which of the two places the mute button takes: true at the bar's left
    // edge, false right of the play button.
    void SetMuteButtonAtLeftEdge(bool atLeftEdge);
    bool IsMuteButtonAtLeftEdge() const { return muteAtLeftEdge_; }

    const Button& GetButton(ZVNavigationButton which) const { return buttons_[Index(which)]; }
    void SetEnabled(ZVNavigationButton which, bool enabled) { buttons_[Index(which)].enabled = enabled; }
    void SetHidden(ZVNavigationButton which, bool hidden);
    void SetOn(ZVNavigationButton which, bool on) { buttons_[Index(which)].on = on; }
    // The top, left, centre and right border lines.
    const std::vector<ZVNavigationBarBorderView>& Borders() const { return borders_; }

    // Called with the button a click completed on.
    std::function<void(ZVNavigationButton)> action;

    // The settings menu, opened above the settings button; a click on an
    // item runs its action and closes the menu, a click elsewhere closes it.
    void PopUpMenu(std::vector<ZVMenuItem> items);
    bool IsMenuOpen() const { return menuOpen_; }
    void CloseMenu() { menuOpen_ = false; }
    const std::vector<ZVMenuItem>& MenuItems() const { return menu_; }
    ZVRect MenuFrame() const;

    // True when the pointer event is the bar's (over the bar, over the open
    // menu, or ending a press that began on a button).
    bool HandleEvent(const platform::Event& event);
    bool Contains(ZVPoint point) const;

    // Background, border lines and buttons; the open menu apart, since it
    // lies over everything else.
    void Draw(ImDrawList& list) const;
    void DrawMenu(ImDrawList& list) const;

private:
    static int Index(ZVNavigationButton which) { return static_cast<int>(which); }
    void Layout();
    int ButtonAt(ZVPoint point) const;
    bool HandleMenuEvent(const platform::Event& event, ZVPoint point);

    ZVRect frame_;
    double borderWidth_ = 1.0;
    bool muteAtLeftEdge_ = true;
    std::array<Button, kNavigationButtonCount> buttons_{};
    std::vector<ZVNavigationBarBorderView> borders_;
    int pressed_ = -1;
    bool menuOpen_ = false;
    std::vector<ZVMenuItem> menu_;
};

}  // namespace zavra::shell
