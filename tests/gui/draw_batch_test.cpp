/*
 * Fills DrawBatch with shapes, pictures and widgets and checks the result in two ways: by reading
 * the quads and texts it collected, and by counting pixels after a flush. Most tests use an
 * off-screen target of 200 x 100; the last one uses a real window, because it checks areas copied
 * between frames. A batch is filled, flushed and then reset before the next frame. Each quad takes
 * four vertices, so quad n starts at vertex 4n.
 */
#include "gui_test_support.h"

#include "gui/button.h"
#include "gui/draw_batch.h"
#include "gui/slider.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <string>
#include <vector>

namespace quorvel {
namespace {

class DrawBatchTest : public test::ToolkitTest {
  protected:
    sf::RenderTexture target;
    void SetUp() override
    {
        // Fonts and theme come first, since the texts and widgets of the tests use them.
        ToolkitTest::SetUp();
        ASSERT_TRUE(target.create(200, 100)) << "needs an X display (run under Xvfb)";
    }
    sf::Image render(DrawBatch& batch)
    {
        // The order matters: the clear wipes the previous picture, and display must follow the
        // flush before the texture holds what was drawn.
        target.clear(sf::Color::Black);
        batch.flush(target);
        target.display();
        return target.getTexture().copyToImage();
    }
    static int countPixels(const sf::Image& image, sf::IntRect area, sf::Color colour)
    {
        // Counts exact matches only, so blended edge pixels of a glyph are left out. The area must
        // lie inside the image, as getPixel does not check its coordinates.
        int n = 0;
        for (int y = area.top; y < area.top + area.height; ++y)
            for (int x = area.left; x < area.left + area.width; ++x)
                n += image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) == colour
                         ? 1
                         : 0;
        return n;
    }
};

TEST_F(DrawBatchTest, TextsAndLinesDrawAboveQuadsWhateverTheOrderAdded)
{
    DrawBatch batch;
    sf::Text text("MMM", uiResources().interfaceFont, 40);
    text.setFillColor(sf::Color::White);
    text.setPosition(10, 10);
    // Text and line are added before the quad that covers the whole target; drawn in the order
    // added, both would be hidden.
    batch.addText(text);
    // The half unit puts the line through the middle of pixel row 80.
    batch.addLine(0, 80.5f, 200, 80.5f, sf::Color::Green);
    batch.addQuad(0, 0, 200, 100, sf::Color::Red);
    const sf::Image image = render(batch);
    EXPECT_GT(countPixels(image, {10, 10, 100, 50}, sf::Color::White), 50)
        << "the text is above the quad";
    EXPECT_GT(countPixels(image, {0, 78, 200, 5}, sf::Color::Green), 150)
        << "the line is above the quad";
    // This area of 1600 pixels is clear of the text and the line, so it shows that the quad itself
    // was drawn.
    EXPECT_GT(countPixels(image, {150, 20, 40, 40}, sf::Color::Red), 1500);
}

TEST_F(DrawBatchTest, PicturesComeFromTheAtlasTinted)
{
    sf::Image pixels;
    pixels.create(4, 4, sf::Color::Blue);
    // One white texel in a blue atlas tells a right source rectangle from a wrong one: white times
    // the red tint is red, while blue times red would be black.
    pixels.setPixel(2, 0, sf::Color::White);
    sf::Texture atlas;
    ASSERT_TRUE(atlas.loadFromImage(pixels));
    DrawBatch batch;
    batch.setAtlas(&atlas);
    batch.addPicture(sf::IntRect(2, 0, 1, 1), 50, 50, 20, 20, sf::Color(255, 0, 0));
    // Without a tint the texel keeps its own colour.
    batch.addPicture(sf::IntRect(0, 0, 1, 1), 0, 0, 10, 10);
    const sf::Image image = render(batch);
    EXPECT_EQ(image.getPixel(60, 60), sf::Color::Red) << "white texel tinted red";
    EXPECT_EQ(image.getPixel(5, 5), sf::Color::Blue);
    EXPECT_EQ(batch.pictureCount(), 2u);
}

TEST_F(DrawBatchTest, RectOutlineIsOneUnitLargerQuadBeneath)
{
    DrawBatch batch;
    sf::RectangleShape rect({30, 20});
    rect.setPosition(10, 5);
    rect.setFillColor(sf::Color::Blue);
    rect.setOutlineColor(sf::Color::Yellow);
    rect.setOutlineThickness(3); // drawn as 1 unit
    batch.addRect(rect);
    rect.setOutlineThickness(0);
    batch.addRect(rect);
    // The outlined rectangle adds two quads, edge and fill; the one with thickness 0 adds only its
    // fill.
    ASSERT_EQ(batch.quadCount(), 3u);
    const sf::Vertex* v = batch.quadVertices();
    // Vertices 0 and 2 are opposite corners of the edge: (10 - 1, 5 - 1) and (10 + 30 + 1, 5 + 20
    // + 1). The fill starts at vertex 4, after the edge, and so is drawn over it.
    EXPECT_EQ(v[0].position, sf::Vector2f(9, 4));
    EXPECT_EQ(v[2].position, sf::Vector2f(41, 26));
    EXPECT_EQ(v[0].color, sf::Color::Yellow);
    EXPECT_EQ(v[4].position, sf::Vector2f(10, 5));
    EXPECT_EQ(v[4].color, sf::Color::Blue);
}

TEST_F(DrawBatchTest, WidgetAdditionsAndResetKeepCapacity)
{
    DrawBatch batch;
    Button ok(10, 10, -1, 4, "OK");
    Slider selected(0, 50, 0, 10, 5, 100, 0, "Gain");
    selected.selected = true;
    Slider hidden(0, 80, 0, 10, 5, 100, 0, "Hidden");
    // A slider that is not shown must add neither quads nor texts.
    hidden.shown = false;
    batch.addButton(ok);
    batch.addSlider(selected);
    batch.addSlider(hidden);
    EXPECT_EQ(batch.quadCount(), 2u + 3u) << "button edge and box; slider outline, background, bar";
    EXPECT_EQ(batch.textCount(), 1u + 2u);
    // The batch holds the address of the button's own label, not a copy, so the widget must stay
    // alive and in place until the flush.
    EXPECT_EQ(batch.text(0), &ok.label());
    EXPECT_EQ(batch.quadVertices()[0].color, test::testColour(Colour::buttonoutline));
    // The edge stands one pixel out of the button's box all round.
    const sf::IntRect box = ok.box();
    EXPECT_EQ(batch.quadVertices()[0].position, sf::Vector2f(box.left - 1, box.top - 1));
    EXPECT_EQ(batch.quadVertices()[2].position,
              sf::Vector2f(box.left + box.width + 1, box.top + box.height + 1));
    // The button's two quads take vertices 0 to 7, so the slider's outline starts at 8, its
    // background at 12 and its bar at 16.
    EXPECT_EQ(batch.quadVertices()[8].color, test::testColour(Colour::slideroutline));
    EXPECT_EQ(batch.quadVertices()[16].color, test::testColour(Colour::sliderbarhover));
    // Taken before the reset, to compare the storage address once the batch is filled again.
    const sf::Vertex* before = batch.quadVertices();
    batch.reset();
    EXPECT_EQ(batch.quadCount(), 0u);
    batch.addButton(ok);
    EXPECT_EQ(batch.quadVertices(), before) << "the arrays are reused, not reallocated";
}

// A window area whose batch does not change is copied from the pixels kept of an earlier frame;
// a stale copy would show the old text after a change, a misplaced one shifted pixels.
TEST_F(DrawBatchTest, AnUnchangedAreaOfTheWindowIsCopiedAndAChangeIsDrawn)
{
    sf::RenderWindow window(sf::VideoMode(200, 100), "batch");
    DrawBatch batch;
    std::vector<sf::Text> labels;
    for (int i = 0; i < 20; ++i) {
        labels.emplace_back(std::to_string(i), uiResources().interfaceFont, 14);
        // Five columns by four rows in integer arithmetic: label 7 is at column 2, row 1, which
        // gives (72, 32).
        labels.back().setPosition(float(12 + i % 5 * 30), float(14 + i / 5 * 18));
    }
    // Builds the same batch from the current labels each time, so two calls differ only if a label
    // was changed in between.
    const auto frame = [&] {
        window.clear(sf::Color::Red);
        batch.reset();
        batch.addQuad(5, 10, 180, 80, sf::Color(30, 40, 50));
        batch.addLine(20, 50.5f, 100, 50.5f, sf::Color::Green);
        for (const sf::Text& label : labels)
            batch.addText(label);
        batch.flush(window);
        sf::Texture shown;
        EXPECT_TRUE(shown.create(200, 100));
        // The window is read before display, since the back buffer's contents are not defined
        // after the swap.
        shown.update(window);
        window.display();
        return shown.copyToImage();
    };
    const sf::Image first = frame();
    // Red remains only around the quad: 20000 - 14400 = 5600 pixels. Labels and line lie inside
    // the quad and do not alter the count. Repeating the frame gives the batch time to become
    // steady enough to be copied.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(countPixels(frame(), {0, 0, 200, 100}, sf::Color::Red), 200 * 100 - 180 * 80);
    EXPECT_GT(batch.layers().copies(), 0u) << "the steady area is copied";
    const auto differing = [&](const sf::Image& image) {
        int n = 0;
        for (unsigned y = 0; y < 100; ++y)
            for (unsigned x = 0; x < 200; ++x)
                n += image.getPixel(x, y) != first.getPixel(x, y) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(differing(frame()), 0) << "the copy is the drawn picture";

    labels[0].setString("changed");
    // Read before the changed frame, so that a copy made in that frame would show as a higher
    // count.
    const uint64_t copies = batch.layers().copies();
    const sf::Image changed = frame();
    EXPECT_EQ(batch.layers().copies(), copies) << "a changed batch is drawn";
    EXPECT_GT(differing(changed), 40) << "the new text shows";
}

} // namespace
} // namespace quorvel
