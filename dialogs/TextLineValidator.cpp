#include "dialogs/TextLineValidator.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The last character boundary at or before `at`.
int BoundaryAtOrBefore(const QString& text, int at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    if (finder.isAtBoundary())
        return at;
    return std::max(static_cast<int>(finder.toPreviousBoundary()), 0);
}

} // namespace

CTextLineValidator::CTextLineValidator(int maxLength, QLineEdit* line)
    : QValidator(line), m_maxLength(maxLength)
{
    if (line) {
        m_held = line->text();
        // Every change of the text, however made (typing, paste, undo, a text set), is the text
        // the next change starts from.
        connect(line, &QLineEdit::textChanged, this, [this](const QString& text) { m_held = text; });
    }
}

QValidator::State CTextLineValidator::validate(QString& input, int& pos) const
{
    const int length = static_cast<int>(input.size());
    const int excess = length - m_maxLength;
    if (excess <= 0)
        return Acceptable;
    // The inserted part is what lies between the text kept at the start and the text kept at the
    // end, each taken in whole UTF-16 code points.
    const int held = static_cast<int>(m_held.size());
    int start = 0;
    while (start < held && start < length && m_held[start] == input[start])
        ++start;
    int kept = 0;
    while (kept < held - start && kept < length - start && m_held[held - 1 - kept] == input[length - 1 - kept])
        ++kept;
    if (start > 0 && input[start - 1].isHighSurrogate())
        --start;
    int end = length - kept;
    if (end < length && end > start && input[end].isLowSurrogate())
        ++end;
    // What does not fit is refused from the end of the insertion, back to a character boundary
    // but never into what the box held.
    const int room = (end - start) - excess;
    if (room < 0) {
        // The box held more than it takes (a text set before the limit): the insertion goes, and
        // the text is cut to the limit from its end.
        input.remove(start, end - start);
        if (input.size() > m_maxLength)
            input.truncate(BoundaryAtOrBefore(input, m_maxLength));
        pos = std::min(start, static_cast<int>(input.size()));
        return Acceptable;
    }
    const int cut = std::max(BoundaryAtOrBefore(input, start + room), start);
    input.remove(cut, end - cut);
    pos = cut;
    return Acceptable;
}
