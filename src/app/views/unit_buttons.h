#pragma once

#include "app/views/view_style.h"
#include "core/protocol/command_names.h"
#include "core/settings/block_kinds.h"

#include <QKeySequence>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <string>

namespace tl7r::app {

// Hovering over a button that talks to the unit shows what goes out: "CMD54: чтение констант
// канала".
inline void namesCommand(QPushButton* button, std::uint8_t command) {
    button->setToolTip(
        QStringLiteral("CMD%1: %2").arg(command).arg(text(std::string(CommandName(command)))));
}

enum class BlockAction { Write, Read, Signature };

// The write, read and signature buttons of a block window: the command from the block's
// descriptor, and the same keys in every window. A shortcut of a button on a tab not shown is
// not live, so the tabs of one window do not clash.
inline void bindBlockButton(QPushButton* button, BlockKind kind, BlockAction action) {
    const BlockDescriptor& block = DescriptorOf(kind);
    switch (action) {
    case BlockAction::Write:
        namesCommand(button, block.writeCommand);
        button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        break;
    case BlockAction::Read:
        namesCommand(button, block.readCommand);
        button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        break;
    case BlockAction::Signature:
        namesCommand(button, block.signatureCommand);
        button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
        break;
    }
    button->setToolTip(button->toolTip() + QStringLiteral(" (") +
                       button->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
}

inline void bindBlockButtons(BlockKind kind, QPushButton* write, QPushButton* read,
                             QPushButton* signature) {
    bindBlockButton(write, kind, BlockAction::Write);
    bindBlockButton(read, kind, BlockAction::Read);
    bindBlockButton(signature, kind, BlockAction::Signature);
}

} // namespace tl7r::app
