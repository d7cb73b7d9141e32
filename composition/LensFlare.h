#pragma once

#include <cstdint>

// Paints a lens flare additively into a 24-bit layer (blue, green, red): a star of streaks and
// five glows around the source, and 19 ghosts (discs and rings) on the line from the source
// through the centre of the picture. Built on the stack for one painting.
class CLensFlare {
public:
    CLensFlare();
    virtual ~CLensFlare() = default;

    void SetTarget(std::uint8_t* pixels, int width, int height, int bytesPerPixel);
    // Paints the flare with its source at (x, y) and the given size in pixels over the target
    // (without clearing it). Returns 0 without a target, else 1.
    int Render(int x, int y, int size);

    struct Element {
        float red, green, blue;
        float radius;
        int centreX, centreY;
        int type; // 1 soft disc, 2 disc with soft rim, 3 disc brighter toward its rim, 4 thin ring
    };

    float strength = 1.0f;
    int streakCount = 8;
    int streakSharpness = 10; // percent at which a ray has faded at the edge of its sector
    int streakAngle = 30;     // degrees
    int streakRadius = 0;

    const Element& GetElement(int i) const { return m_elements[i]; }
    float GetGlowRadius(int i) const { return m_glowRadius[i]; }

private:
    void PaintRows(int y0, int y1) const;

    std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 3;
    float m_glowRadius[5] = {};
    float m_glowColour[5][3] = {};
    int m_sourceX = 0;
    int m_sourceY = 0;
    int m_elementCount = 19;
    Element m_elements[19] = {};
};
