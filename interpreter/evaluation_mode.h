#pragma once
// How a run evaluates its scripts. The general way is the tree walk without
// any specialised form, shortcut or compiled code: the reference every
// specialised form must agree with. Each run has its mode (ScriptRun::Mode);
// its parses, interpreters, script threads, nested runs and callbacks
// follow it.

#include <cstdint>

enum class EvaluationMode : uint8_t { Specialised, General };

// The mode the environment asks for: NERL_GENERAL_EVAL=1 is the general
// way; anything else (or nothing) leaves the specialised forms on. Read by
// whoever starts a run.
EvaluationMode EvaluationModeFromEnvironment();

// Whether the environment asks the compiler to show the forms it chooses
// and their hand-offs to the general evaluation: NERL_SHOW_FORMS=1.
bool ShowFormsFromEnvironment();
