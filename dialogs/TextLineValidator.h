#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps a line edit's text within a length in UTF-16 units. What is typed or pasted beyond the
// length is refused from its end, in whole characters, and only from what was inserted: a cut
// never leaves half a surrogate pair or a letter without its accents, and never takes away what
// the box held before (an accent typed after a letter of a full box is refused, the letter stays).
class CTextLineValidator : public QValidator {
public:
    // `line` is the edit the validator guards: its text before each change tells what was inserted.
    CTextLineValidator(int maxLength, QLineEdit* line);

    State validate(QString& input, int& pos) const override;

private:
    int m_maxLength;
    QString m_held; // the edit's text as it stood before the change being validated
};
