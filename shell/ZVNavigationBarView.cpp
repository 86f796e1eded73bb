/*
 * Keeps button rectangles and border lines as data derived from the bar's frame, then uses the
 * same rectangles for hit testing and for drawing, so what is seen and what can be clicked agree.
 * Setters that affect geometry store their value and run Layout. HandleEvent gives an open menu
 * the first turn, remembers the button a left press landed on in pressed_, and calls the action
 * when the release lands on it again. Menu items run their own callbacks instead. Drawing reads
 * this state and changes none of it.
 */
#include "shell/ZVNavigationBarView.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "shell/ZVColors.h"

namespace zavra::shell {

namespace {

constexpr double kIconSize = 18.0;
constexpr uint32_t kIconRGB = 0xFFFFFF;
constexpr uint32_t kMenuRGB = 0x1E2D44;
constexpr uint32_t kMenuHighlightRGB = 0x3181FF;
constexpr double kDisabledIconOpacity = 0.3;

// Opaque mixes only: the bars are blended with premultiplied alpha, where a
// translucent vertex colour would brighten instead of fade.
ZVColor Mix(const ZVColor& over, const ZVColor& under, double amount) {
    // With amount 0.3, a channel of 1.0 over one of 0.1 gives 0.1 + 0.9 * 0.3 = 0.37. Alpha is
    // fixed at 1.0 and the alpha of both inputs is ignored.
    return ZVColor{under.red + (over.red - under.red) * amount, under.green + (over.green - under.green) * amount,
                   under.blue + (over.blue - under.blue) * amount, 1.0};
}

ImVec2 At(double x, double y) { return ImVec2(float(x), float(y)); }

void FillRect(ImDrawList& list, const ZVRect& r, const ZVColor& color) {
    if (r.IsEmpty()) return;
    list.AddRectFilled(At(r.x, r.y), At(r.x + r.width, r.y + r.height), color.ToImGui());
}

// The icon of a button, centred on (cx, cy), kIconSize across.
void DrawIcon(ImDrawList& list, ZVNavigationButton which, bool on, double cx, double cy, uint32_t color) {
    const double h = kIconSize / 2.0;
    const float stroke = 2.0f;
    switch (which) {
        case ZVNavigationButton::Previous:
            // With h = 9 the tip is 9 left of the centre and the base 5.4 right of it; Next
            // mirrors these offsets.
            list.AddTriangleFilled(At(cx - h, cy), At(cx + h * 0.6, cy - h), At(cx + h * 0.6, cy + h), color);
            break;
        case ZVNavigationButton::Next:
            list.AddTriangleFilled(At(cx + h, cy), At(cx - h * 0.6, cy - h), At(cx - h * 0.6, cy + h), color);
            break;
        case ZVNavigationButton::Home:
            list.AddTriangleFilled(At(cx, cy - h), At(cx - h, cy), At(cx + h, cy), color);
            list.AddRectFilled(At(cx - h * 0.6, cy), At(cx + h * 0.6, cy + h), color);
            break;
        case ZVNavigationButton::ZoomOut:
        case ZVNavigationButton::ZoomIn:
            // Both zooms share the circle and the horizontal stroke; the vertical stroke turns the
            // minus into a plus.
            list.AddCircle(At(cx, cy), float(h), color, 24, stroke);
            list.AddLine(At(cx - h * 0.5, cy), At(cx + h * 0.5, cy), color, stroke);
            if (which == ZVNavigationButton::ZoomIn) list.AddLine(At(cx, cy - h * 0.5), At(cx, cy + h * 0.5), color, stroke);
            break;
        case ZVNavigationButton::Play:
            if (on) {  // playing: the pause sign
                list.AddRectFilled(At(cx - h * 0.7, cy - h), At(cx - h * 0.2, cy + h), color);
                list.AddRectFilled(At(cx + h * 0.2, cy - h), At(cx + h * 0.7, cy + h), color);
            } else {
                list.AddTriangleFilled(At(cx + h, cy), At(cx - h * 0.7, cy - h), At(cx - h * 0.7, cy + h), color);
            }
            break;
        case ZVNavigationButton::Mute:
            list.AddRectFilled(At(cx - h, cy - h * 0.35), At(cx - h * 0.5, cy + h * 0.35), color);
            list.AddTriangleFilled(At(cx - h * 0.6, cy), At(cx, cy - h), At(cx, cy + h), color);
            if (on) {  // muted: a cross where the waves were
                list.AddLine(At(cx + h * 0.3, cy - h * 0.4), At(cx + h, cy + h * 0.4), color, stroke);
                list.AddLine(At(cx + h * 0.3, cy + h * 0.4), At(cx + h, cy - h * 0.4), color, stroke);
            } else {
                // PathArcTo only adds points to the list's current path, and PathStroke draws and
                // clears it. Each arc is stroked before the next begins, or the two would be
                // joined by a line. The angles are radians around 0, which points right.
                list.PathArcTo(At(cx, cy), float(h * 0.6), -0.9f, 0.9f, 8);
                list.PathStroke(color, 0, stroke);
                list.PathArcTo(At(cx, cy), float(h), -0.9f, 0.9f, 10);
                list.PathStroke(color, 0, stroke);
            }
            break;
        case ZVNavigationButton::Settings:
            list.AddCircle(At(cx, cy), float(h * 0.55), color, 16, stroke + 1.0f);
            for (int i = 0; i < 8; ++i) {
                // Eight spokes, 45 degrees apart, run from 0.6 h to h, starting near the ring of
                // radius 0.55 h.
                const double a = i * 3.14159265358979 / 4.0;
                list.AddLine(At(cx + std::cos(a) * h * 0.6, cy + std::sin(a) * h * 0.6),
                             At(cx + std::cos(a) * h, cy + std::sin(a) * h), color, stroke + 1.0f);
            }
            break;
    }
}

bool IsPointer(uint64_t type) {
    namespace t = platform::EventType;
    return type == t::MouseDown || type == t::MouseUp || type == t::MouseMove || type == t::MouseWheel;
}

// The button field is tested as a bit mask, so other bits set beside the left one don't matter.
bool IsLeft(const platform::Event& event) { return (event.button & platform::MouseButton::Left) != 0; }

}  // namespace

void ZVNavigationBarBorderView::Draw(ImDrawList& list) const {
    FillRect(list, frame, ZVColors::NavigationBarBorderColor());
}

void ZVNavigationBarView::SetFrame(const ZVRect& frame) {
    frame_ = frame;
    Layout();
}

void ZVNavigationBarView::SetBorderWidth(double width) {
    borderWidth_ = width;
    Layout();
}

void ZVNavigationBarView::SetMuteButtonAtLeftEdge(bool atLeftEdge) {
    muteAtLeftEdge_ = atLeftEdge;
    Layout();
}

void ZVNavigationBarView::SetHidden(ZVNavigationButton which, bool hidden) {
    buttons_[Index(which)].hidden = hidden;
    Layout();
}

// Recomputes every button frame and border from the stored settings. Slots are fixed: hiding a
// button leaves a gap and doesn't move its neighbours.
void ZVNavigationBarView::Layout() {
    const double top = frame_.y;
    const double height = frame_.height;
    auto place = [&](ZVNavigationButton which, double x) {
        Button& b = buttons_[Index(which)];
        // A hidden button gets an empty frame, which ButtonAt and Draw skip and MenuFrame takes as
        // a sign to fall back to the bar's edge.
        b.frame = b.hidden ? ZVRect{} : ZVRect{x, top, kButtonWidth, height};
    };
    // Left group: play, then mute at the left edge or right of play.
    place(ZVNavigationButton::Play, frame_.x);
    // At the left edge mute takes the same slot as play. ButtonAt meets play first, so clicks
    // there reach mute only while play is hidden.
    place(ZVNavigationButton::Mute, muteAtLeftEdge_ ? frame_.x : frame_.x + kButtonWidth);
    // Centre group: previous and next around home and the zooms.
    const ZVNavigationButton centre[] = {ZVNavigationButton::Previous, ZVNavigationButton::Home,
                                         ZVNavigationButton::ZoomOut, ZVNavigationButton::ZoomIn,
                                         ZVNavigationButton::Next};
    const double centreWidth = kButtonWidth * std::size(centre);
    // For a bar at x = 0 and 800 wide, the five buttons take 220, so the group starts at 290 and
    // its last button at 466.
    const double centreLeft = frame_.x + (frame_.width - centreWidth) / 2.0;
    for (size_t i = 0; i < std::size(centre); ++i) place(centre[i], centreLeft + kButtonWidth * double(i));
    // Right group: settings at the right edge.
    place(ZVNavigationButton::Settings, frame_.x + frame_.width - kButtonWidth);

    const double w = borderWidth_;
    // The side lines lie just outside the centre group, while the line after previous straddles
    // the boundary: with the group at 290 and w = 1 it covers 333.5 to 334.5.
    borders_ = {
        {ZVRect{frame_.x, top, frame_.width, w}},                                     // top
        {ZVRect{centreLeft - w, top, w, height}},                                     // left of the centre group
        {ZVRect{centreLeft + kButtonWidth * 1.0 - w / 2.0, top, w, height}},          // centre: after previous
        {ZVRect{centreLeft + centreWidth, top, w, height}},                           // right of the centre group
    };
}

bool ZVNavigationBarView::Contains(ZVPoint point) const {
    // Half-open in y from the top, as in x.
    return !frame_.IsEmpty() && point.x >= frame_.x && point.x < frame_.x + frame_.width && point.y >= frame_.y &&
           point.y < frame_.y + frame_.height;
}

// Returns the first match in enum order, or -1 between buttons. Disabled buttons are found too, so
// HandleEvent has to check enabled itself.
int ZVNavigationBarView::ButtonAt(ZVPoint point) const {
    for (int i = 0; i < kNavigationButtonCount; ++i) {
        const ZVRect& f = buttons_[i].frame;
        if (buttons_[i].hidden || f.IsEmpty()) continue;
        if (point.x >= f.x && point.x < f.x + f.width && point.y >= f.y && point.y < f.y + f.height) return i;
    }
    return -1;
}

void ZVNavigationBarView::PopUpMenu(std::vector<ZVMenuItem> items) {
    menu_ = std::move(items);
    // An empty list leaves the menu closed.
    menuOpen_ = !menu_.empty();
}

// The menu sits on top of the bar with its right edge on that of the settings button. With three
// items and a bar at y = 556 it is 72 high and starts at 484. On a bar narrower than the menu, x
// is held at the bar's left edge.
ZVRect ZVNavigationBarView::MenuFrame() const {
    const ZVRect& anchor = buttons_[Index(ZVNavigationButton::Settings)].frame;
    const double height = kMenuItemHeight * double(menu_.size());
    const double right = anchor.IsEmpty() ? frame_.x + frame_.width : anchor.x + anchor.width;
    return ZVRect{std::max(frame_.x, right - kMenuWidth), frame_.y - height, kMenuWidth, height};
}

bool ZVNavigationBarView::HandleMenuEvent(const platform::Event& event, ZVPoint point) {
    const ZVRect menu = MenuFrame();
    const bool inside = point.x >= menu.x && point.x < menu.x + menu.width && point.y >= menu.y &&
                        point.y < menu.y + menu.height;
    // Items act on the release. A press inside only reaches the final return, which keeps it from
    // whatever lies below.
    if (event.type == platform::EventType::MouseUp && IsLeft(event) && inside) {
        // A release 50 points below the menu's top gives 50 / 24, cut to item 2. The point is
        // inside, so the quotient isn't negative.
        const size_t index = static_cast<size_t>((point.y - menu.y) / kMenuItemHeight);
        // Closed before the action runs, so an action that calls PopUpMenu leaves its new menu
        // open.
        menuOpen_ = false;
        if (index < menu_.size() && menu_[index].action) {
            auto run = menu_[index].action;  // the action may replace the menu
            run();
        }
        return true;
    }
    // A press outside closes the menu, as a context menu does, and goes no
    // further.
    if (event.type == platform::EventType::MouseDown && !inside) {
        menuOpen_ = false;
        // Forgetting the press means that clicking settings while its menu is open just closes it:
        // the release that follows finds no pressed button and can't reopen it.
        pressed_ = -1;
        return true;
    }
    return inside;
}

bool ZVNavigationBarView::HandleEvent(const platform::Event& event) {
    if (!IsPointer(event.type)) return false;
    const ZVPoint point{double(event.mouse.x), double(event.mouse.y)};
    if (menuOpen_ && HandleMenuEvent(event, point)) return true;
    const bool over = Contains(point);
    if (event.type == platform::EventType::MouseDown && IsLeft(event) && over) {
        // A press between buttons stores -1 but still belongs to the bar.
        pressed_ = ButtonAt(point);
        return true;
    }
    if (event.type == platform::EventType::MouseUp && IsLeft(event) && pressed_ >= 0) {
        const int pressed = pressed_;
        // Cleared before the callback, so a callback that feeds events back in finds no press
        // pending.
        pressed_ = -1;
        const Button& b = buttons_[pressed];
        // The button's state is checked at the release because it may have been disabled or hidden
        // since the press. Releasing elsewhere cancels the click, yet the event still counts as
        // handled.
        if (over && ButtonAt(point) == pressed && b.enabled && !b.hidden && action) {
            action(static_cast<ZVNavigationButton>(pressed));
        }
        return true;
    }
    // A press that began on a button keeps the pointer until it ends.
    return over || pressed_ >= 0;
}

void ZVNavigationBarView::Draw(ImDrawList& list) const {
    if (frame_.IsEmpty()) return;
    const ZVColor& background = ZVColors::NavigationBarBackgroundColor();
    FillRect(list, frame_, background);
    for (const auto& border : borders_) border.Draw(list);
    const ZVColor icon = ZVColorWithIntegerValue(kIconRGB);
    // The loop index doubles as the enum value, so ZVNavigationButton must stay contiguous from 0
    // and match kNavigationButtonCount.
    for (int i = 0; i < kNavigationButtonCount; ++i) {
        const Button& b = buttons_[i];
        if (b.hidden || b.frame.IsEmpty()) continue;
        const ZVColor color = b.enabled ? icon : Mix(icon, background, kDisabledIconOpacity);
        DrawIcon(list, static_cast<ZVNavigationButton>(i), b.on, b.frame.x + b.frame.width / 2.0,
                 b.frame.y + b.frame.height / 2.0, color.ToImGui());
    }
}

void ZVNavigationBarView::DrawMenu(ImDrawList& list) const {
    if (!menuOpen_) return;
    const ZVColor icon = ZVColorWithIntegerValue(kIconRGB);
    const ZVRect menu = MenuFrame();
    FillRect(list, menu, ZVColorWithIntegerValue(kMenuRGB));
    for (size_t i = 0; i < menu_.size(); ++i) {
        const double y = menu.y + kMenuItemHeight * double(i);
        if (menu_[i].checked) {
            FillRect(list, ZVRect{menu.x, y, menu.width, kMenuItemHeight}, ZVColorWithIntegerValue(kMenuHighlightRGB));
        }
        // Both prefixes are two characters; the checked row also gets the highlight behind it.
        const std::string text = (menu_[i].checked ? "* " : "  ") + menu_[i].title;
        // Centres the text in its row: a 13 point font leaves (24 - 13) / 2 = 5.5 above. The size
        // comes from ImGui's current font, so a font must be set when this runs.
        list.AddText(At(menu.x + 8.0, y + (kMenuItemHeight - ImGui::GetFontSize()) / 2.0), icon.ToImGui(),
                     text.c_str());
    }
}

}  // namespace zavra::shell
