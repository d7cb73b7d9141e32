#pragma once

#include "masking/LiquifyModel.h"
#include "platform/qt/Wnd.h"

#include <QCursor>

#include <array>
#include <functional>

class CSkinScrollBar;

// The canvas of the liquify dialog: shows the source at the model's zoom and offsets with
// scroll bars at the right and the bottom, and hands its size, mouse and scroll input to the
// model (CLiquifyModel), which does the warping and the zoom arithmetic.
class CLiquifyWnd : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 123456;

    explicit CLiquifyWnd(QWidget* parent = nullptr);
    ~CLiquifyWnd() override;

    // Creates the window as a child of parent over rect, with its scroll bars.
    bool Create(const CRect& rect, QWidget* parent);

    void SetBlankSource(int width, int height, COLORREF colour);
    void SetMaskSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells);
    void SetColourSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells);
    // The model was given its source directly (CLiquifyModel::SetColourSource and the like).
    void SourceLoaded();
    void SetTool(int tool) { m_model.SetTool(tool); UpdateCursor(); }
    int GetToolState() const { return m_model.GetToolState(); }
    void ZoomCommand(int command);
    void ZoomToFit();
    void SetBrushSize(int size) { m_model.SetBrushSize(size); }
    int GetBrushSize() const { return m_model.GetBrushSize(); }
    void SetBrushStrength(double strength) { m_model.SetBrushStrength(strength); }
    double GetBrushStrength() const { return m_model.GetBrushStrength(); }
    void GetDisplacement(brush::Cell* out) const { m_model.GetDisplacement(out); }
    void ShowScrollBars(bool show);
    // Called after every input that may change the tool state (a right-button drag ends, a
    // zoom command).
    void SetStateListener(std::function<void()> listener) { m_stateListener = std::move(listener); }

    CLiquifyModel& Model() { return m_model; }
    const CLiquifyModel& Model() const { return m_model; }

protected:
    void OnHScroll(int code, int value, CWnd* sender) override;
    void OnVScroll(int code, int value, CWnd* sender) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LayOut();
    void UpdateScrollBars();
    void UpdateCursor();
    void AfterInput();

    CLiquifyModel m_model;
    CSkinScrollBar* m_horz = nullptr;
    CSkinScrollBar* m_vert = nullptr;
    QWidget* m_sizeBox = nullptr;
    // Brush, minify, magnify, zoom-in and zoom-out cursors.
    std::array<QCursor, 5> m_cursors;
    std::function<void()> m_stateListener;
};
