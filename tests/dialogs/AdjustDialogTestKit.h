#pragma once

#include "composition/ColorAdjustment.h"
#include "dialogs/AdjustDialog.h"
#include "dialogs/IAdjustPreview.h"
#include "platform/qt/Edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

// Records each preview: the settings it was given and the live pixels at that moment.
struct CRecordingPreview : IAdjustPreview {
    std::vector<CColorAdjustment> previews;
    std::vector<std::vector<std::uint8_t>> liveAtPreview;
    std::vector<std::uint8_t>* live = nullptr;
    int invalidations = 0;
    void PreviewAdjustment(const CColorAdjustment* settings) override
    {
        previews.push_back(settings ? *settings : CColorAdjustment());
        if (live) {
            liveAtPreview.push_back(*live);
            // The view writes the adjusted picture here; the next preview must start from the copy.
            std::fill(live->begin(), live->end(), std::uint8_t(7));
        }
    }
    void InvalidatePreview() override { ++invalidations; }
};

// A 4 x 2 picture and its untouched copy, wired into a dialog with a recording preview.
struct CAdjustDialogWiring {
    std::vector<std::uint8_t> pristine = std::vector<std::uint8_t>(4 * 2 * 4, 0);
    std::vector<std::uint8_t> live = std::vector<std::uint8_t>(4 * 2 * 4, 0);
    CColorAdjustment record;
    CRecordingPreview preview;

    CAdjustDialogWiring()
    {
        for (std::size_t i = 0; i < pristine.size(); ++i)
            pristine[i] = static_cast<std::uint8_t>(i * 5);
        live = pristine;
        preview.live = &live;
    }
    void Wire(CAdjustDialog& dialog)
    {
        dialog.m_pView = &preview;
        dialog.m_pLive = live.data();
        dialog.m_pPristine = pristine.data();
        dialog.m_nWidth = 4;
        dialog.m_nHeight = 2;
        dialog.m_pSettings = &record;
    }
};

inline std::string EditText(CAdjustDialog& dialog, int id)
{
    CWnd* edit = dialog.GetControl(id);
    return edit ? edit->GetWindowText() : "(no edit)";
}

// Replaces an edit's text by typing, as the user does.
inline void Type(CAdjustDialog& dialog, int id, const char* text)
{
    auto* edit = qobject_cast<CEdit*>(dialog.GetControl(id));
    ASSERT_TRUE(edit && edit->LineEdit());
    edit->LineEdit()->selectAll();
    QTest::keyClick(edit->LineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(edit->LineEdit(), text);
    QApplication::processEvents();
}
