#include "app/platform/qt_prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace tl7r::app {
namespace {

QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

int runBox(const std::string& caption, const std::string& text, PromptIcon icon,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(boxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    buttons, QApplication::activeWindow());
    return box.exec();
}

} // namespace

void QtPrompts::message(const std::string& caption, const std::string& text, PromptIcon icon) {
    runBox(caption, text, icon, QMessageBox::Ok);
}

bool QtPrompts::question(const std::string& caption, const std::string& text, PromptIcon icon) {
    return runBox(caption, text, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace tl7r::app
