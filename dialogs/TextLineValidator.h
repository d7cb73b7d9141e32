#pragma once

#include <QValidator>

// Keeps a line edit's text within a length in UTF-16 units, taking back whole characters only:
// what is typed or pasted beyond the length is cut where it ends at the cursor, at the last
// character boundary that fits, so a cut never leaves half a surrogate pair or a letter without
// its accents.
class CTextLineValidator : public QValidator {
public:
    CTextLineValidator(int maxLength, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    int m_maxLength;
};
