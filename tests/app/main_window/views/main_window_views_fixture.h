#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "app/main_window/main_window_model.h"
#include "app/main_window/tools_model.h"
#include "app/main_window/workbench_view_model.h"
#include "tests/app/main_window/main_window_fixture.h"

// Readable failures for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vandrel::testing {

// The main window's models over the fake renderer, for the views' tests.
class MainWindowViewsTest : public MainWindowFixture {
protected:
    MainWindowViewsTest() {
        workbench = std::make_unique<WorkbenchViewModel>(executor, renderer, nullptr, panels.port(), clipboard);
        tools = std::make_unique<ToolsModel>(executor, renderer, *store, panels.port(), clipboard);
        main = std::make_unique<MainWindowModel>(*workbench, *tools);
    }
    ~MainWindowViewsTest() override {
        // Views first: they watch the models.
        views.clear();
        processEvents();
        main.reset();
        tools.reset();
        workbench.reset();
    }

    // A view the test keeps until its end.
    template <class View, class... Arguments>
    View& make(Arguments&&... arguments) {
        auto* view = new View(std::forward<Arguments>(arguments)...);
        views.emplace_back(view);
        return *view;
    }

    // Runs the models' work to its end, then the views' refreshes.
    void finish() {
        settle();
        processEvents();
    }

    static void processEvents() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    static QString artifact(const QString& name) {
        const QString folder = QString(VANDREL_BINARY_DIR) + "/test-artifacts/main_window";
        QDir().mkpath(folder);
        return folder + "/" + name;
    }

    std::unique_ptr<WorkbenchViewModel> workbench;
    std::unique_ptr<ToolsModel> tools;
    std::unique_ptr<MainWindowModel> main;
    std::vector<std::unique_ptr<QWidget>> views;
};

}  // namespace vandrel::testing
