/*
 * Runs the whole application, with its main frame, view and document, to check how pictures get
 * into a project by drag and drop and how they leave it by the remove command or the Delete key.
 * Drops go in as Qt events sent to the view, and removals go through the frame's command router or
 * the view's key handler. The results are read from the workspace's object list and the
 * composition. The fixture's answer is the reply given to a question, and its messages list holds
 * what was asked, so an empty list means nothing was reported. Events must be processed after a
 * drop, before the object list is checked.
 */
#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "platform/base/CommandIds.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using ViewDropAndRemoveTest = DocviewFixture;

// CORVALA_SAMPLES overrides the sample folder. Without it the path is relative, so the tests must
// run from a directory that contains data/Samples.
std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// Strips the folders and keeps list order, so a comparison checks both which files were taken and
// their sequence.
std::vector<std::string> SourceFiles(const CObjectList& objects)
{
    std::vector<std::string> files;
    for (int i = 0; i < objects.GetCount(); ++i)
        files.push_back(QFileInfo(QString::fromStdString(objects.GetAt(i)->m_strFile)).fileName().toStdString());
    return files;
}

} // namespace

TEST_F(ViewDropAndRemoveTest, DroppedImageFilesBecomeSourcesInDropOrder)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CCorvalaView& view = *app.GetView();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));

    // The upper-case extension checks that the match ignores case.
    const std::string upper = Path("CAT.JPG"), png = Path("cup.png");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Samples() + "/source1.jpg"), QString::fromStdString(upper)));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Samples() + "/coffee.png"), QString::fromStdString(png)));
    // These are byte copies of a readable JPEG, so only their names can be the reason they are
    // refused.
    for (const char* other : {"a.jpeg", "b.tiff", "c.psd", "noextension"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Samples() + "/source1.jpg"), QString::fromStdString(Path(other))));
    // A directory with an image extension shows that the name alone is not enough.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("plainfolder"));

    QMimeData mime;
    QList<QUrl> urls;
    // cup.png stands before CAT.JPG, with refused entries around both, so the expected result can
    // come only from drop order and not from sorting by name.
    for (const std::string& f : {Path("a.jpeg"), png, Path("folder.jpg"), Path("b.tiff"), upper, Path("c.psd"),
                                 Path("noextension"), Path("plainfolder")})
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    mime.setUrls(urls);
    // Qt's drop events keep only a pointer to the mime data, so mime has to outlive both of them.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The files are added once the drop has returned.
    QApplication::processEvents();
    // Of the eight dropped paths two remain: cup.png, then CAT.JPG.
    EXPECT_EQ(SourceFiles(doc.m_workspace.GetObjectList()), (std::vector<std::string>{"cup.png", "CAT.JPG"}));
    EXPECT_TRUE(messages.empty());

    // In source editing too; nothing taken, nothing done.
    ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    view.OnDropFiles({Path("a.jpeg"), Path("plainfolder")});
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ViewDropAndRemoveTest, RemoveAsksThenDeletesTheSelectedObjectOrTheCurrentSource)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));
    const int first = doc.AddSource(Samples() + "/source1.jpg");
    const int second = doc.AddSource(Samples() + "/source2.jpg");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // This is a reference to the live list, so the counts below show each removal without fetching
    // it again.
    const CObjectList& objects = doc.m_workspace.GetObjectList();

    // Source editing: the current source, after the question; No keeps it.
    ASSERT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    // The id is taken before the removal, because afterwards the current source is no longer this
    // one.
    const int current = doc.m_workspace.GetCurrentObjectId();
    answer = IDNO;
    ASSERT_TRUE(router.Execute(ID_REMOVE_OBJECT));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(objects.GetCount(), 2);
    answer = IDYES;
    ASSERT_TRUE(router.Execute(ID_REMOVE_OBJECT));
    EXPECT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects.FindObjectById(current), nullptr);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);

    // Composition editing: the selected object; with none selected the command is disabled.
    const int left = objects.GetAt(0)->m_nId;
    // The Yes above left composition editing on, where the command acts on the selection and not
    // on the current source, so the remaining object has to be selected first.
    doc.m_composition.SelectById(left);
    ASSERT_TRUE(router.Execute(ID_REMOVE_OBJECT));
    EXPECT_EQ(objects.GetCount(), 0);
    EXPECT_EQ(doc.m_composition.m_nSelectedId, 0);
    CCmdUI ui(ID_REMOVE_OBJECT);
    router.Update(ui);
    EXPECT_FALSE(ui.IsEnabled());
}

// "Remove" and the Delete key of composition editing are the document's one delete: it marks the
// project changed before it asks, and a Yes deletes the object, drops the selection and the
// placement steps.
TEST_F(ViewDropAndRemoveTest, RemoveAndTheDeleteKeyAreTheDocumentsDelete)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CCorvalaView& view = *app.GetView();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));
    const CObjectList& objects = doc.m_workspace.GetObjectList();
    // The three rows share one body, so both entry points are held to the same question, modified
    // flag and end state.
    const struct {
        const char* what;
        EditMode mode;
        bool key;
    } cases[] = {{"Remove, composition", CCorvalaDoc::EditComposition, false},
                 {"Remove, source", CCorvalaDoc::EditSource, false},
                 {"Delete key, composition", CCorvalaDoc::EditComposition, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(doc.AddSource(Samples() + "/source1.jpg"), 1);
        const int id = doc.m_workspace.GetCurrentObjectId();
        ASSERT_GT(id, 0);
        // Adding a source leaves the document in source editing, so the composition rows need this
        // switch.
        doc.SetEditMode(c.mode);
        if (c.mode == CCorvalaDoc::EditComposition) {
            doc.m_composition.SelectById(id);
            // Records one placement step, so that the undo check after the delete has something to
            // find.
            doc.m_composition.PushPlacementUndo();
        }
        const int count = objects.GetCount();
        // A failed ASSERT inside the lambda leaves only the lambda, not the test; the checks after
        // each call still run.
        auto remove = [&] {
            if (c.key)
                EXPECT_EQ(view.HandleKey(VK_DELETE, 0, 0), 1);
            else
                ASSERT_TRUE(router.Execute(ID_REMOVE_OBJECT));
        };
        answer = IDNO;
        messages.clear();
        // Adding the source may already have marked the project, so the flag is cleared to make
        // the later check speak for the delete alone.
        doc.SetModifiedFlag(FALSE);
        remove();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Delete Source?\nDo you want to delete the selected Source?");
        EXPECT_EQ(objects.GetCount(), count);
        EXPECT_TRUE(doc.IsModified()) << "a delete marks the project whatever the answer";

        answer = IDYES;
        // The No has just set the flag, so it is cleared again before the Yes is tested.
        doc.SetModifiedFlag(FALSE);
        remove();
        EXPECT_EQ(objects.GetCount(), count - 1);
        EXPECT_EQ(objects.FindObjectById(id), nullptr);
        EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
        EXPECT_EQ(doc.m_composition.m_nSelectedId, 0);
        EXPECT_TRUE(doc.IsModified());
        // The placement undo is left as it was: the deleted object's step is skipped by undo.
        if (c.mode == CCorvalaDoc::EditComposition) {
            // The single step pushed above outlives its object, and one undo uses it up.
            EXPECT_TRUE(doc.m_composition.CanUndo());
            doc.m_composition.UndoPlacement();
        }
        // Also ensures that the next row starts with no placement steps left over.
        EXPECT_FALSE(doc.m_composition.CanUndo());
    }
}

// A picture whose name is not UTF-8 (byte 0xE9) dropped on the view becomes a source by its own
// bytes; one that cannot be read adds nothing, silently.
TEST_F(ViewDropAndRemoveTest, APictureNamedInAnotherEncodingIsAddedFromADrop)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    CCorvalaView& view = *app.GetView();
    QApplication::processEvents();
    // Paths are kept as raw bytes from here on, since a QString could not carry a lone 0xE9
    // through UTF-8 unchanged.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string picture = folder + "/caf\xe9.png", damaged = folder + "/th\xe9.png";
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    QByteArray png;
    {
        // The PNG is encoded in memory because saving by file name would need a QString; the bytes
        // are then written through a stream opened with the raw path.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is dropped.
    std::ofstream(picture, std::ios::binary).write(png.constData(), png.size());
    std::ofstream(damaged, std::ios::binary) << "not a picture";

    auto drop = [&](const std::string& path) {
        QMimeData mime;
        // Encoding the bytes directly turns 0xE9 into %E9, giving caf%E9.png, while the slashes
        // are exempt and still separate folders.
        mime.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        QApplication::processEvents();
    };
    drop(picture);
    ASSERT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0)->m_strFile, picture);
    // The 6 x 4 picture is enlarged to a width of 1000; the height, 4 * 1000 / 6 = 666.67, is cut
    // to 666.
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0)->m_source.GetWidth(), 1000);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0)->m_source.GetHeight(), 666);
    EXPECT_TRUE(messages.empty());

    drop(damaged);
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
    EXPECT_TRUE(messages.empty());
    for (const std::string& file : {picture, damaged}) // the temporary folder's removal cannot name them
        std::filesystem::remove(file);
}
