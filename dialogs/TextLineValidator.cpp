#include "dialogs/TextLineValidator.h"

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

CTextLineValidator::CTextLineValidator(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}

QValidator::State CTextLineValidator::validate(QString& input, int& pos) const
{
    const int excess = static_cast<int>(input.size()) - m_maxLength;
    if (excess <= 0)
        return Acceptable;
    // What was typed or pasted ends at the cursor: the characters too many go from there back.
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    const int cut = BoundaryAtOrBefore(input, std::max(pos - excess, 0));
    input.remove(cut, pos - cut);
    pos = cut;
    // A text given whole (the cursor at its start) keeps its beginning.
    if (input.size() > m_maxLength) {
        input.truncate(BoundaryAtOrBefore(input, m_maxLength));
        pos = std::min(pos, static_cast<int>(input.size()));
    }
    return Acceptable;
}
