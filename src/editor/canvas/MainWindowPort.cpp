/*
 * Keeps the installed port in one function-local QPointer, created on first use, which turns null
 * when the port is destroyed.
 */
#include "editor/canvas/MainWindowPort.h"

#include <QPointer>

namespace vesk {
namespace {

QPointer<MainWindowPort>& installedPort() {
    static QPointer<MainWindowPort> port;
    return port;
}

} // namespace

MainWindowPort* mainWindowPort() { return installedPort().data(); }

void setMainWindowPort(MainWindowPort* port) { installedPort() = port; }

} // namespace vesk

#include "moc_MainWindowPort.cpp"
