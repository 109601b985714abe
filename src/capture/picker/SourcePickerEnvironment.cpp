#include "capture/ApplicationNames.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/picker/SourcePickerModel.h"
#include "foundation/AppLogger.h"
#include "platform/x11/X11WindowThumbnails.h"
#include "ui/MainScreen.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace vesk {

SourcePickerEnvironment SourcePickerEnvironment::current() {
    SourcePickerEnvironment env;
    for (QScreen* s : QGuiApplication::screens())
        env.screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    env.mainScreenHeight = vesk::mainScreenHeight();
    env.ownWindows = ScreenCaptureSvc::ownWindowNumbers();
    env.ownPid = QCoreApplication::applicationPid();
    env.names = &ApplicationNames::shared();
    env.themeIcon = [](const QString& windowClass) {
        QIcon icon = QIcon::fromTheme(windowClass.toLower());
        return icon.isNull() ? QImage() : icon.pixmap(64, 64).toImage();
    };
    // Under Wayland there is no list of other clients' windows and no way to read their
    // pixels: the picker offers the displays, and windows are chosen in the desktop's
    // own sharing dialog.
    if (isWaylandSession())
        return env;
    std::shared_ptr<ScreenSource> source = sessionScreenSource();
    if (!source || source->backendName() != QLatin1String("x11"))
        return env;
    env.screenSource = std::move(source);
    auto thumbnails = x11::X11WindowThumbnails::open();
    if (thumbnails)
        env.thumbnails = std::shared_ptr<WindowThumbnailSource>(std::move(*thumbnails));
    else
        AppLogger::log(QStringLiteral("[SourcePicker] No thumbnails: ") + describeErrorChain(thumbnails.error()), LogLevel::warning);
    return env;
}

} // namespace vesk
