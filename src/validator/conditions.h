// Checking one condition tree (of an @if or a gate route).
#pragma once

#include <vector>

#include "ast/ast.h"
#include "validator/validator.h"
#include "validator/walk.h"

namespace validator {

// Appends the findings for condition (skipped when null) and everything
// below it, parents before children, left before right.
void CheckCondition(const ast::Condition* condition, CheckScope scope, std::vector<Error>& errors);

}  // namespace validator
