#pragma once

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "docview/CorvalaView.h"
#include "docview/IViewDocument.h"
#include "frame/IFrameDocument.h"
#include "imaging/Dib32.h"
#include "platform/qt/QtDC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <vector>

// A document that shows one image and records what the view asks of it; for a main frame, it
// says which view modes are on.
class CFakeViewDocument : public IViewDocument, public IFrameDocument {
public:
    // Like the document, it tells its views when it goes.
    ~CFakeViewDocument() override { m_changes.Publish(CDocumentChange::Detached{}); }
    CDocumentNotifier& Changes() override { return m_changes; }
    EditMode GetEditMode() const override { return m_mode; }
    void SetEditMode(EditMode mode) override { m_mode = mode; }
    CDib32& GetViewImage() override { return m_mode == EditComposition ? m_composition.m_main : m_source; }
    CComposition* GetComposition() override { return &m_composition; }
    BOOL OpenProject(const std::string& path) override
    {
        m_opened.push_back(path);
        return TRUE;
    }
    void ShowHelpPage(const std::string& page) override { m_helpPage = page; }
    bool IsModeOn(ViewMode mode) const override { return m_modes.contains(mode); }
    void BeginMode(ViewMode mode) override
    {
        m_modes.insert(mode);
        m_changes.Publish(CDocumentChange::Mode{mode});
    }
    void EndMode(ViewMode mode) override
    {
        m_modes.erase(mode);
        m_changes.Publish(CDocumentChange::Mode{mode});
    }
    void SetBackdropFromFiles(const std::vector<std::string>&) override {}
    void AddSourceFiles(const std::vector<std::string>&) override {}
    void LoadSample(const std::string&) override {}
    bool SaveModified() override { return true; }

    CDocumentPublisher m_changes;
    EditMode m_mode = EditComposition;
    CComposition m_composition;
    CDib32 m_source;
    std::vector<std::string> m_opened;
    std::string m_helpPage;
    std::set<ViewMode> m_modes;
};

// A view of the given client size on a fake document, with empty settings of its own process.
struct ViewFixture : ::testing::Test {
    void SetUp() override
    {
        static QTemporaryDir folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings("Veltrane", "Corvala").clear();
        doc.m_composition.m_pObjects = &objects;
        view.SetDocument(&doc);
    }
    void TearDown() override { QSettings("Veltrane", "Corvala").clear(); }

    // Gives the composition a grey backdrop of the size.
    void SetBackdrop(int width, int height)
    {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 128);
        doc.m_composition.SetBackdrop(rgb.data(), width, height);
    }
    void Resize(int width, int height) { view.resize(width, height); view.UpdateScrollBars(); }

    // Adds an object of width x height whose top-left corner is at image pixel (x, y), and selects it.
    CCompObject& AddSelectedObject(int width, int height, int x, int y)
    {
        CCompObject* object = objects.FindObjectById(objects.AddNewObject());
        object->m_rendered.Create(width, height);
        object->m_dOffsetX = static_cast<double>(x) / doc.m_composition.m_main.GetWidth();
        object->m_dOffsetY = static_cast<double>(y) / doc.m_composition.m_main.GetHeight();
        doc.m_composition.SelectById(object->m_nId);
        return *object;
    }

    // Paints the view into a picture of its size.
    QImage Paint()
    {
        QImage image(view.width(), view.height(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        CQtDC dc(painter);
        view.OnDraw(dc);
        return image;
    }
    static COLORREF At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

    CObjectList objects;
    CFakeViewDocument doc;
    CCorvalaView view;
};
