#include "interpreter/evaluation_mode.h"

#include <cstdlib>
#include <string_view>

const bool GeneralEvaluationOnly = [] {
  const char* setting = std::getenv("NERL_GENERAL_EVAL");
  return setting != nullptr && std::string_view(setting) == "1";
}();
