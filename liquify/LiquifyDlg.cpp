/*
 * Hosts the liquify editing window with its toolbar, two brush rollers and the OK, Cancel and
 * Remove buttons. CreateAt leads to OnInitDialog, which builds the toolbar, creates the editing
 * window, gives it a picture and lays out the controls. Toolbar clicks and roller moves are passed
 * on to the window, whose state listener brings the button checks up to date. Applying, cancelling
 * and removing are left to the host, and CloseLater is how the dialog goes away.
 */
#include "liquify/LiquifyDlg.h"

#include "imaging/Dib32.h"
#include "liquify/LiquifyHost.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/Profile.h"
#include "platform/qt/StringTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kBand = RGB(132, 137, 150);
constexpr int kButtonSide = 22;
constexpr int kSeparator = 6;
constexpr int kMinimumWidth = 694;

struct ToolOfCommand {
    unsigned id;
    int tool;
};
constexpr ToolOfCommand kTools[] = {
    {ID_LIQUIFY_MOVE, CLiquifyModel::kMove},           {ID_LIQUIFY_MAGNIFY, CLiquifyModel::kMagnify},
    {ID_LIQUIFY_MINIFY, CLiquifyModel::kMinify},       {ID_LIQUIFY_REVERT, CLiquifyModel::kRevert},
    {ID_LIQUIFY_ROTATE_CW, CLiquifyModel::kRotateCW},  {ID_LIQUIFY_ROTATE_CCW, CLiquifyModel::kRotateCCW},
    {ID_LIQUIFY_ADD_FREEZE, CLiquifyModel::kAddFreeze}, {ID_LIQUIFY_ERASE_FREEZE, CLiquifyModel::kEraseFreeze},
};

// The strength in whole hundredths, the fraction cut off. The rollers give whole hundredths, whose
// product with 100 may fall a hair short (0.29 * 100 is 28.999...), so that hair is added first.
int StrengthHundredths(double strength)
{
    return static_cast<int>(std::trunc(strength * 100 + 1e-6));
}

// Gives -1 for commands that are not tools, which callers use to leave the current tool alone.
int ToolOf(unsigned id)
{
    for (const auto& t : kTools)
        if (t.id == id)
            return t.tool;
    return -1;
}

// Reads the command ids of a toolbar in display order, where 0 stands for a separator. A missing
// resource or entry gives an empty list and so an empty toolbar.
std::vector<unsigned> ToolBarButtons(unsigned resourceId)
{
    std::vector<unsigned> buttons;
    QFile f(QStringLiteral(":/toolbars/toolbars.json"));
    if (!f.open(QIODevice::ReadOnly))
        return buttons;
    const QJsonObject bar = QJsonDocument::fromJson(f.readAll()).object().value(QString::number(resourceId)).toObject();
    for (const QJsonValue& v : bar.value("buttons").toArray())
        buttons.push_back(static_cast<unsigned>(v.toInt()));
    return buttons;
}

} // namespace

CLiquifyDlg::CLiquifyDlg(QWidget* parent) : CSkinDialog(IDD, parent) {}

CLiquifyDlg::~CLiquifyDlg() { DestroyWindow(); }

bool CLiquifyDlg::CreateAt(QWidget* parent, const CRect& rect)
{
    // Kept before Create because OnInitDialog takes its first layout from this rectangle.
    m_createRect = rect;
    if (!Create(IDD, parent))
        return false;
    MoveWindow(rect, true);
    ShowWindow(SW_SHOW);
    return true;
}

// Hands the source pixels to the model at most once, as colour or as mask. Without a valid source
// it does nothing and can be called again later.
void CLiquifyDlg::LoadSource()
{
    if (m_sourceLoaded || !m_source || !m_source->IsValid())
        return;
    CLiquifyModel& model = m_window.Model();
    if (m_colourSource)
        model.SetColourSource(m_source->GetBits(), m_source->GetWidth(), m_source->GetHeight(), m_cells);
    else
        model.SetMaskSource(m_source->GetBits(), m_source->GetWidth(), m_source->GetHeight(), m_cells);
    m_sourceLoaded = true;
}

void CLiquifyDlg::CloseLater()
{
    if (m_closing)
        return;
    // From here on OnCommand, OnOK and OnCancel do nothing. deleteLater leaves the deletion to the
    // event loop, so a call made from one of the dialog's own handlers can still return through
    // it.
    m_closing = true;
    hide();
    deleteLater();
}

BOOL CLiquifyDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    BuildToolBar();

    // The placeholder control gives the position when the dialog has one; these numbers are the
    // fallback, as they are for the rollers below.
    CRect place(7, 33, 7 + 732, 33 + 450);
    if (CWnd* p = GetDlgItem(IDC_WINDOW_PLACE))
        place = p->GetRectInParent();
    m_window.Create(place, this);
    m_window.SetStateListener([this] { UpdateToolButtons(); });

    m_window.SetBrushSize(GetProfileInt("Settings", kSizeKey, 25));
    // The profile holds whole numbers, so strength is kept in hundredths: 90 becomes 0.9.
    m_window.SetBrushStrength(GetProfileInt("Settings", kStrengthKey, 90) * 0.01);

    if (m_source && m_source->IsValid()) {
        // The model gets its pixels before the window is told; LoadSource does nothing if they
        // were loaded earlier.
        LoadSource();
        m_window.SourceLoaded();
    } else {
        m_window.SetBlankSource(800, 800, RGB(255, 255, 255));
    }

    PlaceControls(m_createRect.Width(), m_createRect.Height());

    CRect sizePlace(213, 0, 350, 30), strengthPlace(351, 0, 488, 30);
    if (CWnd* p = GetDlgItem(IDC_SIZE_PLACE))
        sizePlace = p->GetRectInParent();
    if (CWnd* p = GetDlgItem(IDC_STRENGTH_PLACE))
        strengthPlace = p->GetRectInParent();
    // The rollers start from what the window reports, not from the profile, so they show the
    // values really in use.
    m_sizeRoller.SetRoller(0, "Brush Size", m_window.GetBrushSize(), 1, 150);
    m_sizeRoller.Create(sizePlace, this);
    m_strengthRoller.SetRoller(0, "Brush Strength", StrengthHundredths(m_window.GetBrushStrength()), 0, 100);
    m_strengthRoller.Create(strengthPlace, this);

    // Comes after PlaceControls, so that the fit is worked out for the final window size.
    m_window.ZoomToFit();
    m_window.ShowWindow(SW_SHOW);
    UpdateToolButtons();
    return TRUE;
}

void CLiquifyDlg::BuildToolBar()
{
    // The strip holds 16 x 15 icons side by side. ARGB32 gives each pixel an alpha value, which
    // the masking below needs to make magenta transparent.
    QImage strip(QStringLiteral(":/bitmaps/%1.png").arg(kToolBarId));
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    int x = 2, image = 0;
    for (unsigned id : ToolBarButtons(kToolBarId)) {
        // A separator moves `x` but not `image`, as the strip has no picture for it. Two buttons
        // with a separator between them stand at 2 and 2 + 23 + 6 = 31.
        if (id == 0) {
            x += kSeparator;
            continue;
        }
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Clicking a tool must not take the keyboard focus from where it is.
        button->setFocusPolicy(Qt::NoFocus);
        if (!strip.isNull()) {
            QImage icon = strip.copy(image * 16, 0, 16, 15);
            for (int py = 0; py < icon.height(); ++py)
                for (int px = 0; px < icon.width(); ++px)
                    if ((icon.pixel(px, py) & 0xFFFFFF) == 0xFF00FF)
                        icon.setPixel(px, py, 0);
            button->setIcon(QIcon(QPixmap::fromImage(icon)));
            button->setIconSize(QSize(16, 15));
        }
        // The string's second line is the tooltip, its first the prompt the main window's status
        // bar shows while the pointer rests on the button.
        button->setToolTip(QString::fromStdString(ResStringTooltip(id)));
        button->setStatusTip(QString::fromStdString(ResStringPrompt(id)));
        button->setGeometry(x, 1, kButtonSide, kButtonSide);
        // `id` is captured by value, since the loop variable is gone by the time of a click. The
        // click goes through OnCommand like any other command.
        connect(button, &QToolButton::clicked, this, [this, id] {
            CGuardedApplication::Reporting([&] { OnCommand(static_cast<int>(id), BN_CLICKED, nullptr); });
        });
        button->show();
        m_toolButtons.emplace_back(id, button);
        x += kButtonSide + 1;
        ++image;
    }
}

QToolButton* CLiquifyDlg::ToolButton(unsigned id) const
{
    for (const auto& [buttonId, button] : m_toolButtons)
        if (buttonId == id)
            return button;
    return nullptr;
}

// A checkable button flips its own check when clicked, so the checks are set again from the
// window's state. setChecked does not emit clicked, so this cannot start another command.
void CLiquifyDlg::UpdateToolButtons()
{
    const int state = m_window.GetToolState();
    for (const auto& [id, button] : m_toolButtons) {
        button->setEnabled(true);
        button->setChecked(ToolOf(id) == state);
    }
}

// An id that is no tool changes nothing in the window, but the refresh still undoes the check that
// the click put on its button.
void CLiquifyDlg::OnToolCommand(unsigned id)
{
    const int tool = ToolOf(id);
    if (tool >= 0)
        m_window.SetTool(tool);
    UpdateToolButtons();
}

void CLiquifyDlg::ZoomCommand(int command)
{
    m_window.ZoomCommand(command);
    UpdateToolButtons();
}

void CLiquifyDlg::ZoomToFit() { m_window.ZoomToFit(); }

bool CLiquifyDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    // Commands that arrive between CloseLater and the deletion are swallowed as handled.
    if (m_closing)
        return true;
    OnToolCommand(static_cast<unsigned>(id));
    if (id == IDC_REMOVE) {
        if (m_host)
            m_host->RemoveLiquify();
        return true;
    }
    return CSkinDialog::OnCommand(id, notifyCode, sender);
}

void CLiquifyDlg::StoreBrushSettings() const
{
    WriteProfileInt("Settings", kSizeKey, m_window.GetBrushSize());
    WriteProfileInt("Settings", kStrengthKey, StrengthHundredths(m_window.GetBrushStrength()));
}

void CLiquifyDlg::OnOK()
{
    if (m_closing)
        return;
    // Brush settings are saved on OK and not on Cancel, and before the host is called. The base
    // OnOK is not called: the dialog stays until the host closes it.
    StoreBrushSettings();
    if (m_host)
        m_host->ApplyLiquify();
}

void CLiquifyDlg::OnCancel()
{
    if (m_closing)
        return;
    if (m_host)
        m_host->CancelLiquify();
}

BOOL CLiquifyDlg::PreTranslateMessage(UINT message, UINT virtualKey)
{
    // Enter and Escape neither apply nor cancel through the default buttons.
    if (message == WM_KEYDOWN && (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE))
        return TRUE;
    return CSkinDialog::PreTranslateMessage(message, virtualKey);
}

void CLiquifyDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // The size roller gives the brush size itself, the strength roller hundredths: 45 becomes
    // 0.45.
    if (sender == &m_sizeRoller)
        m_window.SetBrushSize(m_sizeRoller.GetRollerValue(0));
    else if (sender == &m_strengthRoller)
        m_window.SetBrushStrength(m_strengthRoller.GetRollerValue(0) * 0.01);
    CSkinDialog::OnHScroll(code, value, sender);
}

void CLiquifyDlg::PlaceControls(int width, int height)
{
    // A resize can come before OnInitDialog has created the window, when there is nothing to place
    // yet.
    if (!m_window.parentWidget())
        return;
    const int top = m_window.GetRectInParent().top;
    // The window fills everything below its top edge. The max keeps its height from going negative
    // in a dialog shorter than that.
    m_window.MoveWindow(CRect(0, top, width, std::max(height, top)), true);
    // Below the minimum width the buttons stop following the right edge and stay where they are at
    // 694.
    const int u = std::max(width, kMinimumWidth);
    const struct {
        int id;
        int slot;
    } buttons[] = {{IDOK, 1}, {IDCANCEL, 2}, {IDC_REMOVE, 3}};
    for (const auto& b : buttons) {
        CWnd* c = GetControl(b.id);
        if (!c)
            continue;
        const CRect r = c->GetRectInParent();
        const int w = r.Width();
        // Slots count from the right, each a button width plus a gap of 5. At width 800 with
        // buttons 70 wide, OK starts at 725, Cancel at 650 and Remove at 575.
        const int x = u - b.slot * w - b.slot * 5;
        c->MoveWindow(CRect(x, r.top, x + w, r.bottom), true);
    }
}

void CLiquifyDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    PlaceControls(event->size().width(), event->size().height());
}

void CLiquifyDlg::paintEvent(QPaintEvent* event)
{
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    // The band covers the strip above the editing window, or the whole dialog while that window
    // does not exist yet.
    const int top = m_window.parentWidget() ? m_window.GetRectInParent().top : height();
    p.fillRect(0, 0, width(), top, QColor(GetRValue(kBand), GetGValue(kBand), GetBValue(kBand)));
}
