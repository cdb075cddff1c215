#include "../../gui/gui_test_support.h"

#include "editors/instrument/operator_controls.h"
#include "editors/instrument/operator_panel.h"

#include <SFML/Graphics/Text.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

struct Box {
    float left, right, top;
};

Box boxOf(const sf::Text& text)
{
    const sf::FloatRect r = text.getGlobalBounds();
    return {r.left, r.left + r.width, text.getPosition().y};
}

// Every label and value text of a panel, in the rows they stand on.
std::vector<Box> textsOf(const OperatorPanel& panel, int controls)
{
    std::vector<Box> boxes;
    for (int c = 0; c < controls; ++c) {
        const Slider& s = panel.slider(c);
        boxes.push_back(boxOf(s.label()));
        boxes.push_back(boxOf(s.valueText()));
    }
    return boxes;
}

// At every width the zoom and the window can give a panel, no label runs into a value or the
// next slider's label: a reader needs a few pixels between words.
TEST(OperatorPanelLayout, TextsOfARowKeepAGapAtEveryWidth)
{
    test::setUpToolkit();
    OperatorPanel panel;
    InstrumentOperator op{};
    op.fineTune = -100;
    op.keyboardAttackScale = -48;
    op.keyboardDecayScale = -48;
    op.keyboardLevelScale = -127;
    panel.load(op);
    constexpr float kGap = 4;
    for (float factor : {0.5f, 0.62f, 0.7f, 0.8f, 0.883f, 1.0f, 1.2f, 1.5f}) {
        panel.layout(10, 56, factor);
        const std::vector<Box> boxes = textsOf(panel, static_cast<int>(operatorControlCount()));
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& a = boxes[i];
                const Box& b = boxes[j];
                if (a.top != b.top || a.right == a.left || b.right == b.left)
                    continue;
                const bool apart = a.right + kGap <= b.left || b.right + kGap <= a.left;
                EXPECT_TRUE(apart)
                    << "factor " << factor << ": texts " << i << " and " << j << " at y " << a.top
                    << " span " << a.left << "-" << a.right << " and " << b.left << "-" << b.right;
            }
    }
}

TEST(OperatorPanelLayout, TextsShrinkOnlyBelowTheUsualWidth)
{
    EXPECT_EQ(panelTextSize(1.0f), kTextSize);
    EXPECT_EQ(panelTextSize(1.5f), kTextSize);
    EXPECT_LT(panelTextSize(0.8f), kTextSize);
    EXPECT_EQ(panelTextSize(0.3f), 10u);
}

} // namespace
} // namespace quorvel
