/*
 * Limits what can be typed into number fields. An event filter on an editor looks at each key
 * press, asks a caller-supplied test about the first typed character and swallows the event when
 * the test refuses it. An item delegate puts such a filter on the cell editors it creates, so a
 * grid follows the same rule as a plain field.
 */
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

namespace tl7r::app {

// Drops typed characters a number field does not take; keys that type nothing (arrows,
// Enter, Tab, Esc) pass.
class KeyFilter : public QObject {
public:
    KeyFilter(std::function<bool(char)> allowed, QObject* parent)
        : QObject(parent), allowed_(std::move(allowed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString typed = key->text();
            // These keys carry control characters as text, so they are let through by key code.
            // Backspace is not among them: its character is put to allowed_.
            const bool navigation = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                    key->key() == Qt::Key_Tab || key->key() == Qt::Key_Escape ||
                                    key->key() == Qt::Key_Delete;
            if (!typed.isEmpty() && !navigation) {
                const QChar c = typed.front();
                // The range check comes first, so the cast to char only sees ASCII: a Cyrillic
                // letter, U+0430, is dropped without asking allowed_.
                if (c.unicode() > 0x7F || !allowed_(static_cast<char>(c.unicode()))) {
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(char)> allowed_;
};

// A grid's cell editor with a number field's key filter on it.
class NumberDelegate : public QStyledItemDelegate {
public:
    NumberDelegate(std::function<bool(char)> allowed, QObject* parent)
        : QStyledItemDelegate(parent), allowed_(std::move(allowed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The editor owns its filter, so both go together when editing ends.
        editor->installEventFilter(new KeyFilter(allowed_, editor));
        return editor;
    }

private:
    std::function<bool(char)> allowed_;
};

} // namespace tl7r::app
