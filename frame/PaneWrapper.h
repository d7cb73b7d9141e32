#pragma once

#include <QWidget>

class CThemeColorTable;
class QVBoxLayout;

// What a docking pane holds: its dialog, inset by one pixel, inside a 1-pixel frame in the shared
// table's colour 52.
class CPaneWrapper : public QWidget {
    Q_OBJECT
public:
    explicit CPaneWrapper(QWidget* parent = nullptr);

    // Puts the widget in the frame in place of the one there before, which is returned.
    QWidget* SetClient(QWidget* client);
    QWidget* Client() const { return m_client; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QWidget* m_client = nullptr;
};
