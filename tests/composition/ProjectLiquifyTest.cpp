// A project's liquify maps as they are opened, rendered at full resolution, saved and reopened.
#include "composition/DisplacementMap.h"
#include "composition/ProjectFile.h"
#include "platform/base/Archive.h"
#include "tests/composition/CompositionTestKit.h"
#include "tests/support/TestImages.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ProjectLiquify = CompositionFixture;

std::vector<std::uint8_t> Saved(CObjectList& objects, CComposition& composition)
{
    CArchive out;
    CProjectFile::Write(out, objects, composition);
    return out.Data();
}

std::vector<DisplacementCell> CellsOf(const CCompObject& object)
{
    const CDisplacementMap& map = *object.m_pLiquify;
    const DisplacementCell* c = map.GetCells();
    return std::vector<DisplacementCell>(c, c + static_cast<std::size_t>(map.GetWidth()) * map.GetHeight());
}

void ExpectSameCells(const std::vector<DisplacementCell>& actual, const std::vector<DisplacementCell>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].dx, expected[i].dx) << "cell " << i;
        ASSERT_EQ(actual[i].dy, expected[i].dy) << "cell " << i;
    }
}

} // namespace

// A 2 x 3 map of moves near the largest float under a 100 x 80 picture whose file is three times
// larger: brought to the picture's size, and again to the file's by the full-resolution warp, its
// cells stay finite numbers within reach of the picture; the render ends, and the project saves
// and reopens unchanged.
TEST_F(ProjectLiquify, AMapOfHugeMovesRendersAndReadsBackUnchanged)
{
    SetIndexedBackdrop(120, 90);
    CCompObject& object = AddObject(1, 1, 0.1, 0.2);
    testkit::MakeNoise(object.m_source, 100, 80, 5);
    CDib32 file;
    testkit::MakeNoise(file, 300, 240, 6);
    const std::string path = (std::filesystem::path(testkit::OutputFolder()) /
                             (std::to_string(::getpid()) + "-huge-moves-original.png")).string();
    ASSERT_TRUE(testkit::WritePng(path, file));
    object.m_strFile = path;
    object.m_dDraftCoef = 3.0;
    object.m_dSizeX = object.m_dSizeY = 1.0;
    CDib32 small;
    small.Create(2, 3);
    object.m_pLiquify = std::make_unique<CDisplacementMap>();
    object.m_pLiquify->Init(2, 3, small);
    const float big = 3e38f;
    const DisplacementCell cells[6] = {{big, -big}, {-big, big}, {big, big}, {-big, -big}, {0.0f, big}, {-big, 0.0f}};
    std::copy(cells, cells + 6, object.m_pLiquify->GetCells());

    CArchive in(Saved(list, composition));
    CProjectFile project;
    ASSERT_TRUE(project.Read(in));
    CCompObject& read = *project.GetObjects().GetAt(0);
    ASSERT_TRUE(read.IsLiquified());
    ASSERT_EQ(read.m_pLiquify->GetWidth(), 100);
    ASSERT_EQ(read.m_pLiquify->GetHeight(), 80);
    const std::vector<DisplacementCell> opened = CellsOf(read);
    for (const DisplacementCell& c : opened) {
        ASSERT_TRUE(std::isfinite(c.dx) && std::isfinite(c.dy));
        ASSERT_LE(std::fabs(c.dx), 200.0f);
        ASSERT_LE(std::fabs(c.dy), 200.0f);
    }
    // Some moves survive: the map is brought within reach, not dropped.
    EXPECT_TRUE(read.m_pLiquify->IsActive());

    ASSERT_EQ(read.RenderFullResolution(0, 0, 3.0, nullptr), 1);
    EXPECT_EQ(read.m_rendered.GetWidth(), 299);
    EXPECT_EQ(read.m_rendered.GetHeight(), 239);

    const std::vector<std::uint8_t> first = Saved(project.GetObjects(), project.GetComposition());
    CArchive in2(first);
    CProjectFile reopened;
    ASSERT_TRUE(reopened.Read(in2));
    EXPECT_EQ(reopened.GetLostPictureCount(), 0);
    ExpectSameCells(CellsOf(*reopened.GetObjects().GetAt(0)), opened);
    EXPECT_IMAGES_EQ(reopened.GetObjects().GetAt(0)->m_source, read.m_source, 0);
    EXPECT_EQ(Saved(reopened.GetObjects(), reopened.GetComposition()), first);
    std::filesystem::remove(path);
}

// A picture that no longer decodes comes back blank at its stored size with its liquify map:
// saved and reopened, the map is there with the same cells.
TEST_F(ProjectLiquify, ALostPictureKeepsItsMap)
{
    SetIndexedBackdrop(16, 12);
    CCompObject& object = AddObject(1, 1, 0.0, 0.0);
    testkit::MakeNoise(object.m_source, 7, 5, 3);
    object.BeginLiquify();
    std::vector<DisplacementCell> cells(7 * 5);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {0.25f * static_cast<float>(i % 7) - 1.0f, 0.5f - 0.125f * static_cast<float>(i)};
    std::copy(cells.begin(), cells.end(), object.m_pLiquify->GetCells());
    object.ApplyLiquify();

    std::vector<std::uint8_t> bytes = Saved(list, composition);
    // A byte of the picture's header changed: its checksum no longer holds and it does not decode.
    const std::string header = "IHDR";
    const auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    ASSERT_NE(at, bytes.end());
    at[7] ^= 0x01;

    CArchive in(bytes);
    CProjectFile opened;
    ASSERT_TRUE(opened.Read(in));
    ASSERT_EQ(opened.GetLostPictureCount(), 1);
    CCompObject& lost = *opened.GetObjects().GetAt(0);
    ASSERT_EQ(lost.m_source.GetWidth(), 7);
    ASSERT_EQ(lost.m_source.GetHeight(), 5);
    ASSERT_TRUE(lost.IsLiquified());
    ExpectSameCells(CellsOf(lost), cells);
    // The blank stands for the original as well: applying the map again keeps the picture.
    ASSERT_NE(lost.GetLiquifyOriginal(), nullptr);
    EXPECT_EQ(lost.GetLiquifyOriginal()->GetWidth(), 7);

    CArchive in2(Saved(opened.GetObjects(), opened.GetComposition()));
    CProjectFile reopened;
    ASSERT_TRUE(reopened.Read(in2));
    EXPECT_EQ(reopened.GetLostPictureCount(), 0);
    const CCompObject& back = *reopened.GetObjects().GetAt(0);
    ASSERT_TRUE(back.IsLiquified());
    ExpectSameCells(CellsOf(back), cells);
}
