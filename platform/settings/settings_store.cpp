/*
 * Merges defaults into those already registered; a repeated key takes the later value.
 */
#include "platform/settings/settings_store.h"

namespace vandrel {

void SettingsStore::registerDefaults(const std::map<std::string, SettingsValue>& defaults) {
    for (const auto& [key, value] : defaults) defaults_.insert_or_assign(key, value);
}

}  // namespace vandrel
