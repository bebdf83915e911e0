#pragma once
// devsim's "panels" device: the radio coordinator of the alarm control panels on a pty. Sends
// 3-byte frames [panel, event, partition] (also cut short, or with pauses between the bytes)
// and prints what the console sends back: acknowledgements and keep-alives.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace devsim {

// Splits what the console sent into its 2-byte messages: "ack PANEL VALUE" or "keepalive";
// a byte left over stays in `pending`.
QStringList PanelLineReplies(QByteArray* pending);

int RunPanelLine(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace devsim
