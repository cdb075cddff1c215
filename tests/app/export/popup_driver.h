// Drives the real popup with synthetic frames, as a user's clicks reach it: a centred popup in a
// 1366 x 768 window that shows the logical view 1:1.
#pragma once

#include "../../gui/gui_test_support.h"

#include "gui/popup.h"

#include <cmath>
#include <vector>

namespace quorvel::test {

class PopupDriver {
  public:
    explicit PopupDriver(Popup& popup) : m_popup(popup) {}

    // One frame with the mouse at body coordinates (bx, by); the events it gave.
    std::vector<PopupEvent> frameAt(int bx, int by, bool press, bool release, bool held,
                                    bool ctrl = false)
    {
        nextFrame(in, (1366 - m_popup.width()) / 2 + bx, (768 - m_popup.height()) / 2 + by);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = held;
        if (ctrl)
            in.setKey(UiKey::Ctrl);
        return m_popup.update(in);
    }
    std::vector<PopupEvent> click(int bx, int by, bool ctrl = false)
    {
        std::vector<PopupEvent> events = frameAt(bx, by, true, false, true, ctrl);
        const std::vector<PopupEvent> more = frameAt(bx, by, false, true, false, ctrl);
        events.insert(events.end(), more.begin(), more.end());
        return events;
    }
    std::vector<PopupEvent> clickButton(int i)
    {
        const sf::IntRect box = m_popup.button(i).box();
        return click(box.left + box.width / 2, box.top + box.height / 2);
    }
    std::vector<PopupEvent> clickCheckBox(int i)
    {
        const CheckBox& box = m_popup.checkBox(i);
        return click(box.x() + 12, box.y() + 12);
    }
    // Presses the slider where it takes `value` (the nearest value it can take there) and
    // releases.
    std::vector<PopupEvent> setSlider(int i, int value)
    {
        const Slider& s = m_popup.slider(i);
        int at = s.x();
        for (int mx = s.x(); mx < s.x() + s.width(); ++mx) {
            const double v = double(s.max() - s.min()) * (mx - s.x()) / s.width() + s.min();
            if (std::lround(v) <= value)
                at = mx;
        }
        return click(at, s.y() + 5);
    }
    // Clicks item `index` of list `i` (scrolled so the item is visible first).
    std::vector<PopupEvent> clickItem(int i, int index, bool ctrl = false)
    {
        ListBox& list = m_popup.list(i);
        if (index < list.first() || index >= list.first() + list.visibleRows())
            list.setFirst(index);
        return click(list.x() + 20, list.y() + ListBox::kRowHeight * (index - list.first()) + 8,
                     ctrl);
    }

    UiInput in = inputAt(0, 0);

  private:
    Popup& m_popup;
};

} // namespace quorvel::test
