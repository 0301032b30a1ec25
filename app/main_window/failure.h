#pragma once

// A failure that a main-window page shows as an alert, held as a value in the page's model so that
// the view only draws it and tests can read it.

#include <string>

#include "platform/uuid/uuid.h"

namespace vandrel {

// An alert to show: a new id for every failure, so that two with the same
// words are still two alerts.
struct Failure {
    std::string id;
    std::string title;
    std::string message;

    static Failure make(std::string title, std::string message) {
        return Failure{makeUUID(), std::move(title), std::move(message)};
    }
    friend bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace vandrel
