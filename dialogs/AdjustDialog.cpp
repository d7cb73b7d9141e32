/*
 * Gives adjustment dialogs a live preview, checked number input and a remembered position. The
 * working values in m_adjust are copied to the shared settings, which the view then previews. The
 * position is kept relative to the main window, so the dialog follows it from one opening to the
 * next.
 */
#include "dialogs/AdjustDialog.h"

#include "dialogs/IAdjustPreview.h"
#include "platform/base/NumberText.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBox.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstring>

CAdjustDialog::CAdjustDialog(unsigned templateId, QWidget* parent) : CSkinDialog(templateId, parent) {}

void CAdjustDialog::ApplyPreview()
{
    if (!m_pSettings)
        return;
    // The untouched pixels are put back first, so that each preview starts from them and
    // adjustments do not pile up. Both buffers have to hold width * height * 4 bytes.
    if (m_pLive && m_pPristine && m_nWidth > 0 && m_nHeight > 0)
        std::memcpy(m_pLive, m_pPristine, static_cast<std::size_t>(m_nWidth) * m_nHeight * 4);
    *m_pSettings = m_adjust;
    if (m_pView) {
        m_pView->PreviewAdjustment(m_pSettings);
        m_pView->InvalidatePreview();
    }
}

int CAdjustDialog::ParseInt(const std::string& text) { return ParseLeadingInt(text); }

double CAdjustDialog::ParseNumber(const std::string& text) { return ParseLeadingNumber(text); }

// On text that is not a whole integer, value stays unchanged and the edit is focused with its text
// selected, ready to be typed over. A missing control counts as 0 and succeeds.
bool CAdjustDialog::ReadEdit(int id, int& value)
{
    CWnd* edit = GetControl(id);
    int typed = 0;
    if (edit && !ParseWholeInt(edit->GetWindowText(), typed)) {
        AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONWARNING);
        if (auto* box = qobject_cast<CEdit*>(edit); box && box->LineEdit()) {
            box->LineEdit()->setFocus(Qt::OtherFocusReason);
            box->LineEdit()->selectAll();
        }
        return false;
    }
    value = typed;
    return true;
}

int CAdjustDialog::SliderPosition(int value, int offset)
{
    // A value typed far beyond the slider (any integer) must not overflow on its way there.
    return static_cast<int>(std::clamp(static_cast<long long>(value) + offset, static_cast<long long>(INT_MIN),
                                       static_cast<long long>(INT_MAX)));
}

void CAdjustDialog::WriteEdit(int id, int value)
{
    if (CWnd* edit = GetControl(id))
        edit->SetWindowText(std::to_string(value));
}

void CAdjustDialog::RestorePosition()
{
    // A -1 in either coordinate stands for no saved position.
    if (m_nSavedX == -1 || m_nSavedY == -1)
        return;
    const QPoint origin = m_pMainWnd ? m_pMainWnd->window()->pos() : QPoint(0, 0);
    QPoint target = origin + QPoint(m_nSavedX, m_nSavedY);
    // A position kept from another screen layout must not leave the dialog out of reach.
    QScreen* screen = QGuiApplication::screenAt(target);
    if (!screen)
        screen = m_pMainWnd ? m_pMainWnd->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // On an area 1920 wide starting at 0, a dialog 400 wide goes no further right than 1520.
        // The inner max keeps the upper limit from falling below the lower one when the dialog is
        // larger than the screen; it then starts at the left edge.
        target.setX(std::clamp(target.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        target.setY(std::clamp(target.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(target);
}

void CAdjustDialog::OnDestroy()
{
    const QPoint origin = m_pMainWnd ? m_pMainWnd->window()->pos() : QPoint(0, 0);
    m_nSavedX = pos().x() - origin.x();
    m_nSavedY = pos().y() - origin.y();
    CSkinDialog::OnDestroy();
}
