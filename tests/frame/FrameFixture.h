#pragma once

#include "frame/IFrameDocument.h"
#include "frame/MainFrame.h"
#include "panes/PaneDialog.h"
#include "platform/qt/DialogTemplate.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <set>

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

// A pane dialog of 100 x 80 dialog units that records the document's changes it hears.
class CFakePane : public CPaneDialog {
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
    static CFakePane* Install(CMainFrame& frame, CMainFrame::PaneId paneId)
    {
        auto* pane = new CFakePane;
        frame.SetPaneDialog(paneId, std::unique_ptr<CPaneDialog>(pane));
        return pane;
    }

protected:
    void OnDocumentChange(const CDocumentChange& c) override { calls.push_back("change " + std::string(c.KindName())); }
};

// A document that only publishes changes and says which view modes are on.
class CChangingDocument : public IPaneDocument, public IFrameDocument {
public:
    CDocumentNotifier& Changes() override { return changes; }
    CDocumentPublisher changes;
    std::set<ViewMode> modes;
    // The mode on or off, published.
    void SetMode(ViewMode mode, bool on)
    {
        if (on)
            modes.insert(mode);
        else
            modes.erase(mode);
        changes.Publish(CDocumentChange::Mode{mode});
    }
    bool IsModeOn(ViewMode mode) const override { return modes.contains(mode); }
    void SetBackdropFromFiles(const std::vector<std::string>&) override {}
    void AddSourceFiles(const std::vector<std::string>&) override {}
    void LoadSample(const std::string&) override {}
    bool SaveModified() override { return true; }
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
