#include "editors/pattern/pattern_list_panel.h"

#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"

#include <cmath>
#include <string>

namespace quorvel {
namespace {
// Right of the master meters, under the play time: the only free column of the panel.
constexpr int kListX = 1205;
constexpr int kListY = 142;
constexpr int kListRows = 4;
constexpr int kListWidth = 70;
constexpr int kPanelRight = 1275; // the side panel ends at 1280, less a margin
constexpr char32_t kAddIcon = 0xE145;
} // namespace

PatternListPanel::PatternListPanel()
    : list(kListX, kListY, kListRows, kListWidth, 4, false),
      add(kListX + 56, kListY - 22, -1, 0, kAddIcon, 16),
      size(1070, 667, 1, 256, 128, 150, 1, "Pattern size"), resize(1230, 667, -1, 2, "Resize"),
      scaleUp(1070, 697, -1, 2, "Scale x2"), scaleDown(1150, 697, -1, 2, "Scale /2"),
      m_title("Patterns", uiResources().interfaceFont, kTextSize)
{
    list.reorderable = true;
    m_title.setFillColor(theme()[Colour::blocktext]);
    // The add icon ends with the list, at the side panel's right margin, and the title ends
    // before the icon: side by side neither covers the other.
    add.place(kListX + kListWidth - add.width(), kListY - 22, -1, 0);
    const sf::FloatRect ink = m_title.getLocalBounds();
    m_title.setPosition(std::round(float(add.x() - 4) - ink.left - ink.width), float(kListY - 22));
}

void PatternListPanel::placeSizeControls(int listBottom)
{
    // "Resize" ends at the panel's right margin, as the field begins at its left one.
    resize.place(kPanelRight - resize.width(), listBottom + 20, -1, 2);
    size.place(1070, listBottom + 20);
    size.setWidth(resize.x() - 6 - 1070);
    scaleUp.place(1070, listBottom + 50, -1, 2);
    scaleDown.place(1150, listBottom + 50, -1, 2);
}

void PatternListPanel::setPatternCount(int count)
{
    if (list.count() == count)
        return;
    const int current = list.current();
    while (list.count() > count)
        list.removeItem(list.count() - 1);
    while (list.count() < count)
        list.addItem(std::to_string(list.count()));
    if (count > 0)
        list.select(std::min(current, count - 1));
}

void PatternListPanel::selectPattern(int index)
{
    if (index >= 0 && index < list.count() && list.current() != index)
        list.select(index, true);
}

PatternListPanel::Action PatternListPanel::update(UiInput& input)
{
    const bool overList = list.isMouseOver(input);
    const bool rightPress = input.rightPressed && overList;
    if (input.leftPressed && overList)
        m_pressedEntry = list.current();
    const bool leftRelease = input.leftReleased && overList;
    const int before = list.current();
    list.update(input);
    if (const auto& drop = list.drop(); drop && drop->from != drop->to) {
        m_moveFrom = drop->from;
        m_moveTo = drop->to;
        m_pressedEntry = -1;
        return kMove;
    }
    if (rightPress) {
        input.rightPressed = false;
        return kMenu;
    }
    if (leftRelease) {
        m_pressedEntry = -1;
        return kSelect;
    }
    // Up, Down and the Page keys while the list has the keyboard walk through the patterns.
    if (list.current() != before && input.keyboardFocus == &list && !input.leftPressed)
        return kSelect;
    add.update(input);
    if (add.clicked(input))
        return kAddPattern;
    size.update(input);
    for (Button* b : {&resize, &scaleUp, &scaleDown}) {
        b->update(input);
        if (b->clicked(input))
            return b == &resize ? kResize : b == &scaleUp ? kScaleUp : kScaleDown;
    }
    return kNone;
}

void PatternListPanel::draw(DrawBatch& batch) const
{
    batch.addText(m_title);
    batch.addButton(add);
    batch.addListBox(list);
    batch.addSlider(size);
    batch.addButton(resize);
    batch.addButton(scaleUp);
    batch.addButton(scaleDown);
}

} // namespace quorvel
