#pragma once

#include <cstdint>

// Colour adjustments by lookup tables: levels with gamma per channel (one table each),
// brightness/contrast (the red table doubles as the master table applied to all three colour
// bytes), hue/saturation/lightness per pixel through an HSL form on 0..255 scales, and histogram
// counting into the same four tables. Pixels given to the appliers are 4 bytes (blue, green, red,
// alpha); alpha is never changed.
class CColorTables {
public:
    CColorTables();
    virtual ~CColorTables();
    CColorTables(const CColorTables&) = delete;
    CColorTables& operator=(const CColorTables&) = delete;

    // brightness and contrast in -255..255 and -127..127; fills the red table only.
    void SetBrightnessContrast(int brightness, int contrast);
    // Nothing at all for (0, 255, 0, 255, 1.0); gamma 0 means no gamma.
    void SetLevelsRed(int inBlack, int inWhite, int outBlack, int outWhite, double gamma);
    void SetLevelsGreen(int inBlack, int inWhite, int outBlack, int outWhite, double gamma);
    void SetLevelsBlue(int inBlack, int inWhite, int outBlack, int outWhite, double gamma);

    // Bytes 0, 1, 2 of every pixel through the red table.
    void ApplyMaster(std::uint8_t* pixels, int width, int height) const;
    // Byte 0 through the blue table, byte 1 through green, byte 2 through red.
    void Apply(std::uint8_t* pixels, int width, int height) const;
    // Clears the four tables and counts bytes 0, 1, 2 and their maximum of every pixel.
    void ComputeHistogram(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
    // hue in degrees, lightness and saturation in percent. With blueFirst the pixels are blue,
    // green, red; a mask (4-byte pixels only) then mixes the result in by its byte 3.
    void ApplyHueSaturation(std::uint8_t* pixels, const std::uint8_t* mask, int width, int height, int bytesPerPixel,
                            int hue, int lightness, int saturation, bool colorize, bool blueFirst) const;

    static float BrightnessContrastCurve(float b, float c, float v);
    static double LevelsCurve(int inBlack, int inWhite, int outBlack, int outWhite, double gamma, double v);
    // R, G, B (0..255) to H, L, S (0..255) and back.
    static void RgbToHsl255(int r, int g, int b, int& h, int& l, int& s);
    static void HslToRgb255(int h, int l, int s, int& r, int& g, int& b);
    static int HueToChannel255(double m1, double m2, double h);

    const int* GetRedTable() const { return m_red; }
    const int* GetGreenTable() const { return m_green; }
    const int* GetBlueTable() const { return m_blue; }
    const int* GetFourthTable() const { return m_fourth; }

private:
    void SetLevels(int* table, int inBlack, int inWhite, int outBlack, int outWhite, double gamma);

    int m_red[256];
    int m_green[256];
    int m_blue[256];
    int m_fourth[256];
};
