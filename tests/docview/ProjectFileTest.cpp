#include "DocviewFixture.h"

#include <QFile>
#include <QImage>

#include <cstring>

namespace {

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

using ProjectFileTest = DocviewFixture;

} // namespace

TEST_F(ProjectFileTest, EmptyProjectIsTheKnownLayoutAndRoundTrips)
{
    CCorvalaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string first = Path("empty.cvl");
    ASSERT_TRUE(doc.SaveProject(first));
    EXPECT_FALSE(doc.IsModified());
    const auto bytes = ReadAll(first);
    ASSERT_EQ(bytes.size(), 207u);
    EXPECT_EQ(bytes[0], 0x91);
    EXPECT_EQ(bytes[1], 0xD5);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0x00);

    CCorvalaDoc other;
    other.OnNewDocument();
    ASSERT_TRUE(other.OpenProject(first));
    EXPECT_TRUE(other.IsModified());
    const std::string second = Path("again.cvl");
    ASSERT_TRUE(other.SaveProject(second));
    EXPECT_EQ(ReadAll(second), bytes);
    EXPECT_TRUE(messages.empty());
}

namespace {

// A sample photograph scaled down, as packed 24-bit red, green, blue rows, top-down.
std::vector<std::uint8_t> SampleRgb(const char* name, int width, int& height)
{
    QImage image(QString::fromUtf8(qgetenv("CORVALA_SAMPLES")) + QLatin1Char('/') + QLatin1String(name));
    if (image.isNull())
        return {};
    image = image.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    height = image.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + static_cast<std::size_t>(y) * width * 3, image.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
    return rgb;
}

// A project with a backdrop and two sources with masks, placements and adjustments.
void MakeProject(CCorvalaDoc& doc, int backWidth = 160, int sourceWidth = 64)
{
    doc.OnNewDocument();
    int h = 0;
    auto back = SampleRgb("chelsea.png", backWidth, h);
    ASSERT_FALSE(back.empty());
    doc.m_composition.SetBackdrop(back.data(), backWidth, h);
    for (const char* name : {"astronaut.png", "coffee.png"}) {
        int sh = 0;
        auto rgb = SampleRgb(name, sourceWidth, sh);
        ASSERT_FALSE(rgb.empty());
        doc.m_workspace.AddObjectFromRgb(rgb.data(), sourceWidth, sh, name, 2.0, 0);
    }
    CObjectList& list = doc.m_workspace.GetObjectList();
    ASSERT_EQ(list.GetCount(), 2);
    CCompObject* a = list.GetAt(0);
    CCompObject* b = list.GetAt(1);
    a->m_dOffsetX = 0.125;
    a->m_dSizeY = 0.75;
    a->m_dAngle = 12.5;
    a->m_nOpacity = 60;
    b->m_adjust.m_nBrightness = 17;
    b->m_adjust.m_dGamma[1] = 1.4;
    // A mask: the left half of the second source cut away.
    CDib32& src = b->m_source;
    for (int y = 0; y < src.GetHeight(); ++y)
        for (int x = 0; x < src.GetWidth() / 2; ++x)
            src.GetBits()[(static_cast<std::size_t>(y) * src.GetWidth() + x) * 4 + 3] = 0;
    doc.m_composition.RenderDraft();
}

} // namespace

TEST_F(ProjectFileTest, ProjectWithBackdropAndObjectsRoundTrips)
{
    CCorvalaDoc doc;
    MakeProject(doc);
    const std::string first = Path("full.cvl");
    ASSERT_TRUE(doc.SaveProject(first));

    CCorvalaDoc loaded;
    loaded.OnNewDocument();
    ASSERT_TRUE(loaded.OpenProject(first));
    EXPECT_EQ(loaded.m_nEditMode, CCorvalaDoc::EditComposition);
    const CObjectList& a = doc.m_workspace.GetObjectList();
    const CObjectList& b = loaded.m_workspace.GetObjectList();
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(loaded.m_composition.m_pObjects, &loaded.m_workspace.GetObjectList());
    for (int i = 0; i < 2; ++i) {
        const CCompObject* x = a.GetAt(i);
        const CCompObject* y = b.GetAt(i);
        EXPECT_EQ(x->m_dOffsetX, y->m_dOffsetX);
        EXPECT_EQ(x->m_dSizeY, y->m_dSizeY);
        EXPECT_EQ(x->m_dAngle, y->m_dAngle);
        EXPECT_EQ(x->m_nOpacity, y->m_nOpacity);
        EXPECT_EQ(x->m_adjust.m_nBrightness, y->m_adjust.m_nBrightness);
        EXPECT_EQ(x->m_adjust.m_dGamma[1], y->m_adjust.m_dGamma[1]);
        ASSERT_EQ(x->m_source.GetWidth(), y->m_source.GetWidth());
        ASSERT_EQ(x->m_source.GetHeight(), y->m_source.GetHeight());
        const std::size_t bytes = static_cast<std::size_t>(x->m_source.GetWidth()) * x->m_source.GetHeight() * 4;
        EXPECT_EQ(0, std::memcmp(x->m_source.GetBits(), y->m_source.GetBits(), bytes)) << "object " << i;
    }
    EXPECT_NE(loaded.m_composition.m_pBackdrop, nullptr);
    const std::string second = Path("full2.cvl");
    ASSERT_TRUE(loaded.SaveProject(second));
    EXPECT_EQ(ReadAll(second), ReadAll(first));
}

// Every damaged file gives its message and leaves the project on screen as it was.
TEST_F(ProjectFileTest, HostileFilesLeaveTheDocumentAsItWas)
{
    CCorvalaDoc source;
    MakeProject(source, 40, 16);
    const std::string good = Path("good.cvl");
    ASSERT_TRUE(source.SaveProject(good));
    const auto bytes = ReadAll(good);

    CCorvalaDoc doc;
    MakeProject(doc, 24, 8);
    const CCompObject* firstObject = doc.m_workspace.GetObjectList().GetAt(0);
    const std::uint8_t* backdrop = doc.m_composition.m_pBackdrop;
    doc.SetPathName(Path("current.cvl"), false);
    doc.SetModifiedFlag(FALSE);
    const std::string reference = Path("reference.cvl");
    ASSERT_TRUE(doc.SaveProject(reference));
    const auto before = ReadAll(reference);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> content;
        std::string message;
    };
    std::vector<Case> cases;
    auto wrong = bytes;
    wrong[0] = 0x92;
    cases.push_back({"wrong magic", wrong, "Error opening file\nThis isn't Corvala Project file"});
    cases.push_back({"empty", {}, "Error opening file\nThis isn't Corvala Project file"});
    cases.push_back({"magic only", {0x91, 0xD5, 0x12, 0x00}, "Unexpected file format."});
    for (std::size_t cut = 97; cut < bytes.size(); cut += 97)
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                         cut < 4 ? "Error opening file\nThis isn't Corvala Project file" : "Unexpected file format."});
    auto huge = bytes;
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0x7F;
    cases.push_back({"huge object count", huge, "Unexpected file format."});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("bad.cvl");
        WriteAll(path, c.content);
        messages.clear();
        EXPECT_FALSE(doc.OpenProject(path));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), Path("current.cvl"));
        EXPECT_EQ(doc.m_workspace.GetObjectList().GetAt(0), firstObject);
        EXPECT_EQ(doc.m_composition.m_pBackdrop, backdrop);
    }
    const std::string after = Path("after.cvl");
    ASSERT_TRUE(doc.SaveProject(after));
    EXPECT_EQ(ReadAll(after), before);
}

TEST_F(ProjectFileTest, MissingFileFailsSilentlyAndBadTargetKeepsTheFlag)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    EXPECT_FALSE(doc.OpenProject(Path("missing.cvl")));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(doc.SaveProject(Path("no/such/folder/x.cvl")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Invalid filename.");
    EXPECT_TRUE(doc.IsModified());
}
