/*
 * Default screen behaviour: a frame holding nothing but the background under the top bar, with key
 * events passed to the shell's note keys. A screen that draws more overrides draw and repeats its
 * order: reset, background, contents, flush.
 */
#include "editors/screen_base.h"

#include "gui/draw_batch.h"
#include "gui/ui_input.h"

namespace quorvel {

namespace {
constexpr float kTopBarHeight = 32;
}

void ScreenBase::draw()
{
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    addBackground(batch);
    m_shell.flushBatch();
}

void ScreenBase::addBackground(DrawBatch& batch) const
{
    const UiInput& input = m_shell.input();
    batch.addQuad(0, kTopBarHeight, float(input.logicalWidth),
                  float(input.logicalHeight) - kTopBarHeight, theme()[m_background]);
}

void ScreenBase::handleEvent(const ScreenEvent& event)
{
    m_shell.handleNoteKeys(event, allowNotes());
}

void ScreenBase::resize(int width, int height)
{
    m_width = width;
    m_height = height;
}

} // namespace quorvel
