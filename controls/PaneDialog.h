#pragma once

#include "controls/IPaneDocument.h"
#include "controls/SkinDialog.h"

// The base of the dialogs docked in the main window's panes: a skinned dialog in child mode, made
// modeless from a fixed template and bound to the current document (null while there is none),
// whose changes reach OnDocumentChange while it is bound.
// Enter and Escape never close a pane or press its default button.
class CPaneDialog : public CSkinDialog {
    Q_OBJECT
public:
    CPaneDialog(unsigned templateId, QWidget* parent = nullptr);

    bool Create(QWidget* parent);
    void SetDocument(IPaneDocument* document);
    IPaneDocument* GetDocument() const { return m_pDocument; }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;

protected:
    // A change of the bound document; a pane refreshes what shows it.
    virtual void OnDocumentChange(const CDocumentChange& change) { (void)change; }

    IPaneDocument* m_pDocument = nullptr;

private:
    CDocumentNotifier::CSubscription m_changes;
};
