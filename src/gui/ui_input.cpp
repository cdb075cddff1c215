/*
 * Resets the one-frame input flags, queues typed characters and maps the mouse from window pixels
 * into view coordinates.
 */
#include "gui/ui_input.h"

#include <cmath>

namespace quorvel {

void UiInput::beginFrame()
{
    // Held button state, keyboard focus and waiting typed characters are left alone, since they
    // outlast a frame.
    keys.reset();
    leftPressed = leftReleased = rightPressed = rightReleased = false;
    wheelX = wheelY = 0;
    requestedCursor = CursorKind::Arrow;
    caretBlinkIn = -1;
    caretBlinked = false;
}

bool UiInput::pushTyped(char32_t c)
{
    if (typedCount >= kTypedTextCapacity)
        return false;
    typedText[static_cast<std::size_t>(typedCount++)] = c;
    return true;
}

char32_t UiInput::popTyped()
{
    if (typedCount <= 0)
        return 0;
    const char32_t c = typedText[0];
    // Shifts the rest down so the oldest stays at index 0 and pushTyped can append at typedCount.
    for (int i = 1; i < typedCount; ++i)
        typedText[static_cast<std::size_t>(i - 1)] = typedText[static_cast<std::size_t>(i)];
    --typedCount;
    return c;
}

sf::Vector2f UiInput::mouseIn(const sf::View& view) const
{
    // The window's own mapping: pixel -> normalised device coordinates of the viewport -> the
    // view's inverse transform.
    const sf::FloatRect& vp = view.getViewport();
    const float left = vp.left * static_cast<float>(windowSize.x);
    const float top = vp.top * static_cast<float>(windowSize.y);
    const float width = vp.width * static_cast<float>(windowSize.x);
    const float height = vp.height * static_cast<float>(windowSize.y);
    // Avoids dividing by zero for an empty window or viewport.
    if (width <= 0 || height <= 0)
        return {0, 0};
    // Y is flipped because device coordinates grow upwards; the viewport's centre pixel maps to
    // (0, 0).
    const sf::Vector2f normalised(-1.f + 2.f * (static_cast<float>(mousePixel.x) - left) / width,
                                  1.f - 2.f * (static_cast<float>(mousePixel.y) - top) / height);
    return view.getInverseTransform().transformPoint(normalised);
}

void UiInput::setMouse(sf::Vector2f position)
{
    // Floor, unlike a plain cast, sends -0.5 to -1 rather than 0.
    mouseX = static_cast<int>(std::floor(position.x));
    mouseY = static_cast<int>(std::floor(position.y));
}

} // namespace quorvel
