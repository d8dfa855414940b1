#include "app/platform/qt_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace tl7r::app {
namespace {

QPointer<QWidget>& askingWindow() {
    static QPointer<QWidget> window;
    return window;
}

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

// Lines written for a fixed-pitch screen, "\n\r" ends and TABs for columns (the sensor
// search's report), are set as a table: tab stops in a proportional font would lose the
// columns as soon as one cell is wider than a stop.
void setBoxText(QMessageBox& box, const std::string& text) {
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    plain.remove(QLatin1Char('\r'));
    if (!plain.contains(QLatin1Char('\t'))) {
        box.setTextFormat(Qt::PlainText);
        box.setText(plain);
        return;
    }
    QString html;
    bool inTable = false;
    const QStringList lines = plain.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool row = line.contains(QLatin1Char('\t'));
        if (row && !inTable) {
            html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
        } else if (!row && inTable) {
            html += QStringLiteral("</table>");
        }
        inTable = row;
        if (row) {
            html += QStringLiteral("<tr>");
            for (const QString& cell : line.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
                html += QStringLiteral("<td style=\"padding-right:16px\">") + cell.toHtmlEscaped() +
                        QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>");
        } else if (!line.isEmpty() || i + 1 < lines.size()) {
            html += line.toHtmlEscaped() + QStringLiteral("<br>");
        }
    }
    if (inTable) {
        html += QStringLiteral("</table>");
    }
    box.setTextFormat(Qt::RichText);
    box.setText(html);
}

int runBox(const std::string& caption, const std::string& text, PromptIcon icon,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(boxIcon(icon), QString::fromStdString(caption), QString(), buttons,
                    promptOwner());
    setBoxText(box, text);
    return box.exec();
}

} // namespace

void setAskingWindow(QWidget* window) {
    askingWindow() = window != nullptr ? window->window() : nullptr;
}

// The window that asked, while it is on screen; parented to it, the box stays above it. The
// window of the program the user is in stands in for one that has gone.
QWidget* promptOwner() {
    QWidget* asker = askingWindow();
    if (asker != nullptr && asker->isVisible()) {
        return asker;
    }
    return QApplication::activeWindow();
}

void QtPrompts::message(const std::string& caption, const std::string& text, PromptIcon icon) {
    runBox(caption, text, icon, QMessageBox::Ok);
}

bool QtPrompts::question(const std::string& caption, const std::string& text, PromptIcon icon) {
    return runBox(caption, text, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtPrompts::inform(const std::string& caption, const std::string& text, PromptIcon icon) {
    pending_.push_back(Pending{caption, text, icon, false, false, {}});
    showNext();
}

void QtPrompts::ask(const std::string& caption, const std::string& text, PromptIcon icon,
                    std::function<void(bool)> answered) {
    pending_.push_back(Pending{caption, text, icon, true, false, std::move(answered)});
    showNext();
}

void QtPrompts::askDefaultNo(const std::string& caption, const std::string& text, PromptIcon icon,
                             std::function<void(bool)> answered) {
    pending_.push_back(Pending{caption, text, icon, true, true, std::move(answered)});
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
    auto* box = new QMessageBox(boxIcon(next.icon), QString::fromStdString(next.caption), QString(),
                                buttons, promptOwner());
    setBoxText(*box, next.text);
    if (next.defaultNo) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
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
    // A window shown by the same click, after it asked (a block window that finds its file
    // missing as it opens), would cover the box: once the click is done the box moves over it.
    QTimer::singleShot(0, box, [box] {
        QWidget* owner = promptOwner();
        if (owner == nullptr || owner == box || owner == box->parentWidget() || !box->isVisible()) {
            return;
        }
        box->setParent(owner, box->windowFlags());
        box->show();
    });
}

} // namespace tl7r::app
