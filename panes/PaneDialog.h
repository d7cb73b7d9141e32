#pragma once

#include "controls/SkinDialog.h"
#include "panes/IPaneDocument.h"

#include <functional>

// The base of the dialogs docked in the main window's panes: a skinned dialog in child mode, made
// modeless from a fixed template and bound to the current document (null while there is none),
// whose changes reach OnDocumentChange while it is bound.
// Enter and Escape never close a pane or press its default button; Enter in one of its edit boxes
// gives the keyboard back to the view.
class CPaneDialog : public CSkinDialog {
    Q_OBJECT
public:
    CPaneDialog(unsigned templateId, QWidget* parent = nullptr);

    bool Create(QWidget* parent);
    void SetDocument(IPaneDocument* document);
    IPaneDocument* GetDocument() const { return m_pDocument; }
    // The main window's command routing, installed by the frame that holds the pane.
    void SetCommandHandler(std::function<void(unsigned)> handler) { m_commandHandler = std::move(handler); }
    // Sends the main window a command as a button of this pane: it is routed to the view (then
    // the document, ...) without asking its update rule, so its handler checks its own conditions.
    void SendFrameCommand(unsigned id)
    {
        if (m_commandHandler)
            m_commandHandler(id);
    }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;

protected:
    // The pane was bound to another document (null: none); a pane with a window shows its state.
    virtual void OnDocumentBound() {}
    // A change of the bound document; a pane refreshes what shows it.
    virtual void OnDocumentChange(const CDocumentChange& change) { (void)change; }

    IPaneDocument* m_pDocument = nullptr;

private:
    CDocumentNotifier::CSubscription m_changes;
    std::function<void(unsigned)> m_commandHandler;
};
