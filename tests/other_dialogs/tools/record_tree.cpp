// Records one window of a running program as the JSON tree that FakeAccessibility loads.
//
//   record_tree <application name> <window role> [<text>=<placeholder> ...]
//
// Runs against the accessibility bus of the current session (DISPLAY, DBUS_SESSION_BUS_ADDRESS).
// Every occurrence of <text> in a name, description or text is replaced by <placeholder>, so a
// fixture recorded in a temporary folder can be loaded against another one.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

std::vector<std::pair<std::string, std::string>> replacements;
int nodesLeft = 4000;

std::string cleaned(gchar* text) {
    std::string value = text ? text : "";
    g_free(text);
    for (const auto& [from, to] : replacements) {
        for (std::size_t at = value.find(from); at != std::string::npos; at = value.find(from, at + to.size())) {
            value.replace(at, from.size(), to);
        }
    }
    return value;
}

json states(AtspiAccessible* node) {
    json list = json::array();
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    if (!set) return list;
    GArray* all = atspi_state_set_get_states(set);
    for (guint i = 0; all && i < all->len; ++i) {
        auto state = g_array_index(all, AtspiStateType, i);
        GEnumClass* type = G_ENUM_CLASS(g_type_class_ref(atspi_state_type_get_type()));
        GEnumValue* value = g_enum_get_value(type, state);
        if (value) list.push_back(value->value_nick);
        g_type_class_unref(type);
    }
    if (all) g_array_free(all, TRUE);
    g_object_unref(set);
    return list;
}

json record(AtspiAccessible* node, int depth) {
    json out;
    if (--nodesLeft < 0) return out;
    out["role"] = cleaned(atspi_accessible_get_role_name(node, nullptr));
    out["name"] = cleaned(atspi_accessible_get_name(node, nullptr));
    std::string description = cleaned(atspi_accessible_get_description(node, nullptr));
    if (!description.empty()) out["description"] = description;
    out["states"] = states(node);
    if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
        if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            out["extents"] = {r->x, r->y, r->width, r->height};
            g_free(r);
        }
        g_object_unref(component);
    }
    if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
        json names = json::array();
        gint count = atspi_action_get_n_actions(action, nullptr);
        for (gint i = 0; i < count; ++i) names.push_back(cleaned(atspi_action_get_action_name(action, i, nullptr)));
        out["actions"] = names;
        g_object_unref(action);
    }
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
        gint length = atspi_text_get_character_count(text, nullptr);
        out["text"] = cleaned(atspi_text_get_text(text, 0, length, nullptr));
        g_object_unref(text);
    }
    if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(node)) {
        out["editableText"] = true;
        g_object_unref(editable);
    }
    if (AtspiTable* table = atspi_accessible_get_table_iface(node)) {
        json rows = json::array();
        gint count = std::min(atspi_table_get_n_rows(table, nullptr), 200);
        for (gint row = 0; row < count; ++row) {
            AtspiAccessible* cell = atspi_table_get_accessible_at(table, row, 0, nullptr);
            rows.push_back(cell ? atspi_accessible_get_index_in_parent(cell, nullptr) : -1);
            if (cell) g_object_unref(cell);
        }
        out["rows"] = rows;
        json selected = json::array();
        if (GArray* picked = atspi_table_get_selected_rows(table, nullptr)) {
            for (guint i = 0; i < picked->len; ++i) selected.push_back(g_array_index(picked, gint, i));
            g_array_free(picked, TRUE);
        }
        out["selectedRows"] = selected;
        g_object_unref(table);
    }
    if (AtspiSelection* selection = atspi_accessible_get_selection_iface(node)) {
        json selected = json::array();
        gint count = atspi_selection_get_n_selected_children(selection, nullptr);
        for (gint i = 0; i < count && i < 200; ++i) {
            AtspiAccessible* child = atspi_selection_get_selected_child(selection, i, nullptr);
            if (child) {
                selected.push_back(atspi_accessible_get_index_in_parent(child, nullptr));
                g_object_unref(child);
            }
        }
        out["selectedChildren"] = selected;
        g_object_unref(selection);
    }
    json children = json::array();
    gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count && depth < 40 && nodesLeft > 0; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        children.push_back(child ? record(child, depth + 1) : json::object());
        if (child) g_object_unref(child);
    }
    if (!children.empty()) out["children"] = children;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: record_tree <application name> <window role> [<text>=<placeholder> ...]\n";
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        std::string pair = argv[i];
        std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0) return 2;
        replacements.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    if (atspi_init() < 0) return 1;
    // This tool needs no change events: handling one in the middle of a read can deadlock libatspi.
    DBusConnection* bus = atspi_get_a11y_bus();
    for (const char* member : {"ChildrenChanged", "PropertyChange", "StateChanged"}) {
        std::string rule = std::string("type='signal',interface='org.a11y.atspi.Event.Object',member='") + member + "'";
        dbus_bus_remove_match(bus, rule.c_str(), nullptr);
    }
    for (const char* member : {"AddAccessible", "RemoveAccessible"}) {
        std::string rule = std::string("type='signal',interface='org.a11y.atspi.Cache',member='") + member + "'";
        dbus_bus_remove_match(bus, rule.c_str(), nullptr);
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int status = 1;
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps && status != 0; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app) continue;
        gchar* appName = atspi_accessible_get_name(app, nullptr);
        if (appName && argv[1] == std::string(appName)) {
            gint windows = atspi_accessible_get_child_count(app, nullptr);
            for (gint w = 0; w < windows && status != 0; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
                if (!window) continue;
                gchar* role = atspi_accessible_get_role_name(window, nullptr);
                if (role && argv[2] == std::string(role)) {
                    json out = {{"application", argv[1]}, {"window", record(window, 0)}};
                    std::cout << out.dump(1) << "\n";
                    status = 0;
                }
                g_free(role);
                g_object_unref(window);
            }
        }
        g_free(appName);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return status;
}
