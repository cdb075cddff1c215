// Sections: building; show, close and memory; the keyboard; per-frame handling; drawing.
#include "gui/popup.h"

#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

#include <SFML/Graphics/RenderTarget.hpp>

#include <algorithm>
#include <utility>

namespace quorvel {

// The view set here lasts only until recentre, which gives it a new size and centre on each show
// and resize.
Popup::Popup()
    : m_view(sf::FloatRect(0, 0, 1366, 768)), m_title("", uiResources().interfaceFont, kTextSize)
{
}

void Popup::setBuilder(PopupKind kind, Builder build, Builder afterRestore)
{
    // Setting a kind again replaces both callables. They are kept and run on each show of the
    // kind: build fills the emptied popup, afterRestore runs once the remembered choices are back
    // in the widgets.
    m_builders[kind] = std::move(build);
    m_afterRestore[kind] = std::move(afterRestore);
}

// The returned reference is good only until the next show, which clears the widget containers. The
// position in the container becomes the index that events report, so the order of the add calls
// matters to whoever reads them.
Button& Popup::addButton(int x, int y, const std::string& label)
{
    return m_buttons.emplace_back(x, y, -1, 8, label);
}

CheckBox& Popup::addCheckBox(int x, int y, const std::string& label)
{
    return m_checkBoxes.emplace_back(x, y, label);
}

Slider& Popup::addSlider(const SliderOptions& options)
{
    return m_sliders.emplace_back(options);
}

ListBox& Popup::addListBox(const ListBoxOptions& options)
{
    return m_lists.emplace_back(options);
}

sf::Text& Popup::addText(int x, int y, const std::string& text, unsigned size)
{
    // Decoded explicitly, because building an sf::String straight from a std::string reads the
    // bytes in the locale's encoding and would garble non-ASCII UTF-8.
    sf::Text& t = m_texts.emplace_back(sf::String::fromUtf8(text.begin(), text.end()),
                                       uiResources().interfaceFont, size);
    t.setPosition(static_cast<float>(x), static_cast<float>(y));
    t.setFillColor(theme()[Colour::blocktext]);
    return t;
}

sf::Text& Popup::addWrappedText(int x, int y, const std::string& text, int width, unsigned size)
{
    // Broken at the last space that fits, or within a word (a long path) wider than the line.
    const sf::Font& font = uiResources().interfaceFont;
    const sf::String in = sf::String::fromUtf8(text.begin(), text.end());
    const auto limit = static_cast<float>(width);
    sf::String out;
    float line = 0;
    std::size_t lineStart = 0; // in `out`
    // Index in `out` of the latest space on the current line, or InvalidPos for none. Each new
    // line resets it; a stale index would turn a space of an earlier line into a break.
    std::size_t lastSpace = sf::String::InvalidPos;
    for (std::size_t i = 0; i < in.getSize(); ++i) {
        const sf::Uint32 c = in[i];
        if (c == '\n') {
            out += c;
            line = 0;
            lineStart = out.getSize();
            lastSpace = sf::String::InvalidPos;
            continue;
        }
        const float advance = font.getGlyph(c, size, false).advance;
        // With a limit of 50 and glyphs 10 wide, "abc defg" overflows at "e": the space at index 3
        // becomes the break, "d" is carried over and measured again as 10, and the result is
        // "abc\ndefg". The second condition lets a line take at least one character, so a glyph
        // wider than the limit does not put an empty line before itself.
        if (line + advance > limit && out.getSize() > lineStart) {
            // A space that does not fit becomes the break itself, so the next line does not start
            // with a blank.
            if (c == ' ') {
                out += sf::Uint32('\n');
                line = 0;
                lineStart = out.getSize();
                lastSpace = sf::String::InvalidPos;
                continue;
            }
            if (lastSpace != sf::String::InvalidPos) {
                out[lastSpace] = '\n';
                lineStart = lastSpace + 1;
            } else {
                out += sf::Uint32('\n');
                lineStart = out.getSize();
            }
            lastSpace = sf::String::InvalidPos;
            line = 0;
            // Measures what moved to the new line after a break at a space. After a break within a
            // word nothing moved, and the width stays 0.
            for (std::size_t k = lineStart; k < out.getSize(); ++k)
                line += font.getGlyph(out[k], size, false).advance;
        }
        // Noted before the append, while the size of `out` is still the index this space is about
        // to get.
        if (c == ' ')
            lastSpace = out.getSize();
        out += c;
        line += advance;
    }
    const std::basic_string<sf::Uint8> utf8 = out.toUtf8();
    return addText(x, y, std::string(utf8.begin(), utf8.end()), size);
}

void Popup::addPicture(const sf::IntRect& region, int x, int y)
{
    m_pictures.push_back({region, static_cast<float>(x), static_cast<float>(y), true});
}

void Popup::show(PopupKind kind, int argument, const std::string& detail)
{
    // A kind that another takes the place of (the search popup replaced by its count of
    // replaced cells) keeps its choices as if it had closed.
    if (m_open)
        saveMemory();
    m_open = true;
    // saveMemory files the choices under m_kind and reads them from the widgets, so it has to come
    // before this assignment and the clears below.
    m_kind = kind;
    m_argument = argument;
    m_detail = detail;
    // Only a positive value counts down in update; zero or less means the popup stays until
    // something closes it.
    m_autoClose = -1;
    m_dragging = false;
    // It may point at a button of the previous popup, which the clear below destroys.
    m_defaultButton = nullptr;
    // Makes the first update skip Escape and handleKeys, so a key still reported as pressed from
    // opening the popup does not act inside it.
    m_keysWait = true;
    // Identifies this showing. Events carry the number, and endAction uses it to tell this popup
    // from one shown later, even of the same kind.
    ++m_showCount;
    m_buttons.clear();
    m_checkBoxes.clear();
    m_sliders.clear();
    m_lists.clear();
    m_texts.clear();
    m_pictures.clear();

    const auto described = m_descriptions.find(kind);
    m_spec = described != m_descriptions.end() ? described->second : PopupDescription{};
    m_width = m_spec.width;
    m_height = m_spec.height;
    m_titleString = m_spec.title;
    const Theme& t = theme();
    const auto fw = static_cast<float>(m_width);
    const auto fh = static_cast<float>(m_height);
    m_body.setSize({fw, fh});
    m_body.setPosition(0, 0);
    m_body.setFillColor(t[Colour::background]);
    m_body.setOutlineThickness(1);
    m_body.setOutlineColor(t[Colour::focusoutline]);
    // SFML draws a positive outline outside the shape, so the bar starts one unit further left and
    // is two wider to cover it. The body's corner is the origin, which puts the bar at negative y.
    m_titleBar.setSize({fw + 2, 32});
    m_titleBar.setPosition(-1, -32);
    m_titleBar.setFillColor(t[Colour::focusoutline]);
    m_title.setString(m_titleString);
    m_title.setPosition(8, -24);
    // The title stands in the body's colour on the focus-coloured bar, the one pair both themes
    // choose to contrast: a body text colour hardly showed on it.
    m_title.setFillColor(t[Colour::background]);

    if (const auto built = m_builders.find(kind); built != m_builders.end() && built->second)
        built->second(*this);
    recentre();
    m_shadow.setSize({fw, fh + 32});
    m_shadow.setPosition(10, -22);
    m_shadow.setFillColor(t[Colour::popupshadow]);
    // Runs after the builder, since the widgets must exist and the remembered values are meant to
    // replace the builder's defaults. The afterRestore step then sees the final choices and can
    // adjust whatever depends on them.
    restoreMemory();
    if (const auto after = m_afterRestore.find(kind);
        after != m_afterRestore.end() && after->second)
        after->second(*this);
    // Last, because the stops record addresses and boxes: a widget added or moved after this would
    // be missing from the Tab order or framed in its old place.
    collectFocusStops();
}

// --- The keyboard ----------------------------------------------------------------------------

void Popup::collectFocusStops()
{
    m_stops.clear();
    const auto add = [&](PopupEvent::Type type, const auto& widgets, auto box) {
        int i = 0;
        for (const auto& w : widgets)
            m_stops.push_back({type, &w, i++, box(w)});
    };
    add(PopupEvent::Type::Slider, m_sliders,
        [](const Slider& s) { return sf::IntRect(s.x(), s.y(), s.width(), Slider::kHeight); });
    add(PopupEvent::Type::CheckBox, m_checkBoxes, [](const CheckBox& c) {
        const sf::FloatRect a = c.area();
        return sf::IntRect(static_cast<int>(a.left), static_cast<int>(a.top),
                           static_cast<int>(a.width), static_cast<int>(a.height));
    });
    add(PopupEvent::Type::List, m_lists,
        [](const ListBox& l) { return sf::IntRect(l.x(), l.y(), l.width(), l.height()); });
    add(PopupEvent::Type::Button, m_buttons, [](const Button& b) { return b.box(); });
    // Reading order: by line, then from left to right; a widget whose middle lies within
    // another's height reads on its line.
    std::stable_sort(m_stops.begin(), m_stops.end(), [](const FocusStop& a, const FocusStop& b) {
        // For example, a box at top 10 with height 20 has its middle at 20, which lies within a
        // box at top 18 with height 17, so the two share a line and the left edge decides.
        const int middleA = a.box.top + a.box.height / 2;
        const int middleB = b.box.top + b.box.height / 2;
        const bool sameLine = (middleA >= b.box.top && middleA < b.box.top + b.box.height) ||
                              (middleB >= a.box.top && middleB < a.box.top + a.box.height);
        if (!sameLine)
            return middleA < middleB;
        return a.box.left < b.box.left;
    });
    // The first input that is shown gets the initial focus. Without one it goes to the default
    // button, and with neither it stays -1, which focus takes as no stop.
    m_firstFocus = -1;
    for (std::size_t i = 0; i < m_stops.size() && m_firstFocus < 0; ++i)
        if (m_stops[i].type != PopupEvent::Type::Button && stopShown(m_stops[i]))
            m_firstFocus = static_cast<int>(i);
    for (std::size_t i = 0; i < m_stops.size() && m_firstFocus < 0; ++i)
        if (m_stops[i].widget == m_defaultButton)
            m_firstFocus = static_cast<int>(i);
    // Draw frames this stop, so no frame appears until an update has set it.
    m_shownFocus = -1;
}

bool Popup::stopShown(const FocusStop& stop) const
{
    switch (stop.type) {
    case PopupEvent::Type::Slider:
        // The cast relies on the type stored beside the pointer when the stop was collected.
        return static_cast<const Slider*>(stop.widget)->shown;
    case PopupEvent::Type::CheckBox:
        return static_cast<const CheckBox*>(stop.widget)->visible;
    default:
        return true;
    }
}

// Gives -1 both when nothing has the focus and when the focus belongs to a widget outside this
// popup. Only addresses are compared, so the pointer is not followed.
int Popup::focusIndex(const UiInput& input) const
{
    if (!input.keyboardFocus)
        return -1;
    for (std::size_t i = 0; i < m_stops.size(); ++i)
        if (m_stops[i].widget == input.keyboardFocus)
            return static_cast<int>(i);
    return -1;
}

const void* Popup::focusedWidget(const UiInput& input) const
{
    const int i = focusIndex(input);
    return i >= 0 ? m_stops[static_cast<std::size_t>(i)].widget : nullptr;
}

void Popup::focus(UiInput& input, int stop)
{
    for (ListBox& l : m_lists)
        l.focused = false;
    // An index out of range drops the focus, but only when a widget of this popup holds it; the
    // focus of anything else is left alone.
    if (stop < 0 || stop >= static_cast<int>(m_stops.size())) {
        if (focusIndex(input) >= 0)
            input.keyboardFocus = nullptr;
        return;
    }
    const FocusStop& s = m_stops[static_cast<std::size_t>(stop)];
    input.keyboardFocus = s.widget;
    // A list keeps its own focused flag beside the shared pointer, so both are set together. The
    // cast is valid because the stop points into m_lists, whose elements are not const.
    if (s.type == PopupEvent::Type::List)
        const_cast<ListBox*>(static_cast<const ListBox*>(s.widget))->focused = true;
}

void Popup::moveFocus(UiInput& input, int step)
{
    const int count = static_cast<int>(m_stops.size());
    if (count == 0)
        return;
    int at = focusIndex(input);
    // Starting just outside the range makes the first step land on an end: with three stops,
    // forward gives (-1+1+3)%3 = 0 and backward gives (3-1+3)%3 = 2. Adding count keeps the
    // remainder from going negative.
    if (at < 0)
        at = step > 0 ? -1 : count;
    // Hidden widgets are passed over. The limit on tries ends the search when none is shown, and
    // the focus then stays where it was.
    for (int tries = 0; tries < count; ++tries) {
        at = (at + step + count) % count;
        if (stopShown(m_stops[static_cast<std::size_t>(at)])) {
            focus(input, at);
            return;
        }
    }
}

void Popup::handleKeys(UiInput& input)
{
    if (input.key(UiKey::Tab))
        moveFocus(input, input.key(UiKey::Shift) ? -1 : 1);
    // Looked up after Tab has moved the focus, so another key in the same frame acts on the newly
    // focused widget.
    const int at = focusIndex(input);
    const FocusStop* stop = at >= 0 ? &m_stops[static_cast<std::size_t>(at)] : nullptr;
    const auto push = [&](const FocusStop& s) {
        m_events.push_back({s.type, m_kind, s.index, m_showCount, s.widget});
    };
    if (stop && stop->type == PopupEvent::Type::Slider) {
        Slider& slider = m_sliders[static_cast<std::size_t>(stop->index)];
        const int step = input.key(UiKey::Right) || input.key(UiKey::Up)    ? 1
                         : input.key(UiKey::Left) || input.key(UiKey::Down) ? -1
                                                                            : 0;
        // A step beyond either end changes nothing and sends no event.
        if (step != 0 && slider.min() <= slider.value() + step &&
            slider.value() + step <= slider.max()) {
            slider.setValue(slider.value() + step);
            push(*stop);
        }
    }
    if (input.key(UiKey::Space) && stop && stop->type == PopupEvent::Type::CheckBox) {
        CheckBox& box = m_checkBoxes[static_cast<std::size_t>(stop->index)];
        box.checked = !box.checked;
        push(*stop);
    }
    // A focused button takes Enter for itself, ahead of the default button. Space presses only the
    // button that has the focus.
    const bool pressFocused = stop && stop->type == PopupEvent::Type::Button &&
                              (input.key(UiKey::Space) || input.key(UiKey::Enter));
    if (pressFocused) {
        push(*stop);
    } else if (input.key(UiKey::Enter) && m_defaultButton) {
        // The default button is known only by address; its stop supplies the index the event
        // needs.
        for (const FocusStop& s : m_stops)
            if (s.widget == m_defaultButton) {
                push(s);
                break;
            }
    }
}

void Popup::recentre()
{
    m_view.setSize(static_cast<float>(m_logicalW), static_cast<float>(m_logicalH));
    // The popup's own coordinates start at the body's corner, so centring the view on half its
    // size centres the body. A body 400 wide in a view 1366 wide gets centre 200, and the view's
    // left edge lies at -483. This also undoes any dragging.
    m_view.setCenter(static_cast<float>(m_width) / 2.f, static_cast<float>(m_height) / 2.f);
}

void Popup::resize(int w, int h)
{
    m_logicalW = w;
    m_logicalH = h;
    recentre();
}

// Remembers values by position within each widget type, one record per kind. Of a list only the
// current item is kept, not a multiple selection.
void Popup::saveMemory()
{
    Memory& m = m_memory[m_kind];
    m.saved = true;
    m.lists.clear();
    m.sliders.clear();
    m.checks.clear();
    for (const ListBox& l : m_lists)
        m.lists.push_back(l.current());
    for (const Slider& s : m_sliders)
        m.sliders.push_back(s.value());
    for (const CheckBox& c : m_checkBoxes)
        m.checks.push_back(c.checked);
}

void Popup::restoreMemory()
{
    const auto found = m_memory.find(m_kind);
    if (found == m_memory.end() || !found->second.saved)
        return;
    const Memory& m = found->second;
    // The builder may have made fewer or more widgets than last time, so both sizes bound the
    // loop. An empty list has no item to select and is skipped.
    for (std::size_t i = 0; i < m.lists.size() && i < m_lists.size(); ++i)
        if (m_lists[i].count() > 0)
            m_lists[i].select(m.lists[i], true);
    for (std::size_t i = 0; i < m.sliders.size() && i < m_sliders.size(); ++i)
        m_sliders[i].setValue(m.sliders[i]);
    for (std::size_t i = 0; i < m.checks.size() && i < m_checkBoxes.size(); ++i)
        m_checkBoxes[i].checked = m.checks[i];
}

void Popup::close(UiInput& input)
{
    if (!m_open)
        return;
    // The widgets themselves stay in place until the next show, so saveMemory can still read them
    // below and events already handed out keep valid widget pointers.
    m_open = false;
    m_dragging = false;
    input.clearTyped();
    // A widget of the popup may hold the keyboard focus; it must not outlive it.
    for (const FocusStop& s : m_stops)
        if (input.keyboardFocus == s.widget)
            input.keyboardFocus = nullptr;
    // The slider menu may still target a slider that the next show destroys. The open menu is
    // released only if it is that very menu, so another one stays open.
    if (input.sliderMenu)
        for (Slider& s : m_sliders)
            if (input.sliderMenu->target == &s) {
                input.sliderMenu->target = nullptr;
                if (input.openMenu == &input.sliderMenu->menu)
                    input.openMenu = nullptr;
            }
    saveMemory();
}

void Popup::endAction(UiInput& input, const PopupEvent& event, bool stayOpen)
{
    // If a popup shown as number 7 has an action that opens number 8, the event still carries 7,
    // the numbers differ and the new popup stays open.
    if (!stayOpen && m_open && m_showCount == event.showCount)
        close(input);
}

const std::vector<PopupEvent>& Popup::update(UiInput& input)
{
    // The returned reference is to this same vector, so its events last only until the next
    // update.
    m_events.clear();
    if (!m_open)
        return m_events;

    // The widgets read the mouse in the popup's view while it handles them.
    const int savedX = input.mouseX;
    const int savedY = input.mouseY;
    const sf::View* savedView = input.popupView;
    input.popupView = &m_view;
    const sf::Vector2f mouse = input.mouseIn(m_view);
    // From here the input holds popup coordinates in place of the window's. Each return below must
    // call restore first, or the code after the popup would read the wrong mouse position and
    // view.
    input.setMouse(mouse);
    const auto restore = [&] {
        input.mouseX = savedX;
        input.mouseY = savedY;
        input.popupView = savedView;
    };
    const auto event = [&](PopupEvent::Type type, int index, const void* widget) {
        m_events.push_back({type, m_kind, index, m_showCount, widget});
    };

    const sf::FloatRect bar = m_titleBar.getGlobalBounds();
    if (input.leftPressed && mouse.x > bar.left && mouse.x < bar.left + bar.width &&
        mouse.y >= bar.top && mouse.y <= bar.top + bar.height) {
        m_dragging = true;
        m_grab = {mouse.x - bar.left, mouse.y - bar.top};
    }
    // A click closes a notice; Escape closes any popup without an action.
    if ((input.leftPressed && m_autoClose > 0) || (!m_keysWait && input.key(UiKey::Escape))) {
        close(input);
        restore();
        return m_events;
    }

    if (!input.leftHeld)
        m_dragging = false;
    if (m_dragging) {
        input.requestedCursor = CursorKind::Move;
        const sf::Vector2f main = input.mouseIn(input.mainView);
        // Moves the view so that the grabbed point of the bar stays under the mouse; the 1 and 32
        // are the bar's offset from the body's corner. With width 1366, mouse x 500 and grab x 100
        // the centre is 683 - 401 = 282, which puts the bar's left edge at 400. The widgets get no
        // update during a drag.
        m_view.setCenter(static_cast<float>(m_logicalW) / 2.f - (main.x - m_grab.x + 1),
                         static_cast<float>(m_logicalH) / 2.f - (main.y - m_grab.y + 32));
        restore();
        return m_events;
    }

    // The first frame gives the focus to the first input, unless a click already took it.
    if (m_keysWait && focusIndex(input) < 0)
        focus(input, m_firstFocus);

    for (std::size_t i = 0; i < m_checkBoxes.size(); ++i)
        if (m_checkBoxes[i].update(input))
            event(PopupEvent::Type::CheckBox, static_cast<int>(i), &m_checkBoxes[i]);

    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        Button& b = m_buttons[i];
        b.update(input);
        // A button fires only when both press and release happen over it. A release anywhere else
        // disarms it, so a later release over it does nothing.
        if (input.leftPressed && b.hovered)
            b.armed = true;
        if (input.leftReleased) {
            if (b.hovered && b.armed) {
                b.armed = false;
                event(PopupEvent::Type::Button, static_cast<int>(i), &b);
                // One release gives at most one button event.
                break;
            }
            b.armed = false;
        }
    }

    for (std::size_t i = 0; i < m_lists.size(); ++i)
        if (m_lists[i].update(input))
            event(PopupEvent::Type::List, static_cast<int>(i), &m_lists[i]);
    for (std::size_t i = 0; i < m_sliders.size(); ++i)
        if (m_sliders[i].update(input)) {
            event(PopupEvent::Type::Slider, static_cast<int>(i), &m_sliders[i]);
            // A slider taken with the mouse takes the keys too.
            if (m_sliders[i].dragging)
                input.keyboardFocus = &m_sliders[i];
        }

    // A click may have moved the focus to a list or a box, or away from the popup's widgets.
    for (ListBox& l : m_lists)
        l.focused = input.keyboardFocus == &l;
    // A clicked button rules out the keys for this update, so a click and Enter in the same frame
    // cannot trigger two buttons. A notice that is counting down takes no keys at all.
    const bool buttonEvent = std::any_of(m_events.begin(), m_events.end(), [](const PopupEvent& e) {
        return e.type == PopupEvent::Type::Button;
    });
    if (!m_keysWait && !buttonEvent && m_autoClose <= 0)
        handleKeys(input);
    m_keysWait = false;
    // Kept for draw, which has no access to the input.
    m_shownFocus = focusIndex(input);

    if (m_autoClose > 0) {
        // Counted down after the widgets were handled, so events of the closing frame are still
        // returned.
        m_autoClose -= input.frameTime;
        if (m_autoClose <= 0)
            close(input);
    }
    restore();
    return m_events;
}

void Popup::draw(sf::RenderTarget& target, DrawBatch& batch)
{
    if (!m_open)
        return;
    // The target is left with the popup's view, so whatever is drawn afterwards needs to set its
    // own.
    target.setView(m_view);
    batch.reset();
    batch.addRect(m_shadow);
    batch.addRect(m_body);
    for (const sf::Text& t : m_texts)
        batch.addText(t);
    for (const Button& b : m_buttons)
        batch.addButton(b);
    for (const ListBox& l : m_lists)
        batch.addListBox(l);
    for (const Slider& s : m_sliders)
        batch.addSlider(s);
    for (const PopupPicture& p : m_pictures)
        if (p.shown)
            batch.addPicture(p.region, p.x, p.y);
    batch.addRect(m_titleBar);
    batch.addText(m_title);
    batch.flush(target);
    if (!m_checkBoxes.empty()) {
        // Check boxes go out in a batch of their own, after the first flush, and so appear over
        // everything in it.
        batch.reset();
        for (const CheckBox& c : m_checkBoxes)
            batch.addCheckBox(c);
        batch.flush(target);
    }
    // The keyboard focus: a frame of the focus colour around the widget (a list draws its own).
    if (m_shownFocus >= 0 && m_shownFocus < static_cast<int>(m_stops.size())) {
        const FocusStop& stop = m_stops[static_cast<std::size_t>(m_shownFocus)];
        // Asked again here because a widget may have been hidden since the focus reached it.
        if (stop.type != PopupEvent::Type::List && stopShown(stop)) {
            const sf::Color colour = theme()[Colour::focusoutline];
            const auto x = static_cast<float>(stop.box.left - 2);
            const auto y = static_cast<float>(stop.box.top - 2);
            const auto w = static_cast<float>(stop.box.width + 4);
            const auto h = static_cast<float>(stop.box.height + 4);
            batch.reset();
            batch.addQuad(x, y, w, 1, colour);
            batch.addQuad(x, y + h - 1, w, 1, colour);
            batch.addQuad(x, y, 1, h, colour);
            batch.addQuad(x + w - 1, y, 1, h, colour);
            batch.flush(target);
        }
    }
}

} // namespace quorvel
