/*
 * Puts the application into a known state for the composition tests and gives them shortcuts into
 * it. SetUp starts the application, takes the raw pointers from it, fills the composition through
 * AddObject, and last clears the traces of that work, so that tests can count undo steps from
 * zero. The pointers are null until SetUp has assigned them, and the helpers use them unchecked.
 */
#pragma once

#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "imaging/ImageFile.h"
#include "masking/SourceWorkspace.h"

#include <QApplication>

// The program with its real main frame and panes, a 200 x 150 backdrop whose original file is
// 400 x 300, and two opaque 40 x 30 objects (the first one selected, the second one above it)
// whose original files are 80 x 60.
struct CompositionFixture : DocviewFixture {
    CCorvalaApp app;
    CCorvalaDoc* doc = nullptr;
    CCorvalaView* view = nullptr;
    CMainFrame* frame = nullptr;
    CComposition* comp = nullptr;
    int first = 0;
    int second = 0;

    static bool WriteFlat(const std::string& path, int width, int height, COLORREF color)
    {
        // Each call reports success as 0, and the chain stops at the first failure, so a picture
        // that could not be filled is not saved.
        CImageFile image;
        return image.Create(width, height, 24) == 0 && image.FillSolid(color) == 0 && image.Save(path) == 0;
    }

    void SetUp() override
    {
        DocviewFixture::SetUp();
        // Written before InitInstance so that the setting is in place when the application starts.
        WriteProfileInt("Settings", "TutorialStart", 0);
        ASSERT_TRUE(app.InitInstance({}, true));
        doc = app.GetDocument();
        view = app.GetView();
        frame = app.GetMainFrame();
        comp = &doc->m_composition;
        QApplication::processEvents();

        std::vector<std::uint8_t> grey(200 * 150 * 3, 128);
        comp->SetBackdrop(grey.data(), 200, 150);
        ASSERT_TRUE(WriteFlat(Path("back.png"), 400, 300, RGB(128, 128, 128)));
        comp->m_strBackdropFile = Path("back.png");
        // File size over working size: 400 / 200 = 300 / 150 = 2.
        comp->m_dExportScale = 2.0;
        first = AddObject("a.png", RGB(255, 0, 0), 20, 20);
        second = AddObject("b.png", RGB(0, 0, 255), 120, 90);
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        // AddObject leaves the object it added selected, so the first one has to be selected
        // again.
        comp->SelectById(first);
        comp->InvalidateCache();
        comp->RenderDraft();
        comp->DestroyUndoList();
        doc->SetModifiedFlag(FALSE);
        view->ZoomToFit();
    }

    int AddObject(const std::string& name, COLORREF color, int x, int y)
    {
        std::vector<std::uint8_t> rgb(40 * 30 * 3);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = GetRValue(color);
            rgb[i + 1] = GetGValue(color);
            rgb[i + 2] = GetBValue(color);
        }
        EXPECT_TRUE(WriteFlat(Path(name), 80, 60, color));
        doc->m_workspace.AddObjectFromRgb(rgb.data(), 40, 30, Path(name), 2.0, 0);
        const int id = doc->m_workspace.GetCurrentObjectId();
        CCompObject* object = Object(id);
        // Four bytes per pixel with alpha last: 1200 pixels, so bytes 3, 7, up to 4799 are set.
        for (int i = 0; i < 40 * 30; ++i)
            object->m_source.GetBits()[i * 4 + 3] = 255;
        object->MarkChanged();
        comp->SelectById(id);
        comp->MoveSelectedTo(x, y);
        return id;
    }

    CCompObject* Object(int id) const { return comp->m_pObjects->FindObjectById(id); }
    int Count() const { return comp->m_pObjects->GetCount(); }
    bool Run(unsigned id) { return frame->Router().Execute(id); }
};
