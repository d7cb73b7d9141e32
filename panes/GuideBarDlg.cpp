/*
 * Turns clicks on the bar into calls on the bound document or into frame commands, and shows the
 * document's guide kind on the two guide buttons. The kind is not stored here: UpdateGuideButtons
 * reads it from the document each time, after a click and when the view enters the AutoMask mode.
 * The quality is kept in the bar and passed on when a radio button is clicked.
 */
#include "panes/GuideBarDlg.h"

#include "controls/SkinButton.h"
#include "panes/IGuideBarDocument.h"
#include "platform/base/CommandIds.h"

CGuideBarDlg::CGuideBarDlg(QWidget* parent) : CPaneDialog(IDD, parent) {}

// Null when no document is bound or the bound one does not implement the interface, so callers
// test the result.
IGuideBarDocument* CGuideBarDlg::Document() const { return dynamic_cast<IGuideBarDocument*>(m_pDocument); }

BOOL CGuideBarDlg::OnInitDialog()
{
    CPaneDialog::OnInitDialog();
    // The bar's steps are pictures over their buttons: the dock never shrinks it below its height.
    setMinimumHeight(height());
    for (int id : {kSpeed, kPrecision})
        if (auto* radio = dynamic_cast<CButton*>(GetControl(id)))
            radio->SetCheck(id == (m_nQuality == AutoMaskQuality::Precision ? kPrecision : kSpeed) ? BST_CHECKED
                                                                                                    : BST_UNCHECKED);
    UpdateGuideButtons();
    return TRUE;
}

void CGuideBarDlg::UpdateGuideButtons()
{
    if (!IsCreated())
        return;
    const IGuideBarDocument* document = Document();
    // Without a document the background button shows pressed.
    const GuideKind kind = document ? document->GetGuideKind() : GuideKind::Background;
    for (int id : {kBackgroundGuide, kObjectGuide}) {
        auto* button = dynamic_cast<CSkinButton*>(GetControl(id));
        if (!button)
            continue;
        // For kind Object, kObjectGuide gives true == true (on) and kBackgroundGuide false == true
        // (off); for Background both results flip, so exactly one is on.
        const BOOL on = (id == kObjectGuide) == (kind == GuideKind::Object);
        button->m_active = on;
        button->m_toggleLook = on;
        button->Invalidate();
    }
}

bool CGuideBarDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    IGuideBarDocument* document = Document();
    switch (id) {
    case kBackgroundGuide:
    case kObjectGuide:
        SetGuideKind(id == kObjectGuide ? GuideKind::Object : GuideKind::Background);
        break;
    case kCalculate:
        if (document)
            document->CalculateAutoMask();
        break;
    case kSpeed:
    case kPrecision: {
        // Reads the group's check state, not the clicked id, so either button's command gives the
        // same answer.
        const auto* precision = dynamic_cast<CButton*>(GetControl(kPrecision));
        m_nQuality = precision && precision->GetCheck() == BST_CHECKED ? AutoMaskQuality::Precision
                                                                        : AutoMaskQuality::Speed;
        if (document)
            document->SetAutoMaskQuality(m_nQuality);
        break;
    }
    case kClear:
        if (document)
            document->ClearGuides();
        break;
    case kApply: SendFrameCommand(ID_AUTO_MASK_APPLY); break;
    case kApplyAdd: SendFrameCommand(ID_AUTO_MASK_APPLY_ADD); break;
    case kCancel: SendFrameCommand(ID_AUTO_MASK_CANCEL); break;
    default: return CPaneDialog::OnCommand(id, notifyCode, sender);
    }
    // Handled even when no document was there to act on.
    return true;
}

void CGuideBarDlg::SetGuideKind(GuideKind kind)
{
    if (IGuideBarDocument* document = Document())
        document->SetGuideKind(kind);
    // Runs after the document has taken the new kind, because the buttons show what it reports.
    UpdateGuideButtons();
}

void CGuideBarDlg::OnDocumentChange(const CDocumentChange& change)
{
    const auto* mode = change.As<CDocumentChange::Mode>();
    if (mode && mode->mode == ViewMode::AutoMask)
        UpdateGuideButtons();
}
