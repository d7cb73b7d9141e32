#pragma once

#include "controls/SkinDialog.h"
#include "panes/IPaneDocument.h"

#include <functional>

// The base of the dialogs docked in the main window's panes: a skinned dialog in child mode, made
// modeless from a fixed template and bound to the current document (null while there is none).
// The pane observes the document it was given itself: every change reaches OnDocumentChange once
// the pane has its window; Detached unbinds it and Attached binds it again.
// Enter and Escape never close a pane or press its default button; Enter in one of its edit boxes
// gives the keyboard back to the view. Tab and Shift+Tab move the focus between the pane's tab
// stops, round within the pane, as in a dialog (an edit box takes it with its text selected).
class CPaneDialog : public CSkinDialog {
    Q_OBJECT
public:
    CPaneDialog(unsigned templateId, QWidget* parent = nullptr);

    bool Create(QWidget* parent);
    // Observes the document's changes and binds the pane to it (null: neither).
    void SetDocument(IPaneDocument* document);
    IPaneDocument* GetDocument() const { return m_pDocument; }
    // The main window's command routing, installed by the frame that holds the pane.
    void SetCommandHandler(std::function<void(unsigned)> handler) { m_commandHandler = std::move(handler); }
    // Sends the main window a command as a button of this pane: it is routed to the view (then
    // the document, ...) without asking its update rule, so its handler checks its own conditions.
    // The pane's one way to run a command.
    void SendFrameCommand(unsigned id)
    {
        if (m_commandHandler)
            m_commandHandler(id);
    }
    // True while the docking pane that holds this dialog is closed (or the dialog has no window).
    bool IsPaneClosed() const;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;

protected:
    // Tab and Shift+Tab in any of the pane's controls come here.
    bool focusNextPrevChild(bool next) override;

    // The pane was bound to another document (null: none); a pane with a window shows its state.
    virtual void OnDocumentBound() {}
    // A change of the observed document, once the pane has its window; a pane refreshes what
    // shows it.
    virtual void OnDocumentChange(const CDocumentChange& change) { (void)change; }

    IPaneDocument* m_pDocument = nullptr;

private:
    IPaneDocument* m_pObserved = nullptr;
    CDocumentNotifier::CSubscription m_changes;
    void Bind(IPaneDocument* document);
    void HearChange(const CDocumentChange& change);
    // From the control that has the focus to the next tab stop (the one before: back); false when
    // the pane has no tab stop.
    bool TabToNextControl(bool back);
    std::function<void(unsigned)> m_commandHandler;
};
