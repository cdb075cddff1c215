#include "gui_test_support.h"

#include "gui/draw_batch.h"
#include "gui/retained_frame.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// A screen of one large batch (a background, twenty labels, a line) under a small batch that
// moves by itself (a meter bar), drawn once through the recorder on a kept back buffer and once
// whole without it: the two pictures must agree after every change, while the recorder draws
// only around what changed.
class RetainedFrameTest : public test::ToolkitTest {
  protected:
    static constexpr unsigned kW = 300, kH = 200;
    sf::RenderWindow window{sf::VideoMode(kW, kH), "retained"};
    DrawBatch batch;
    RetainedFrame retained;
    std::vector<sf::Text> labels;
    float meter = 120;
    sf::Color background{30, 40, 50};

    void SetUp() override
    {
        ToolkitTest::SetUp();
        for (int i = 0; i < 20; ++i) {
            labels.emplace_back(std::to_string(i), uiResources().interfaceFont, 14);
            labels.back().setPosition(float(12 + i % 5 * 40), float(14 + i / 5 * 22));
        }
    }
    void drawScene()
    {
        window.setView(window.getDefaultView());
        batch.reset();
        batch.addQuad(5, 10, 250, 180, background);
        batch.addLine(20, 100.5f, 200, 100.5f, sf::Color::Green);
        for (const sf::Text& label : labels)
            batch.addText(label);
        batch.flush(window);
        batch.reset();
        batch.addQuad(260, 190 - meter, 12, meter, sf::Color::Yellow);
        batch.flush(window);
    }
    sf::Image backBuffer()
    {
        sf::Texture shown;
        EXPECT_TRUE(shown.create(kW, kH));
        shown.update(window);
        return shown.copyToImage();
    }
    // The scene through the recorder: the areas it drew.
    std::vector<sf::IntRect> retainedFrame()
    {
        batch.setRecorder(&retained);
        retained.begin(window.getSize(), sf::Color::Red);
        drawScene();
        const std::vector<sf::IntRect> areas = retained.finish(window);
        batch.setRecorder(nullptr);
        return areas;
    }
    // The scene drawn whole, as a window without a kept back buffer shows it; the recorder's
    // next frame must then be drawn whole again.
    sf::Image wholeFrame()
    {
        window.clear(sf::Color::Red);
        drawScene();
        sf::Image image = backBuffer();
        retained.invalidate();
        return image;
    }
    static int differing(const sf::Image& a, const sf::Image& b)
    {
        int n = 0;
        for (unsigned y = 0; y < kH; ++y)
            for (unsigned x = 0; x < kW; ++x)
                n += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
        return n;
    }
    static long long pixels(const std::vector<sf::IntRect>& areas)
    {
        long long n = 0;
        for (const sf::IntRect& a : areas)
            n += (long long)a.width * a.height;
        return n;
    }
    // Draws the scene as it stands through the recorder after a frame of the one before, and
    // checks the kept picture against the whole one; returns the areas drawn.
    std::vector<sf::IntRect> changeAndCompare(const char* what)
    {
        const std::vector<sf::IntRect> areas = retainedFrame();
        const sf::Image kept = backBuffer();
        EXPECT_EQ(differing(kept, wholeFrame()), 0) << what;
        retainedFrame(); // the whole frame the comparison asked for, back on the kept buffer
        return areas;
    }
};

TEST_F(RetainedFrameTest, OnlyWhatChangedIsDrawnAndThePictureIsTheWholeOne)
{
    const std::vector<sf::IntRect> first = retainedFrame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], sf::IntRect(0, 0, int(kW), int(kH))) << "the first frame is drawn whole";
    const sf::Image kept = backBuffer();
    EXPECT_EQ(differing(kept, wholeFrame()), 0);
    retainedFrame();

    EXPECT_TRUE(retainedFrame().empty()) << "an unchanged frame draws nothing";
    EXPECT_EQ(differing(backBuffer(), kept), 0);

    // A meter that falls leaves the background where it stood.
    meter = 40;
    std::vector<sf::IntRect> areas = changeAndCompare("the meter fell");
    ASSERT_FALSE(areas.empty());
    for (const sf::IntRect& a : areas)
        EXPECT_TRUE(a.left >= 250 && a.top >= 60) << "only the meter's column is drawn";

    // One label of the large batch changes: its old and new boxes are drawn, not the batch.
    labels[7].setString("changed");
    areas = changeAndCompare("a label of the large batch changed");
    ASSERT_FALSE(areas.empty());
    EXPECT_LT(pixels(areas), 250 * 180 / 8) << "the label's area, not the whole batch";
    for (const sf::IntRect& a : areas)
        EXPECT_TRUE(a.intersects(sf::IntRect(92, 36, 80, 24)));

    // A label that becomes shorter: the glyphs it lost are wiped.
    labels[7].setString("c");
    changeAndCompare("a label got shorter");
    labels.pop_back();
    changeAndCompare("a label went away");
}

TEST_F(RetainedFrameTest, ScatteredChangesAreJoinedAndAWideChangeDrawsTheWholeWindow)
{
    retainedFrame();
    for (int i = 0; i < 20; i += 2)
        labels[std::size_t(i)].setString(std::to_string(100 + i));
    std::vector<sf::IntRect> areas = changeAndCompare("ten labels changed");
    EXPECT_LE(areas.size(), RetainedFrame::kMaxAreas);
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_FALSE(areas[i].intersects(areas[j])) << "overlapping areas are joined";

    // The large batch in another colour: most of the window changes, and it is drawn whole.
    background = sf::Color(60, 40, 50);
    areas = changeAndCompare("the background changed");
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], sf::IntRect(0, 0, int(kW), int(kH)));

    retained.invalidate();
    areas = retainedFrame();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], sf::IntRect(0, 0, int(kW), int(kH))) << "an invalidated frame is whole";
}

} // namespace
} // namespace quorvel
