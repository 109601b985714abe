// The canvas's commands on the main window that later parts of the application bring,
// and the video export the recordings' Save, Save As and Copy wait for: until they are
// there, each one says so instead of doing nothing silently.
#include "app/model/MainWindowVM.h"

#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"

namespace vesk {

void MainWindowVM::notAvailableYet(const char* command) {
    AppLogger::log(QStringLiteral("[MainWindowVM] ") + QString::fromLatin1(command) + QStringLiteral(" is not available yet"),
                   LogLevel::warning);
    m_beeper.beep();
}

void MainWindowVM::refuseVideoExport() { notAvailableYet("Video export"); }

void MainWindowVM::trimCurrentVideo() { notAvailableYet("Trim Video"); }

void MainWindowVM::exportCurrentVideoAsGIF() { notAvailableYet("Export as GIF"); }

} // namespace vesk
