#include "gui_test_support.h"

#include "gui/text_batch.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>

#include <functional>
#include <vector>

namespace quorvel {
namespace {

class TextBatchTest : public test::ToolkitTest {
  protected:
    sf::RenderTexture target;
    void SetUp() override
    {
        ToolkitTest::SetUp();
        ASSERT_TRUE(target.create(320, 120)) << "needs an X display (run under Xvfb)";
    }
    sf::Image render(const std::function<void()>& draw)
    {
        target.clear(sf::Color(20, 30, 40));
        draw();
        target.display();
        return target.getTexture().copyToImage();
    }
    // The number of pixels where the batch's picture differs from the library's own drawing.
    static int differingPixels(const sf::Image& a, const sf::Image& b)
    {
        int n = 0;
        for (unsigned y = 0; y < a.getSize().y; ++y)
            for (unsigned x = 0; x < a.getSize().x; ++x)
                n += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
        return n;
    }
    static sf::Text text(const sf::String& s, const sf::Font& font, unsigned size, float x, float y)
    {
        sf::Text t(s, font, size);
        t.setPosition(x, y);
        t.setFillColor(sf::Color(230, 200, 90));
        return t;
    }
};

// A glyph placed one unit off, a lost kerning pair or a tab of the wrong width shows as pixels
// that differ from what the library itself draws for the same text.
TEST_F(TextBatchTest, TextsLookAsTheLibraryDrawsThem)
{
    const sf::Font& font = uiResources().interfaceFont;
    std::vector<sf::Text> texts = {
        text("AVATAR Wo Ty.", font, 14, 2, 0),
        text("C-4 01 40\tA07\r\n--- .. ..", font, 14, 150, 0),
        text(sf::String(sf::Uint32(0xE037)), uiResources().iconFont, 24, 290, 0),
        text("", font, 14, 0, 0),
        text("Feedback 0..7", font, 20, 0, 40),
    };
    texts.back().setLetterSpacing(1.5f);
    texts.back().setLineSpacing(1.3f);
    sf::Text scaled = text("Zoomed\nin", font, 14, 200, 40);
    scaled.setOrigin(3, 2);
    scaled.setScale(2, 2);
    texts.push_back(scaled);

    TextBatch batch;
    const sf::Image batched = render([&] {
        for (const sf::Text& t : texts)
            EXPECT_TRUE(batch.add(t, nullptr));
        batch.draw(target);
    });
    const sf::Image direct = render([&] {
        for (const sf::Text& t : texts)
            target.draw(t);
    });
    EXPECT_EQ(differingPixels(batched, direct), 0);
    EXPECT_EQ(batch.vertexCount(), 0u) << "a draw empties the batch";

    // A text changed after it was drawn once is laid out anew, not taken from the last layout.
    texts[0].setString("Changed");
    texts[0].setCharacterSize(16);
    const sf::Image changed = render([&] {
        for (const sf::Text& t : texts)
            EXPECT_TRUE(batch.add(t, nullptr));
        batch.draw(target);
    });
    const sf::Image changedDirect = render([&] {
        for (const sf::Text& t : texts)
            target.draw(t);
    });
    EXPECT_EQ(differingPixels(changed, changedDirect), 0);
}

TEST_F(TextBatchTest, GlyphsOutsideTheViewAreLeftOutWithoutChangingThePicture)
{
    sf::String rows;
    for (int i = 0; i < 64; ++i)
        rows += "C#5 7F 40 A00\n";
    const sf::Text column = text(rows, uiResources().interfaceFont, 14, 4, 0);
    // A view scrolled into the middle of the column, as the pattern grid scrolls.
    const sf::View scrolled(sf::FloatRect(0, 300.5f, 320, 120));
    target.setView(scrolled);
    TextBatch batch;
    const sf::FloatRect visible(0, 300.5f, 320, 120);
    const sf::Image culled = render([&] {
        ASSERT_TRUE(batch.add(column, &visible));
        EXPECT_LT(batch.vertexCount(), 6u * 11 * 64 / 4) << "most rows lie outside the view";
        EXPECT_GT(batch.vertexCount(), 0u);
        batch.draw(target);
    });
    const sf::Image direct = render([&] { target.draw(column); });
    EXPECT_EQ(differingPixels(culled, direct), 0);
}

TEST_F(TextBatchTest, TextsOfOneTextureShareADrawAndTheOrderIsKept)
{
    const sf::Font& font = uiResources().interfaceFont;
    const sf::Text a = text("MMMM", font, 30, 10, 10);
    const sf::Text b = text("MMMM", font, 30, 20, 20);
    sf::Text icon = text(sf::String(sf::Uint32(0xE037)), uiResources().iconFont, 48, 30, 5);
    icon.setFillColor(sf::Color::Cyan);
    sf::Text bold = text("MMMM", font, 30, 40, 30);
    bold.setStyle(sf::Text::Bold);
    bold.setFillColor(sf::Color::Magenta);

    const sf::Text apart = text("apart", font, 30, 200, 70);

    TextBatch batch;
    EXPECT_TRUE(batch.add(a, nullptr));
    EXPECT_TRUE(batch.add(b, nullptr));
    EXPECT_EQ(batch.runCount(), 1u) << "two texts of one font and size: one draw";
    EXPECT_TRUE(batch.add(icon, nullptr));
    // Far from the icon a text joins the first run: drawn before the icon, it still covers
    // nothing drawn after it.
    EXPECT_TRUE(batch.add(apart, nullptr));
    EXPECT_EQ(batch.runCount(), 2u);
    EXPECT_TRUE(batch.add(a, nullptr));
    EXPECT_EQ(batch.runCount(), 3u) << "a text over the icon is drawn after it";
    EXPECT_FALSE(batch.add(bold, nullptr)) << "a style the batch does not lay out is refused";

    const sf::Image batched = render([&] {
        batch.draw(target);
        target.draw(bold);
    });
    const sf::Image direct = render([&] {
        for (const sf::Text* t : std::vector<const sf::Text*>{&a, &b, &icon, &apart, &a, &bold})
            target.draw(*t);
    });
    EXPECT_EQ(differingPixels(batched, direct), 0);
}

} // namespace
} // namespace quorvel
