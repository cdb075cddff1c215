#include "editors/undo/pattern_edit.h"

#include "engine/song.h"

namespace quorvel {

PatternEdit::PatternEdit(EditContext& context, uint32_t pattern, int firstRow, int count)
    : m_context(context), m_pattern(pattern), m_firstRow(firstRow), m_count(count)
{
    recordTwice();
}

PatternEdit::~PatternEdit()
{
    recordTwice();
    if (m_context.markModified)
        m_context.markModified();
}

void PatternEdit::recordTwice()
{
    // The whole pattern is counted at each end, so a resize is recorded at both lengths.
    const bool whole = m_count == kWholePattern;
    const int first = whole ? 0 : m_firstRow;
    const int count = whole ? int(patternRowCount(m_context.engine, m_pattern)) : m_count;
    recordRows(m_context.histories, m_context.engine, m_pattern, first, count);
    recordRows(m_context.histories, m_context.engine, m_pattern, first, count);
}

} // namespace quorvel
