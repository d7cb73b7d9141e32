/*
 * Links the pane's controls to the stereo values of the document's composition. LoadFromDocument
 * divides those values by the depth factor, places the sliders and records the positions in
 * m_shown; ApplySliders goes the other way, using m_shown to tell which sliders moved, multiplying
 * by the factor, writing within one document edit and re-blending. Clicks on a colour method or on
 * depth doubling only update members and start a timer, and OnTimer does the slow work. The
 * exports read the radio buttons, ask for a path and hand over to the document's draft or full
 * renderer.
 */
#include "panes/StereoBarDlg.h"

#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "controls/CaptionBar.h"
#include "panes/IStereoDocument.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/Button.h"

#include <QCoreApplication>

#include <optional>

namespace {

constexpr COLORREF kExportColour = RGB(110, 140, 100);
constexpr COLORREF kSettingsColour = RGB(100, 100, 140);

// Limits are in slider units, before the depth factor: with factor 2, a backdrop depth of -30 is
// written as -60.
struct SliderRange {
    int id, minimum, maximum;
};
// IsSlider and the m_shown bookkeeping both walk this table, so a new slider needs a row here
// besides its lines in LoadFromDocument and ApplySliders.
constexpr SliderRange kSliders[] = {
    {CStereoBarDlg::kObjectDepth, -30, 20},    {CStereoBarDlg::kObjectTiltH, -100, 100},
    {CStereoBarDlg::kObjectTiltV, -100, 100},  {CStereoBarDlg::kBackdropDepth, -30, 0},
    {CStereoBarDlg::kBackdropTiltH, -100, 100}, {CStereoBarDlg::kBackdropTiltV, -100, 100},
    {CStereoBarDlg::kRelief, -100, 100},
};

} // namespace

CStereoBarDlg::CStereoBarDlg() : CPaneDialog(kTemplateId)
{
    // Both re-blend the draft; the dialog's repaint is not the document's.
    CBusyGate::SetDocumentTimers(this, {kReblendTimer, kApplyTimer});
}

void CStereoBarDlg::DoDataExchange()
{
    const struct {
        int id;
        COLORREF colour;
    } captions[] = {{kExportCaption, kExportColour}, {kGlobalCaption, kSettingsColour},
                    {kBackdropCaption, kSettingsColour}, {kObjectCaption, kSettingsColour},
                    {kTargetCaption, kExportColour}};
    for (const auto& c : captions)
        if (CCaptionBar* bar = BindControl<CCaptionBar>(c.id))
            bar->m_color = c.colour;
}

BOOL CStereoBarDlg::OnInitDialog()
{
    // Goes through Document() because Composition() would also demand IsCreated(). Without a
    // composition m_nMethod keeps its initial 2.
    if (CComposition* comp = Document() ? Document()->GetComposition() : nullptr)
        m_nMethod = comp->m_nAnaglyphMode;
    CPaneDialog::OnInitDialog();
    // The dock below the view keeps the bar's whole height.
    setMinimumHeight(height());
    // m_shown gets an entry for each slider here, so ApplySliders has a baseline even when
    // LoadFromDocument returns early because the 3D mode is off.
    for (const SliderRange& s : kSliders) {
        SetSliderRange(s.id, s.minimum, s.maximum, 0, 0);
        AddSliderMark(s.id, 0, TRUE);
        m_shown[s.id] = 0;
    }
    // The method ids are consecutive, so the offset from kMethodBasic is the mode: kMethodDubois
    // gives 1068 - 1066 = 2. A mode outside 0 to 2 leaves all three buttons unchecked.
    for (int id : {kMethodBasic, kMethodRivalry, kMethodDubois})
        if (auto* b = qobject_cast<CButton*>(GetControl(id)))
            b->SetCheck(id - kMethodBasic == m_nMethod ? BST_CHECKED : BST_UNCHECKED);
    // Agrees with the initial m_nTarget of 0.
    if (auto* web = qobject_cast<CButton*>(GetControl(kTargetWeb)))
        web->SetCheck(BST_CHECKED);
    // Needs the slider ranges set above, as it places the sliders within them.
    LoadFromDocument();
    return TRUE;
}

// Null when there is no document or when it does not implement IStereoDocument.
IStereoDocument* CStereoBarDlg::Document() const { return dynamic_cast<IStereoDocument*>(GetDocument()); }

CComposition* CStereoBarDlg::Composition() const
{
    IStereoDocument* doc = Document();
    return doc && IsCreated() ? doc->GetComposition() : nullptr;
}

bool CStereoBarDlg::IsSlider(int id) const
{
    for (const SliderRange& s : kSliders)
        if (s.id == id)
            return true;
    return false;
}

void CStereoBarDlg::ReadControls()
{
    // A control that is missing or is not a CButton counts as unchecked.
    auto checked = [this](int id) {
        auto* b = qobject_cast<CButton*>(GetControl(id));
        return b && b->GetCheck() == BST_CHECKED;
    };
    // The target falls back to 0 when "Print" is not checked, whereas the method keeps its
    // previous value when no method button is checked.
    m_nTarget = checked(kTargetPrint) ? 1 : 0;
    for (int id : {kMethodBasic, kMethodRivalry, kMethodDubois})
        if (checked(id))
            m_nMethod = id - kMethodBasic;
    m_bDoubleDepth = checked(kDoubleDepth) ? 1 : 0;
}

void CStereoBarDlg::LoadFromDocument()
{
    CComposition* comp = Composition();
    if (!comp || !comp->IsStereoMode())
        return;
    // Integer division drops the remainder: with factor 2 a stored 7 shows as 3, which would be
    // written back as 6. That is why m_shown exists.
    const int f = m_nDepthFactor;
    const std::pair<int, int> values[] = {
        {kBackdropTiltH, comp->m_nStereoTiltH / f}, {kBackdropTiltV, comp->m_nStereoTiltV / f},
        {kObjectDepth, comp->GetSelectedDepth() / f}, {kObjectTiltH, comp->GetSelectedTiltH() / f},
        {kObjectTiltV, comp->GetSelectedTiltV() / f}, {kBackdropDepth, comp->m_nStereoDepth / f},
        {kRelief, comp->m_nPseudoRelief / f},
    };
    for (const auto& [id, value] : values) {
        SetSliderPos(id, value);
        // The position is read back rather than taken from `value`, so a slider that settles
        // elsewhere than asked still counts as unmoved.
        m_shown[id] = GetSliderPos(id);
    }
}

void CStereoBarDlg::ApplySliders(bool all)
{
    IStereoDocument* doc = Document();
    CComposition* comp = Composition();
    // Leaves before m_shown is touched, so a slider moved outside composition editing still
    // differs from its baseline at the next call, unless a load resets it.
    if (!doc || !comp || doc->GetEditMode() != EditMode::Composition)
        return;
    CWaitCursor wait;
    doc->BackToDraft();
    const int f = m_nDepthFactor;
    // A value is written when its slider moved (or all are); an untouched slider, whose position
    // is the value divided by the factor, would otherwise round an odd value down.
    auto moved = [&](int id) { return all || GetSliderPos(id) != m_shown[id]; };

    const bool selected = comp->GetSelectedObject() != nullptr;
    // The old values are kept because a written slider need not change anything: with `all` set,
    // every backdrop value is written even if it stays equal.
    const int depth = comp->m_nStereoDepth, tiltH = comp->m_nStereoTiltH, tiltV = comp->m_nStereoTiltV;
    const int relief = comp->m_nPseudoRelief;
    const bool objectMoved = selected && (moved(kObjectDepth) || moved(kObjectTiltH) || moved(kObjectTiltV));
    const bool backdropMoved = moved(kBackdropDepth) || moved(kBackdropTiltH) || moved(kBackdropTiltV) || moved(kRelief);
    // The values written are one edit of the model (the stereo values keep no undo).
    if (objectMoved || backdropMoved)
        doc->Edit(EditUndo::None, [&] {
            if (selected) {
                if (moved(kObjectDepth))
                    comp->SetSelectedDepth(GetSliderPos(kObjectDepth) * f);
                if (moved(kObjectTiltH))
                    comp->SetSelectedTiltH(GetSliderPos(kObjectTiltH) * f);
                if (moved(kObjectTiltV))
                    comp->SetSelectedTiltV(GetSliderPos(kObjectTiltV) * f);
            }
            if (moved(kBackdropDepth))
                comp->m_nStereoDepth = GetSliderPos(kBackdropDepth) * f;
            if (moved(kBackdropTiltH))
                comp->m_nStereoTiltH = GetSliderPos(kBackdropTiltH) * f;
            if (moved(kBackdropTiltV))
                comp->m_nStereoTiltV = GetSliderPos(kBackdropTiltV) * f;
            if (moved(kRelief))
                comp->m_nPseudoRelief = GetSliderPos(kRelief) * f;
        });
    // Written positions become the new baseline. Without a selected object the object sliders were
    // not written, so their baselines stay.
    for (const SliderRange& s : kSliders)
        if (selected || s.id == kBackdropDepth || s.id == kBackdropTiltH || s.id == kBackdropTiltV || s.id == kRelief)
            m_shown[s.id] = GetSliderPos(s.id);

    bool changed = false;
    if (comp->m_nStereoDepth != depth || comp->m_nStereoTiltH != tiltH || comp->m_nStereoTiltV != tiltV) {
        // The cached lower layers hold the old backdrop view.
        comp->InvalidateCache();
        changed = true;
    }
    if (comp->m_nPseudoRelief != relief)
        changed = true;
    // The object's values are not compared with their old ones, so a selection alone is enough to
    // re-blend; otherwise a backdrop or relief value must really have changed.
    if (selected || changed) {
        doc->Reblend("");
        doc->UpdateAllViews();
        doc->FocusView();
    }
}

std::string CStereoBarDlg::ProposedExportName(const std::string& projectPath, const std::string& suffix)
{
    // The folder is cut off first, so a dot in a folder name is not taken for the start of an
    // extension.
    const std::size_t slash = projectPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
    // Only the last dot counts: "cat.v2.abc" with "_3Dana" becomes "cat.v2_3Dana".
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot) + suffix;
}

void CStereoBarDlg::ExportAnaglyph()
{
    IStereoDocument* doc = Document();
    if (!doc || !IsCreated())
        return;
    // OnCommand has no case for the target buttons, so m_nTarget must be brought up to date here
    // before the suffix and the renderer are chosen.
    ReadControls();
    const std::string suffix = m_nTarget == 1 ? "_3Danafull" : "_3Dana";
    const std::optional<std::string> path =
        doc->AskStereoExportPath(false, ProposedExportName(doc->GetProjectPath(), suffix));
    if (!path || path->empty())
        return;
    if (m_nTarget == 1) {
        doc->ExportAnaglyphFull(*path);
    } else {
        CWaitCursor wait;
        doc->ExportAnaglyphDraft(*path);
    }
}

void CStereoBarDlg::ExportSideBySide()
{
    IStereoDocument* doc = Document();
    if (!doc || !IsCreated())
        return;
    ReadControls();
    const std::string suffix = m_nTarget == 1 ? "_3Dsbsfull" : "_3Dsbs";
    const std::optional<std::string> path =
        doc->AskStereoExportPath(true, ProposedExportName(doc->GetProjectPath(), suffix));
    if (!path || path->empty())
        return;
    // What is pending is handled, so the windows under the closed dialog repaint before the render.
    QCoreApplication::processEvents();
    if (m_nTarget == 1) {
        doc->ExportSideBySideFull(*path);
    } else {
        CWaitCursor wait;
        doc->ExportSideBySideDraft(*path);
        // The draft render of the pair left the views apart; the view shows the anaglyph again.
        SetTimer(kReblendTimer, 100);
    }
}

void CStereoBarDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // Positions during a drag pass to the base class only; the release triggers the costly write
    // and re-blend.
    if (code == SB_ENDSCROLL && sender && IsSlider(sender->GetDlgCtrlID()))
        ApplySliders(false);
    CPaneDialog::OnHScroll(code, value, sender);
}

bool CStereoBarDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    switch (id) {
    // Zeroes the tilts of the selected object only; the backdrop's tilts and both depths stay.
    case kZeroTilts:
        SetSliderPos(kObjectTiltH, 0);
        SetSliderPos(kObjectTiltV, 0);
        ApplySliders(false);
        return true;
    case kZeroRelief:
        SetSliderPos(kRelief, 0);
        ApplySliders(false);
        return true;
    case kMethodBasic:
    case kMethodRivalry:
    case kMethodDubois:
        ReadControls();
        // A non-null Composition() implies a non-null Document(), so the call needs no test of its
        // own. Clicking the current method makes no edit but still re-blends.
        if (CComposition* comp = Composition(); comp && comp->m_nAnaglyphMode != m_nMethod)
            Document()->Edit(EditUndo::None, [&] { comp->m_nAnaglyphMode = m_nMethod; });
        SetTimer(kReblendTimer, 100);
        return true;
    case kDoubleDepth:
        ReadControls();
        // The sliders stay put while their meaning changes: one at 10 stood for 10 and now stands
        // for 20. None has moved, so the timer has to apply them all.
        m_nDepthFactor = m_bDoubleDepth ? 2 : 1;
        SetTimer(kApplyTimer, 100);
        return true;
    case kExportAnaglyph:
        ExportAnaglyph();
        return true;
    case kExportSideBySide:
        ExportSideBySide();
        return true;
    default:
        return CPaneDialog::OnCommand(id, notifyCode, sender);
    }
}

void CStereoBarDlg::OnTimer(UINT_PTR id)
{
    if (id == kReblendTimer || id == kApplyTimer) {
        // Stopping the timer first makes it fire once per request.
        KillTimer(id);
        // ApplySliders re-blends by itself when needed, so only the other timer does so directly.
        if (id == kApplyTimer) {
            ApplySliders(true);
        } else if (IStereoDocument* doc = Document()) {
            CWaitCursor wait;
            doc->Reblend("");
            doc->UpdateAllViews();
            doc->FocusView();
        }
        Invalidate();
        return;
    }
    CPaneDialog::OnTimer(id);
}

void CStereoBarDlg::OnDocumentChange(const CDocumentChange& change)
{
    // Another selected object shows its own values, as do changed stereo settings and parameters.
    if (change.Is<CDocumentChange::Selection>() || change.Is<CDocumentChange::Stereo>() ||
        change.Is<CDocumentChange::ObjectParameters>())
        LoadFromDocument();
}
