#pragma once

#include <QColor>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <string>

namespace tl7r::app {

// The core keeps its texts in UTF-8.
inline QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A button tests find by name; not a default button, so Enter in a field does not press it.
inline QPushButton* button(const char* name, const char* caption, QWidget* parent = nullptr) {
    auto* result = new QPushButton(QString::fromUtf8(caption), parent);
    result->setObjectName(QString::fromUtf8(name));
    result->setAutoDefault(false);
    return result;
}

// The look the small windows share: cream, always on top. The font stays the system's, at
// its size and the desktop's scale: a forced bitmap font cuts values and cannot scale.
inline void applyDialogStyle(QWidget& window, bool toolWindow) {
    QPalette cream = window.palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    window.setPalette(cream);
    window.setAutoFillBackground(true);
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (toolWindow) {
        window.setWindowFlag(Qt::Tool, true);
    }
}

// A dialog of the design's fixed border: as large as its controls need, no larger, and
// without minimize and maximize buttons. Call once the layout is filled.
inline void fixDialogSize(QWidget& window) {
    if (QLayout* layout = window.layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    window.setWindowFlags((window.windowFlags() & ~Qt::WindowMinMaxButtonsHint) |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
}

} // namespace tl7r::app
