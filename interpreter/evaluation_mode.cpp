/*
 * Reads two environment switches, one for the general evaluation mode and one for showing the
 * compiler's chosen forms, each on only when its variable is exactly "1".
 */
#include "interpreter/evaluation_mode.h"

#include <cstdlib>
#include <string_view>

EvaluationMode EvaluationModeFromEnvironment() {
    const char* setting = std::getenv("NERL_GENERAL_EVAL");
    return setting != nullptr && std::string_view(setting) == "1" ? EvaluationMode::General
                                                                  : EvaluationMode::Specialised;
}

bool ShowFormsFromEnvironment() {
    const char* setting = std::getenv("NERL_SHOW_FORMS");
    return setting != nullptr && std::string_view(setting) == "1";
}
