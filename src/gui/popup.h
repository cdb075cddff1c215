// The one modal dialog object: shows one kind at a time, runs its widgets each frame,
// reports button clicks and widget changes to the owner (who runs the kind's action), and
// remembers each kind's list, slider and check-box values for its next showing. It names no
// kind: the owners describe theirs (describe) and build them (setBuilder).
#pragma once

#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/list_box.h"
#include "gui/slider.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace quorvel {

class DrawBatch;

// A popup kind: a value the program's list of popups names (editors/popup_kind.h).
enum class PopupKind : uint8_t;

// Which keys a popup lets through to the screen under it.
enum class PopupKeys : uint8_t {
    None,
    Notes, // the note keys play, so what the popup changes can be heard
};

// What an owner tells of one of its kinds.
struct PopupDescription {
    const char* title = "";
    int width = 250;
    int height = 100;
    PopupKeys passes = PopupKeys::None;
    // A notice any key press takes away, the key going on to the screen under it.
    bool closesOnKey = false;
};

// What happened in the popup this frame.
struct PopupEvent {
    enum class Type { Button, CheckBox, List, Slider };
    Type type = Type::Button;
    PopupKind kind{};
    // The widget's place in creation order within its type, for inspection; owners tell their
    // widgets by `widget` (from), so reordering the add calls rewires nothing.
    int index = 0;
    int showCount = 0;            // which showing it belongs to (see Popup::endAction)
    const void* widget = nullptr; // the button, box, list or slider it came from

    // Whether the event came from this widget (a form's named reference).
    template <class Widget> bool from(const Widget& w) const { return widget == &w; }
};

struct PopupPicture {
    sf::IntRect region;
    float x = 0;
    float y = 0;
    bool shown = true; // a kind's rule may hide a picture it built
};

class Popup {
  public:
    // Builds a kind's widgets after its title and size are set; for the kinds the screens own.
    using Builder = std::function<void(Popup&)>;

    Popup();

    // A kind's title, size and keys; a kind never described shows an empty title at 250 x 100.
    void describe(PopupKind kind, const PopupDescription& description)
    {
        m_descriptions[kind] = description;
    }
    // A kind's widgets. `afterRestore` runs after the kind's memory was restored (the post-build
    // step).
    void setBuilder(PopupKind kind, Builder build, Builder afterRestore = {});

    // Replaces whatever is shown with the kind (the one replaced keeps its memory, as when it
    // closes); `argument` is the kind's parameter (a count, an initial value...), readable by the
    // builder.
    // `detail` is a text some kinds show: the path of "Exported !", the reason of a failure (in
    // place of the argument's error number), a notice's message, a failed open's file and reason.
    void show(PopupKind kind, int argument = 0, const std::string& detail = {});
    // Closes without an action: empties typedText and saves the kind's memory.
    void close(UiInput& input);
    // After the owner ran the action of a button event: closes unless the action keeps the popup
    // open or showed another kind (or showed again) meanwhile.
    void endAction(UiInput& input, const PopupEvent& event, bool stayOpen = false);

    // The per-frame handling; returns this frame's events (empty when closed).
    const std::vector<PopupEvent>& update(UiInput& input);
    void draw(sf::RenderTarget& target, DrawBatch& batch);
    // Logical size changed: re-centre.
    void resize(int w, int h);

    bool isOpen() const { return m_open; }
    PopupKind kind() const { return m_kind; }
    int argument() const { return m_argument; }
    const std::string& detail() const { return m_detail; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::string& title() const { return m_titleString; }
    float autoClose() const { return m_autoClose; }
    // An open notice that closes by itself ("Saved !"): it informs and takes no input, so the
    // keys and clicks of the next moments still reach the screen under it.
    bool isPassingNotice() const { return m_open && m_autoClose > 0; }
    // The shown kind's keys: whether the note keys still play, whether a key closes it.
    bool passesNoteKeys() const { return m_open && m_spec.passes == PopupKeys::Notes; }
    bool closesOnKey() const { return m_open && m_spec.closesOnKey; }
    void setAutoClose(float frames) { m_autoClose = frames; }
    const sf::View& view() const { return m_view; }
    bool dragging() const { return m_dragging; }
    int showCount() const { return m_showCount; }

    // The keyboard. The popup opens with its first slider, box or list focused (its default
    // button when it has none); Tab and Shift+Tab move the focus through its sliders, boxes,
    // lists and buttons in reading order; the arrows move a focused list or slider; Space
    // toggles a focused box or presses a focused button; Enter presses the focused button, or
    // else the default one; Escape closes the popup without an action.
    // The default is the affirmative button ("OK", "Export", "Yes"); a builder names it.
    void setDefaultButton(const Button& button) { m_defaultButton = &button; }
    // The widget holding the keyboard focus in the popup, nullptr when none does.
    const void* focusedWidget(const UiInput& input) const;

    // Widget building, for builders; positions are in the body, (0, 0) at its top left.
    Button& addButton(int x, int y, const std::string& label);
    CheckBox& addCheckBox(int x, int y, const std::string& label);
    Slider& addSlider(const SliderOptions& options);
    ListBox& addListBox(const ListBoxOptions& options);
    sf::Text& addText(int x, int y, const std::string& text, unsigned size = 14);
    // A text broken into lines no wider than `width` pixels.
    sf::Text& addWrappedText(int x, int y, const std::string& text, int width, unsigned size = 14);
    void addPicture(const sf::IntRect& region, int x, int y);

    // The widgets in creation order, for inspection and drawing checks; an owner keeps its own
    // named references.
    int buttonCount() const { return static_cast<int>(m_buttons.size()); }
    int checkBoxCount() const { return static_cast<int>(m_checkBoxes.size()); }
    int sliderCount() const { return static_cast<int>(m_sliders.size()); }
    int listCount() const { return static_cast<int>(m_lists.size()); }
    int textCount() const { return static_cast<int>(m_texts.size()); }
    Button& button(int i) { return m_buttons[static_cast<std::size_t>(i)]; }
    CheckBox& checkBox(int i) { return m_checkBoxes[static_cast<std::size_t>(i)]; }
    Slider& slider(int i) { return m_sliders[static_cast<std::size_t>(i)]; }
    ListBox& list(int i) { return m_lists[static_cast<std::size_t>(i)]; }
    sf::Text& text(int i) { return m_texts[static_cast<std::size_t>(i)]; }
    const std::vector<PopupPicture>& pictures() const { return m_pictures; }
    const std::deque<sf::Text>& texts() const { return m_texts; }
    PopupPicture& picture(int i) { return m_pictures[static_cast<std::size_t>(i)]; }
    sf::FloatRect titleBar() const { return m_titleBar.getGlobalBounds(); }

  private:
    struct Memory {
        bool saved = false;
        std::vector<int> lists;
        std::vector<int> sliders;
        std::vector<bool> checks;
    };

    // A widget the focus stops at, in reading order.
    struct FocusStop {
        PopupEvent::Type type;
        const void* widget;
        int index;
        sf::IntRect box;
    };

    void collectFocusStops();
    bool stopShown(const FocusStop& stop) const;
    int focusIndex(const UiInput& input) const;
    void moveFocus(UiInput& input, int step);
    void focus(UiInput& input, int stop);
    // Tab, the arrows on a slider, Space and Enter: appends their events.
    void handleKeys(UiInput& input);
    void recentre();
    void saveMemory();
    void restoreMemory();

    bool m_open = false;
    PopupKind m_kind{};
    PopupDescription m_spec;
    int m_argument = 0;
    std::string m_detail;
    int m_width = 250;
    int m_height = 100;
    int m_logicalW = 1366;
    int m_logicalH = 768;
    int m_showCount = 0;
    float m_autoClose = -1;
    bool m_dragging = false;
    sf::Vector2f m_grab;
    sf::View m_view;
    std::string m_titleString;
    sf::RectangleShape m_body;
    sf::RectangleShape m_titleBar;
    sf::RectangleShape m_shadow;
    sf::Text m_title;
    std::deque<Button> m_buttons;
    std::deque<CheckBox> m_checkBoxes;
    std::deque<Slider> m_sliders;
    std::deque<ListBox> m_lists;
    std::deque<sf::Text> m_texts;
    std::vector<PopupPicture> m_pictures;
    std::vector<PopupEvent> m_events;
    std::vector<FocusStop> m_stops;
    const Button* m_defaultButton = nullptr;
    int m_firstFocus = -1;   // the stop focused when the popup opens
    int m_shownFocus = -1;   // the stop drawn with the focus outline
    bool m_keysWait = false; // the keys of the frame that showed the popup are not its own
    std::map<PopupKind, PopupDescription> m_descriptions;
    std::map<PopupKind, Memory> m_memory;
    std::map<PopupKind, Builder> m_builders;
    std::map<PopupKind, Builder> m_afterRestore;
};

} // namespace quorvel
