#pragma once

#include "controls/SkinDialog.h"

class CCorvalaDoc;

// The base of the dialogs docked in the main window's panes: a skinned dialog in child mode, made
// modeless from a fixed template and bound to the current document (null while there is none).
// Enter and Escape never close a pane or press its default button.
class CPaneDialog : public CSkinDialog {
    Q_OBJECT
public:
    CPaneDialog(unsigned templateId, QWidget* parent = nullptr);

    bool Create(QWidget* parent);
    void SetDocument(CCorvalaDoc* document) { m_pDocument = document; }
    CCorvalaDoc* GetDocument() const { return m_pDocument; }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;

protected:
    CCorvalaDoc* m_pDocument = nullptr;
};
