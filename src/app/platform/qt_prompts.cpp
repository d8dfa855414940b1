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

void QtPrompts::inform(const std::string& caption, const std::string& text, PromptIcon icon) {
    pending_.push_back(Pending{caption, text, icon, false, {}});
    showNext();
}

void QtPrompts::ask(const std::string& caption, const std::string& text, PromptIcon icon,
                    std::function<void(bool)> answered) {
    pending_.push_back(Pending{caption, text, icon, true, std::move(answered)});
    showNext();
}

void QtPrompts::showNext() {
    if (open_ || pending_.empty()) {
        return;
    }
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    const auto buttons = next.question ? QMessageBox::Yes | QMessageBox::No
                                       : QMessageBox::StandardButtons(QMessageBox::Ok);
    auto* box =
        new QMessageBox(boxIcon(next.icon), QString::fromStdString(next.caption),
                        QString::fromStdString(next.text), buttons, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal for the user, not for the program: no nested loop holds up the caller.
    box->setWindowModality(Qt::ApplicationModal);
    open_ = box;
    QObject::connect(box, &QMessageBox::finished, box,
                     [this, box, answered = std::move(next.answered)](int result) {
                         if (open_ == box) {
                             open_ = nullptr;
                         }
                         if (answered) {
                             answered(result == QMessageBox::Yes);
                         }
                         showNext();
                     });
    box->show();
}

} // namespace tl7r::app
