#pragma once

// The main window over a run host of its own, built as the program entry builds them: the host
// over the web engine's browser, then the window as its client. Used like a pointer to the
// window; the window goes before the host it shows.

#include "core/CommandLine.h"
#include "core/ProgramPaths.h"
#include "host/RunHost.h"
#include "site/Browser.h"
#include "ui/EngineBrowser.h"
#include "ui/MainWindow.h"

#include <QStringList>

#include <memory>

namespace quorrel::test {

class HostedWindow {
public:
    // arguments as QCoreApplication::arguments() gives them; paths: the copy's settings file and
    // log folder (a folder of the test's own).
    HostedWindow(const QStringList &arguments, RegistryStore &store, const ProgramPaths &paths)
        : host_(std::make_unique<RunHost>(ParseCommandLine(arguments), store, paths, MakeEngineBrowser)),
          window_(std::make_unique<MainWindow>(*host_)) {}

    MainWindow *get() const { return window_.get(); }
    MainWindow *operator->() const { return window_.get(); }
    MainWindow &operator*() const { return *window_; }

private:
    std::unique_ptr<RunHost> host_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace quorrel::test
