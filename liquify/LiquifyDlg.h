#pragma once

#include "controls/MultiRoller.h"
#include "controls/SkinDialog.h"
#include "liquify/LiquifyWnd.h"

#include <vector>

class CDib32;
class CLiquifyHost;
class QToolButton;

// The liquify workspace laid over the document view: a tool bar with the eight liquify tools,
// rollers for the brush size and strength, Remove, Cancel and Apply, and the liquify window
// below them. The buttons hand the decision to the host, which reads the window's cells and
// closes the dialog.
//
// The host's side:
//   auto* dlg = new CLiquifyDlg(nullptr);
//   dlg->SetHost(this); dlg->SetSource(&original, cells, true);
//   dlg->CreateAt(view, view->rect());
//   ... closing: dlg->CloseLater() and forget the pointer.
class CLiquifyDlg : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 155;
    static constexpr unsigned kToolBarId = 413;
    enum : int { IDC_REMOVE = 1012, IDC_WINDOW_PLACE = 1000, IDC_SIZE_PLACE = 1006, IDC_STRENGTH_PLACE = 1007 };
    // Brush settings kept between sessions, in section "Settings".
    static constexpr const char* kSizeKey = "LiqSize";
    static constexpr const char* kStrengthKey = "LiqSt";

    explicit CLiquifyDlg(QWidget* parent = nullptr);
    ~CLiquifyDlg() override;

    void SetHost(CLiquifyHost* host) { m_host = host; }
    // The picture to warp (not owned; null shows a blank grid) and its initial cells (may be
    // null), read when the dialog initialises.
    void SetSource(const CDib32* image, const brush::Cell* cells, bool colour)
    {
        m_source = image;
        m_cells = cells;
        m_colourSource = colour;
    }
    // Copies the source and its cells into the liquify window's model now rather than when the
    // dialog initialises: seconds for a large picture, which may be spent on another thread
    // before CreateAt, as nothing shows the model until then.
    void LoadSource();
    // Creates the dialog as a child of parent over rect and shows it.
    bool CreateAt(QWidget* parent, const CRect& rect);
    // Hides the dialog now and deletes it from the event loop; notifications meanwhile are ignored.
    void CloseLater();
    bool IsClosing() const { return m_closing; }

    // Selects the tool of a tool-bar command (ID_LIQUIFY_MOVE .. ID_LIQUIFY_ERASE_FREEZE); other ids do nothing.
    virtual void OnToolCommand(unsigned id);
    // Zoom commands of the view: 0 zoom-in tool, 1 zoom-out tool, 2 actual size.
    void ZoomCommand(int command);
    void ZoomToFit();
    // Writes the brush size and the strength (in hundredths, rounded) to the settings.
    void StoreBrushSettings() const;

    CLiquifyWnd& Window() { return m_window; }
    CMultiRoller& SizeRoller() { return m_sizeRoller; }
    CMultiRoller& StrengthRoller() { return m_strengthRoller; }
    // The tool-bar button of a command, null when there is none.
    QToolButton* ToolButton(unsigned id) const;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(UINT message, UINT virtualKey) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnHScroll(int code, int value, CWnd* sender) override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolBar();
    void UpdateToolButtons();
    void PlaceControls(int width, int height);

    CLiquifyWnd m_window;
    CMultiRoller m_sizeRoller;
    CMultiRoller m_strengthRoller;
    std::vector<std::pair<unsigned, QToolButton*>> m_toolButtons;
    CLiquifyHost* m_host = nullptr;
    const CDib32* m_source = nullptr;
    const brush::Cell* m_cells = nullptr;
    bool m_colourSource = true;
    bool m_sourceLoaded = false;
    CRect m_createRect;
    bool m_closing = false;
};
