#pragma once

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "tests/support/FrameRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A composition over its own object list, with a recorder installed.
class CompositionFixture : public ::testing::Test {
protected:
    CompositionFixture() { composition.m_pObjects = &list; }

    // Adds an object whose rendered image is width x height, placed at relative (x, y).
    CCompObject& AddObject(int width, int height, double x, double y)
    {
        CCompObject* object = list.FindObjectById(list.AddNewObject());
        object->m_rendered.Create(width, height);
        object->m_dOffsetX = x;
        object->m_dOffsetY = y;
        return *object;
    }

    // A backdrop of width x height whose top-down red, green, blue bytes are (x, y, 7).
    void SetIndexedBackdrop(int width, int height)
    {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = 7;
            }
        composition.SetBackdrop(rgb.data(), width, height);
    }

    CFrameRecorder frame;
    CObjectList list;
    CComposition composition;
};
