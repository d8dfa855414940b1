#pragma once

#include "app/platform/qt_prompts.h"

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
// What its click asks goes over its own window.
inline QPushButton* button(const char* name, const char* caption, QWidget* parent = nullptr) {
    auto* result = new QPushButton(QString::fromUtf8(caption), parent);
    result->setObjectName(QString::fromUtf8(name));
    result->setAutoDefault(false);
    QObject::connect(result, &QPushButton::clicked, result, [result] { setAskingWindow(result); });
    return result;
}

// The caption with '&' before its first letter no other caption of the group has taken. The
// soft and hard signs are passed over: no word begins with them, so no one looks for them.
inline QString withMnemonic(const QString& caption, QString& taken) {
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar letter = caption.at(i).toLower();
        const bool sign = letter == QChar(0x044C) || letter == QChar(0x044A); // ь, ъ
        if (letter.isLetterOrNumber() && !sign && !taken.contains(letter)) {
            taken += letter;
            QString marked = caption;
            marked.insert(i, QLatin1Char('&'));
            return marked;
        }
    }
    return caption;
}

// The look the small windows share: cream, the system's font at its size and the desktop's
// scale (a forced bitmap font cuts values and cannot scale). Owned by the main window, they
// stay above it and go behind other programs with it.
inline void applyDialogStyle(QWidget& window, bool toolWindow) {
    QPalette cream = window.palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    window.setPalette(cream);
    window.setAutoFillBackground(true);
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
