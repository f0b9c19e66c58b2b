#pragma once

#include "keep_awake_backend.h"
#include "lumora_app.h"
#include "update_service.h"

#include <QCoro/QCoroTask>

#include <memory>

// Gives this process Lumora's identity, before anything else runs: what the command line's
// process has (its version, the English (United States) locale; setUpCommandLineProcess), the
// organisation and application names its preferences are filed under, the Material style, and
// the version and build number that the package-info query answers. Needs the application
// object.
void setUpLumoraProcess();

// Draws the window with Qt Quick's software renderer unless the environment names a renderer
// (QT_QUICK_BACKEND, QMLSCENE_DEVICE or QSG_RHI_BACKEND; `QT_QUICK_BACKEND=rhi` asks for the
// graphics card's). The window draws one short text a second: the software renderer repaints
// only that text, and starts, draws and sits lighter than OpenGL. Before the first window.
void chooseDefaultRenderer();

// Names, for every text of the window, the font family that the platform's default stands for.
// The default is often a generic name ("Sans Serif") that the font database matches anew for
// each text style, setting up a font engine for the name and another for the family it finds;
// named once, each style gets the one engine, and the same glyphs. Needs the application object.
void nameTheScreenFont();

// Gets everything ready that must be settled before the first frame, in this order: the stored
// theme mode, the keep-awake controller with its stored choices, and the first-start rule that
// selects the dark theme once; the update service, where there is one (`updates` may be null),
// starts checking first and is not waited for. Answers the root, ready to run. The controller
// takes `lock`, by default the one of the system Lumora is built for, and follows the clock's
// jumps (sleep, a clock or zone set) for its holds until a time.
[[nodiscard]] QCoro::Task<std::unique_ptr<LumoraApp>>
startLumora(std::unique_ptr<WakeLock> lock = chooseWakeLock(),
            UpdateService *updates = UpdateService::instance());
// The same on the execution state of a Windows binding or a stand-in for it.
[[nodiscard]] QCoro::Task<std::unique_ptr<LumoraApp>> startLumora(KeepAwakeService service,
                                                                  UpdateService *updates);
