/*
 * Builds a row of five labels and reaches them by their index in one vector. That order is a
 * contract: the prompt is written to pane 0 and the lock indicators to panes 2 to 4, in the order
 * of the id list. Text access by index ignores an index outside the row.
 */
#include "frame/FrameStatusBar.h"
#include "platform/base/CommandIds.h"

#include "platform/qt/KeyboardLocks.h"
#include "platform/qt/StringTable.h"

#include <QLabel>

namespace {
constexpr unsigned kIndicators[] = {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
constexpr quint32 kCapsLockBit = 0x2;                      // X11 LockMask
constexpr quint32 kNumLockBit = 0x10;                      // X11 Mod2Mask

// A pane's text starts 2 pixels in from its left edge, framed or not.
void InsetText(QLabel* pane)
{
    pane->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pane->setMargin(0);
    // Depends on the frame, so the frame's shape must be set first: a one-pixel frame leaves an
    // indent of 1, no frame one of 2.
    pane->setIndent(2 - pane->frameWidth());
}
} // namespace

CFrameStatusBar::CFrameStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    auto* prompt = new QLabel(this);
    prompt->setFixedWidth(400);
    prompt->setFrameShape(QFrame::NoFrame);
    addWidget(prompt, 0);
    auto* status = new QLabel(this);
    status->setMinimumWidth(300);
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    addWidget(status, 1);
    m_panes = {prompt, status};
    for (unsigned id : kIndicators) {
        auto* indicator = new QLabel(this);
        indicator->setFrameShape(QFrame::Panel);
        indicator->setFrameShadow(QFrame::Sunken);
        // Measured from the indicator's own text and then fixed, so the pane keeps its place while
        // its lock is off and its text empty.
        indicator->setFixedWidth(fontMetrics().horizontalAdvance(QString::fromStdString(LoadResString(id))) + 10);
        addPermanentWidget(indicator);
        m_panes.push_back(indicator);
    }
    for (QLabel* pane : m_panes)
        InsetText(pane);
    ShowPrompt(std::string());
}

void CFrameStatusBar::SetPaneText(int index, const std::string& text)
{
    if (index < 0 || index >= int(m_panes.size()))
        return;
    m_panes[index]->setText(QString::fromStdString(text));
    // Paints before returning; setText alone would wait for the event loop, which a long job may
    // not reach for a while.
    m_panes[index]->repaint();
}

std::string CFrameStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= int(m_panes.size()))
        return std::string();
    return m_panes[index]->text().toStdString();
}

int CFrameStatusBar::GetPaneWidth(int index) const
{
    return index >= 0 && index < int(m_panes.size()) ? m_panes[index]->width() : 0;
}

void CFrameStatusBar::ShowPrompt(const std::string& prompt)
{
    m_panes[0]->setText(QString::fromStdString(prompt.empty() ? LoadResString(AFX_IDS_IDLEMESSAGE) : prompt));
}

void CFrameStatusBar::UpdateIndicators(quint32 nativeModifiers)
{
    // In the order of kIndicators, as the loop below uses one index for both.
    const bool on[] = {(nativeModifiers & kCapsLockBit) != 0, (nativeModifiers & kNumLockBit) != 0,
                       CKeyboardLocks::ScrollLockOn()};
    for (int i = 0; i < 3; ++i) {
        const QString text = on[i] ? QString::fromStdString(LoadResString(kIndicators[i])) : QString();
        // Key events come often; an unchanged text is not set again.
        if (m_panes[2 + i]->text() != text)
            m_panes[2 + i]->setText(text);
    }
}
