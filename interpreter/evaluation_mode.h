#pragma once
// Whether this process evaluates scripts the general way only: the tree
// walk without any specialised form, shortcut or compiled code. It is the
// reference every specialised form must agree with.

// Read once at start-up from the environment: NERL_GENERAL_EVAL=1 turns it
// on; anything else (or nothing) leaves the specialised forms on.
extern const bool GeneralEvaluationOnly;
