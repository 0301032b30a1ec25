#pragma once

// Where the fixed files of a session go: a website, an application or the
// workbench.

#include <string>
#include <utility>
#include <variant>

namespace vandrel {

// Where fixed files go: Destination::website("example.org"),
// Destination::app("Mail"), or Destination::workbench().
struct Destination {
    struct Website {
        std::string host{};
        friend bool operator==(const Website&, const Website&) = default;
    };
    struct App {  // another application's Open dialog
        std::string name{};
        // The dialog lets several files be chosen at once; it is still handed one.
        bool takesSeveralFiles = false;
        friend bool operator==(const App&, const App&) = default;
    };
    struct Workbench {  // the main window's Fix files workbench
        friend bool operator==(const Workbench&, const Workbench&) = default;
    };

    std::variant<Website, App, Workbench> value;

    static Destination website(std::string host) { return {Website{std::move(host)}}; }
    static Destination app(std::string name, bool takesSeveralFiles = false) {
        return {App{std::move(name), takesSeveralFiles}};
    }
    static Destination workbench() { return {Workbench{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const Destination&, const Destination&) = default;
};

}  // namespace vandrel
