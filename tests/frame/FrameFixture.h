#pragma once

#include "frame/IFrameDocument.h"
#include "frame/MainFrame.h"
#include "panes/ICompositionPane.h"
#include "panes/IQuickHelpPane.h"
#include "panes/ISourcePane.h"
#include "panes/PaneDialog.h"
#include "platform/qt/DialogTemplate.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <string>
#include <vector>

// Every frame test starts from empty settings, in a folder of its own process (tests run in
// parallel processes, and Qt's test mode alone would have them share one file).
struct FrameFixture : ::testing::Test {
    void SetUp() override
    {
        static QTemporaryDir folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings("Veltrane", "Corvala").clear();
    }
    void TearDown() override { QSettings("Veltrane", "Corvala").clear(); }
};

// A pane dialog of 100 x 80 dialog units that records what the forwarders ask of it.
class CFakePane : public CPaneDialog, public ISourcePane, public ICompositionPane, public IQuickHelpPane {
public:
    static constexpr unsigned kTemplate = 9130;
    CFakePane() : CPaneDialog(kTemplate)
    {
        if (!CDialogTemplate::Find(kTemplate)) {
            CDialogTemplate t;
            CDialogTemplate::Parse(R"({"id": 9130, "rect": [0, 0, 100, 80], "style": ["WS_CHILD"], "controls": []})", t);
            CDialogTemplate::Register(t);
        }
    }
    std::vector<std::string> calls;

    // A new fake pane as the dialog of a frame's pane (the frame owns it).
    static CFakePane* Install(CMainFrame& frame, int paneId)
    {
        auto* pane = new CFakePane;
        frame.SetPaneDialog(paneId, std::unique_ptr<CPaneDialog>(pane));
        return pane;
    }

    int RebuildThumbnails(CObjectList*) override { calls.push_back("rebuild"); return 7; }
    void RedrawThumbnails(CObjectList*, int currentOnly) override { calls.push_back("redraw " + std::to_string(currentOnly)); }
    void SelectThumbnail(int index) override { calls.push_back("select " + std::to_string(index)); }
    void ShowBrushSettings(int size, int softness, int opacity) override
    {
        calls.push_back("brush " + std::to_string(size) + " " + std::to_string(softness) + " " + std::to_string(opacity));
    }
    void SetLiveSliderPos(int value) override { calls.push_back("live " + std::to_string(value)); }
    void SetMode(int mode, int value) override { calls.push_back("mode " + std::to_string(mode) + " " + std::to_string(value)); }
    void UpdateCurveModeButtons() override { calls.push_back("curve"); }
    void UpdateEditModeButtons(int clone) override { calls.push_back("edit " + std::to_string(clone)); }
    int ResetHideMaskButton() override { calls.push_back("hide mask"); return 3; }
    void UpdatePreview() override { calls.push_back("preview"); }
    void UpdateObjectParameters() override { calls.push_back("parameters"); }
    void UpdateKnockOutButtons(int has) override { calls.push_back("knock-out " + std::to_string(has)); }
    void UpdateEditModeButtons() override { calls.push_back("edit"); }
    void ShowPage(const std::string& page) override { calls.push_back("page " + page); }

protected:
    void OnDocumentChange(const CDocumentChange& c) override { calls.push_back("change " + std::to_string(c.kind)); }
};

// A document that only publishes changes.
class CChangingDocument : public IPaneDocument {
public:
    CDocumentNotifier& Changes() override { return changes; }
    CDocumentNotifier changes;
};

// A document that records the frame's calls.
class CFakeDocument : public IFrameDocument {
public:
    std::vector<std::string> backdrops, sources, samples;
    bool allowClose = true;
    void SetBackdropFromFiles(const std::vector<std::string>& files) override { backdrops = files; }
    void AddSourceFiles(const std::vector<std::string>& files) override { sources = files; }
    void LoadSample(const std::string& keyword) override { samples.push_back(keyword); }
    bool SaveModified() override { return allowClose; }
};
